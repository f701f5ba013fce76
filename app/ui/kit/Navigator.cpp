/*
 * Keeps the route stack in step with the QML stack view and the dialogs above it. pushRoute() asks
 * the route opener for a screen, builds it and puts an entry on m_stack; openDialog() adds a popup
 * as an entry of its own, and closing a single route ends in closeEntry(). Awaiting callers are
 * completed through the entry's onClosed callback, while closed screens wait in m_retired until
 * the stack view is idle. The opener and attach() have to come before a push can show a screen,
 * and detach() before the engine goes, as m_engine is a plain pointer.
 */
#include "kit/Navigator.h"

#include "kit/FrameTrace.h"
#include "kit/QmlSingleton.h"
#include "util/Logging.h"
#include "util/Trace.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Completion of a dialog route, for the coroutine that waits for it.
class DialogResult : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;
    std::function<void()> onPopupClosed;

    // Only the first call counts. done and value are set before the signal so that a coroutine
    // resumed by it, or one that has yet to wait, finds the result.
    void finish(const QVariant &v)
    {
        if (done)
            return;
        done = true;
        value = v;
        Q_EMIT finished();
    }

public Q_SLOTS:
    void popupClosed()
    {
        if (onPopupClosed)
            onPopupClosed();
    }

Q_SIGNALS:
    void finished();
};

} // namespace

Navigator &Navigator::instance()
{
    return ServiceRegistry::instance().ensure<Navigator>();
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton<Navigator>(engine);
}

void Navigator::setRouteOpener(RouteOpener opener)
{
    m_opener = std::move(opener);
}

void Navigator::attach(QQmlEngine *engine, QQuickWindow *window, QObject *stackView)
{
    m_engine = engine;
    m_window = window;
    m_stackView = stackView;
    // The stack view is known only as a QObject, so its signal is connected by name; the unique
    // connection keeps a repeated attach() from doubling it.
    connect(stackView, SIGNAL(busyChanged()), this, SLOT(flushRetired()), Qt::UniqueConnection);
}

void Navigator::detach()
{
    // Screens and dialogs belong to the navigator, not to the engine.
    dropPrepared();
    // The stack is emptied first, so callbacks see no routes while it is torn down. From the top
    // down, each waiter gets an invalid value before its object is deleted; the QPointer gives
    // null if a callback has already deleted it.
    auto stack = std::exchange(m_stack, {});
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->onClosed)
            it->onClosed(QVariant());
        delete it->object.data();
    }
    flushRetired();
    m_engine = nullptr;
    m_window = nullptr;
    m_stackView = nullptr;
    Q_EMIT stackChanged();
}

void Navigator::showWindow()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
}

double Navigator::windowWidth() const
{
    return m_window ? m_window->width() : 0.0;
}

QUrl Navigator::qmlUrl(const QString &file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tiro/") + file);
}

QObject *Navigator::createFromQml(const QString &file, const QVariantMap &properties, QObject *parent)
{
    if (!m_engine)
        return nullptr;
    QQmlComponent component(m_engine, qmlUrl(file));
    // beginCreate() leaves the object unfinished until completeCreate(), so the overlay parent and
    // the initial properties are in place before Component.onCompleted runs.
    QObject *object = component.beginCreate(m_engine->rootContext());
    if (!object) {
        qCWarning(lcApp).noquote() << "cannot create" << file << component.errorString();
        return nullptr;
    }
    // Popups live in the window's overlay, positioned against its content.
    if (m_window && !qobject_cast<QQuickItem *>(object) && object->metaObject()->indexOfProperty("parent") >= 0)
        object->setProperty("parent", QVariant::fromValue(m_window->contentItem()));
    // Initial properties win over the defaults the file declares.
    QVariantMap known;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            known.insert(it.key(), it.value());
    }
    component.setInitialProperties(object, known);
    if (parent)
        object->setParent(parent);
    component.completeCreate();
    // Keeps the JavaScript garbage collector, which releaseMemory() runs, from deleting the
    // object.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

void Navigator::pushNamed(const QString &name, const QVariantMap &arguments)
{
    pushRoute(name, arguments, false);
}

void Navigator::replaceAll(const QString &name, const QVariantMap &arguments)
{
    pushRoute(name, arguments, true);
}

QCoro::Task<QVariant> Navigator::pushForResult(QString name, QVariantMap arguments)
{
    auto result = std::make_unique<DialogResult>();
    DialogResult *raw = result.get();
    pushRoute(name, arguments, false, [raw](const QVariant &value) { raw->finish(value); });
    // finished() may already have been emitted inside pushRoute(), when a handler closes the route
    // at once; waiting for it then would never end.
    if (!raw->done)
        co_await qCoro(raw, &DialogResult::finished);
    co_return QVariant(raw->value);
}

void Navigator::pushRoute(const QString &name, const QVariantMap &arguments, bool replace,
                          std::function<void(const QVariant &)> onClosed)
{
    if (replace) {
        while (!m_stack.empty())
            closeEntry(m_stack.size() - 1, QVariant());
    }
    QPointer<QObject> built;
    std::optional<OpenedRoute> opened;
    // A prepared screen is used only once it is built and when name and arguments both match. One
    // still waiting for its frame has no page, so it is dropped and the route is built here.
    if (m_prepared && m_prepared->page && m_prepared->name == name && m_prepared->arguments == arguments) {
        built = m_prepared->page;
        opened = std::move(m_prepared->route);
        m_prepared.reset();
    } else {
        dropPrepared();
    }
    if (!opened) {
        if (!m_opener) {
            qCWarning(lcApp).noquote() << "no route table to open" << name;
            return;
        }
        opened = m_opener(name, arguments);
    }
    OpenedRoute &route = *opened;
    Entry entry;
    entry.name = route.name;
    entry.removeControllers = std::move(route.removeControllers);
    entry.onClosed = std::move(onClosed);
    if (m_stackView && m_engine) {
        QObject *page = built ? built.data() : createFromQml(route.file, route.properties);
        entry.object = page;
        if (page) {
            // The new entry is not on m_stack yet, so an empty stack means this is the first page.
            QMetaObject::invokeMethod(m_stackView, "pushPage", Q_ARG(QVariant, QVariant::fromValue(page)),
                                      Q_ARG(QVariant, replace || m_stack.empty()));
            FrameTrace::markNextFrame(m_window, QStringLiteral("shown ") + route.name);
        }
    }
    m_stack.push_back(std::move(entry));
    Q_EMIT stackChanged();
}

void Navigator::prepare(const QString &name, const QVariantMap &arguments)
{
    dropPrepared();
    if (!m_window || !m_engine)
        return;
    m_prepared = Prepared{name, arguments, std::nullopt, nullptr};
    connect(m_window, &QQuickWindow::frameSwapped, this, &Navigator::buildPrepared,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void Navigator::buildPrepared()
{
    // Two prepare() calls before one frame lead to two calls here: the first builds the latest
    // request, the second finds its route set and leaves.
    if (!m_prepared || m_prepared->route || !m_opener || !m_engine)
        return;
    m_prepared->route = m_opener(m_prepared->name, m_prepared->arguments);
    m_prepared->page = createFromQml(m_prepared->route->file, m_prepared->route->properties);
    Trace::mark(QStringLiteral("prepared ") + m_prepared->route->name);
}

void Navigator::dropPrepared()
{
    // Taken out of m_prepared first, so that a remover cannot meet it again. With no route set the
    // screen was only requested, and there is nothing to undo.
    auto prepared = std::exchange(m_prepared, std::nullopt);
    if (!prepared || !prepared->route)
        return;
    for (const auto &remove : prepared->route->removeControllers)
        remove();
    delete prepared->page.data();
}

void Navigator::retire(QObject *page)
{
    if (!page)
        return;
    // The stack view may still animate it; delete once it is idle.
    m_retired.emplace_back(page);
    // Queued for the case where the view is already idle and sends no busyChanged; while it is
    // busy, that signal brings flushRetired() back.
    QMetaObject::invokeMethod(this, &Navigator::flushRetired, Qt::QueuedConnection);
}

void Navigator::flushRetired()
{
    if (m_stackView && m_stackView->property("busy").toBool())
        return;
    if (m_retired.empty())
        return;
    for (auto &page : m_retired) {
        if (page)
            page->deleteLater();
    }
    m_retired.clear();
    // Once the pages are gone and the screen has settled.
    if (!m_releaseQueued) {
        // Further closes within these 2000 ms share the one timer.
        m_releaseQueued = true;
        QTimer::singleShot(2000, this, &Navigator::releaseMemory);
    }
}

void Navigator::releaseMemory()
{
    m_releaseQueued = false;
    // What closed screens leave behind goes back: their JavaScript objects,
    // the compiled components no screen uses now, then the free pages of the
    // heap; opening and closing screens must not make the process grow.
    if (m_engine) {
        m_engine->collectGarbage();
        m_engine->trimComponentCache();
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void Navigator::closeEntry(std::size_t index, const QVariant &result)
{
    if (index >= m_stack.size())
        return;
    // The entry leaves the stack before any callback runs. A callback may push or close routes,
    // which would move the elements of m_stack, and the popup's closed signal, coming back through
    // closeDialog(), must find no entry to close twice.
    Entry entry = std::move(m_stack[index]);
    m_stack.erase(m_stack.begin() + std::ptrdiff_t(index));
    Trace::mark(QStringLiteral("closed ") + entry.name);
    if (entry.dialog) {
        if (entry.object)
            QMetaObject::invokeMethod(entry.object, "close");
        if (entry.onClosed)
            entry.onClosed(result);
    } else {
        for (const auto &remove : entry.removeControllers)
            remove();
        if (entry.object && m_stackView) {
            QQuickItem *item = qobject_cast<QQuickItem *>(entry.object);
            QMetaObject::invokeMethod(m_stackView, "removePage", Q_ARG(QVariant, QVariant::fromValue(item)));
            retire(entry.object);
        }
        if (entry.onClosed)
            entry.onClosed(result);
    }
    Q_EMIT stackChanged();
}

void Navigator::back(const QVariant &result)
{
    if (!m_stack.empty())
        closeEntry(m_stack.size() - 1, result);
}

void Navigator::closeDialog(QObject *popup, const QVariant &result)
{
    // Counts down without passing below zero: with three entries i takes 2, 1, 0.
    for (std::size_t i = m_stack.size(); i-- > 0;) {
        if (m_stack[i].dialog && m_stack[i].object == popup) {
            closeEntry(i, result);
            return;
        }
    }
}

void Navigator::closeRoute(QObject *object, const QVariant &result)
{
    for (std::size_t i = m_stack.size(); i-- > 0;) {
        // Without the null test, a null object would match an entry whose screen was never made or
        // is gone.
        if (object && m_stack[i].object == object) {
            closeEntry(i, result);
            return;
        }
    }
}

// The route for which stop() holds stays open: with three routes stacked and stop() true for the
// second, only the third closes.
void Navigator::popUntil(const std::function<bool(const Entry &)> &stop)
{
    while (!m_stack.empty() && !stop(m_stack.back()))
        closeEntry(m_stack.size() - 1, QVariant());
}

QString Navigator::currentRouteName() const
{
    return m_stack.empty() ? QString() : m_stack.back().name;
}

bool Navigator::isCurrentDialog() const
{
    return !m_stack.empty() && m_stack.back().dialog;
}

QCoro::Task<QVariant> Navigator::openDialog(QString name, QObject *popup, bool dismissible)
{
    auto result = std::make_unique<DialogResult>();
    DialogResult *raw = result.get();
    Entry entry;
    entry.name = name;
    entry.dialog = true;
    entry.object = popup;
    entry.onClosed = [raw](const QVariant &value) { raw->finish(value); };
    if (popup) {
        // Popup.NoAutoClose = 0, CloseOnEscape = 1, CloseOnPressOutside = 4
        popup->setProperty("closePolicy", dismissible ? (0x1 | 0x4) : 0);
        // Closed by a tap outside or Escape: the route goes, with no value.
        QPointer<QObject> guard(popup);
        raw->onPopupClosed = [this, guard] {
            if (guard)
                closeDialog(guard, QVariant());
        };
        connect(popup, SIGNAL(closed()), raw, SLOT(popupClosed()));
    }
    // The route has to be on the stack before the popup is opened, as closeDialog() finds a popup
    // only through its entry.
    m_stack.push_back(std::move(entry));
    Q_EMIT stackChanged();
    if (popup)
        QMetaObject::invokeMethod(popup, "open");
    // The popup may be gone by the time the result arrives (the window closed).
    QPointer<QObject> livePopup(popup);
    if (!raw->done)
        co_await qCoro(raw, &DialogResult::finished);
    const QVariant value = raw->value;
    // Deletion is queued since the popup may still be inside the call that closed it; detach() may
    // delete it before that turn comes, hence the second test.
    if (livePopup)
        QMetaObject::invokeMethod(this, [livePopup] { if (livePopup) livePopup->deleteLater(); }, Qt::QueuedConnection);
    co_return value;
}

#include "Navigator.moc"
