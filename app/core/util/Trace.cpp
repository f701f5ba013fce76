#include "util/Trace.h"

#include <ctime>

Q_LOGGING_CATEGORY(lcTrace, "trace", QtInfoMsg)

void Trace::mark(const QString &event)
{
    if (!enabled())
        return;
    // The wall clock, not a process clock: the benchmark compares it with
    // the moment it started the process.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    qCDebug(lcTrace).noquote() << QString::number(seconds, 'f', 6) << event;
}
