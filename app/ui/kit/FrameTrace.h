#pragma once

#include <QString>

class QQuickWindow;

namespace FrameTrace {

// A trace mark (util/Trace.h) when the window's next frame is on screen;
// nothing when tracing is off.
void markNextFrame(QQuickWindow *window, const QString &event);

} // namespace FrameTrace
