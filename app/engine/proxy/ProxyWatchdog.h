#pragma once

#include <QString>

// The helper's watch over this process ("proxy_conf_helper -m watch"): a
// separate process that, the moment this one ends by any cause (SIGKILL
// included), puts the desktop proxy settings back if they still name our
// listener, and ends the local clients of the client record. Armed before the
// settings are switched, disarmed once they have been let go of in order.
class ProxyWatchdog {
public:
    ProxyWatchdog() = default;
    // Leaves a running watch on: if this object goes with the process, the
    // watch is what puts the settings back.
    ~ProxyWatchdog();
    ProxyWatchdog(const ProxyWatchdog &) = delete;
    ProxyWatchdog &operator=(const ProxyWatchdog &) = delete;

    // Starts the watch unless one runs; false when it could not be started.
    bool arm(const QString &helperPath, const QString &clientRecord);
    // Ends the watch without it doing anything.
    void disarm();
    bool armed();
    // The watch's process id; 0 when none runs.
    qint64 pid() const { return m_pid; }

private:
    int m_pidfd = -1;
    qint64 m_pid = 0;
};
