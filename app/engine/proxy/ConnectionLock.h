#pragma once

#include <QString>

// Held by the process whose connection owns the desktop proxy settings, from
// connecting until disconnected, so that another client (tiroctl beside the
// application) can tell and keep away. A lock on a file in the runtime
// folder: it goes with the process, however that ends.
class ConnectionLock {
public:
    ConnectionLock() = default;
    ~ConnectionLock();
    ConnectionLock(const ConnectionLock &) = delete;
    ConnectionLock &operator=(const ConnectionLock &) = delete;

    // False when another process holds it.
    bool acquire();
    void release();
    bool held() const { return m_fd >= 0; }

    // Whether another process holds it now.
    static bool heldElsewhere();
    static QString path();

private:
    int m_fd = -1;
};
