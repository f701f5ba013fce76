#pragma once

#include <QLoggingCategory>
#include <QString>

// Time-stamped marks of what a user waits for (first frame, a screen shown,
// press to connected), for the programs in bench/app. Off unless the debug
// level of "trace" is on (QT_LOGGING_RULES="trace.debug=true"); a mark then
// writes "trace: SECONDS CPU EVENT": the wall clock and the process's
// processor time, in seconds.
Q_DECLARE_LOGGING_CATEGORY(lcTrace)

namespace Trace {

inline bool enabled()
{
    return lcTrace().isDebugEnabled();
}

void mark(const QString &event);

} // namespace Trace
