#include "util/Trace.h"

#include <ctime>

Q_LOGGING_CATEGORY(lcTrace, "trace", QtInfoMsg)

void Trace::mark(const QString &event)
{
    if (!enabled())
        return;
    // The wall clock, which the benchmark compares with the moment it started
    // the process, and the processor time of all threads so far, which holds
    // when other work shares the machine.
    const auto seconds = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return QString::number(double(now.tv_sec) + double(now.tv_nsec) / 1e9, 'f', 6);
    };
    qCDebug(lcTrace).noquote() << seconds(CLOCK_REALTIME) << seconds(CLOCK_PROCESS_CPUTIME_ID) << event;
}
