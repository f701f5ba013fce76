#pragma once

namespace ssr {

// A doubly linked list whose links live in the listed objects, so adding
// and removing never allocate. T derives from IntrusiveList<T>::Hook; an
// object is in at most one such list per hook.
template <typename T>
class IntrusiveList {
public:
    class Hook {
    public:
        Hook() = default;
        Hook(const Hook &) = delete;
        Hook &operator=(const Hook &) = delete;
        bool linked() const { return m_prev != nullptr; }

    private:
        friend IntrusiveList;
        Hook *m_prev = nullptr;
        Hook *m_next = nullptr;
    };

    IntrusiveList() { m_end.m_prev = m_end.m_next = &m_end; }
    IntrusiveList(const IntrusiveList &) = delete;
    IntrusiveList &operator=(const IntrusiveList &) = delete;

    bool empty() const { return m_end.m_next == &m_end; }
    T &front() { return static_cast<T &>(*m_end.m_next); }

    void pushBack(T &item)
    {
        Hook &hook = item;
        hook.m_prev = m_end.m_prev;
        hook.m_next = &m_end;
        m_end.m_prev->m_next = &hook;
        m_end.m_prev = &hook;
    }

    // Does nothing when the item is not listed.
    void remove(T &item)
    {
        Hook &hook = item;
        if (!hook.linked())
            return;
        hook.m_prev->m_next = hook.m_next;
        hook.m_next->m_prev = hook.m_prev;
        hook.m_prev = hook.m_next = nullptr;
    }

    // Calls f on every item; f must not remove items.
    template <typename F>
    void forEach(F &&f)
    {
        for (Hook *hook = m_end.m_next; hook != &m_end; hook = hook->m_next)
            f(static_cast<T &>(*hook));
    }

private:
    Hook m_end;
};

} // namespace ssr
