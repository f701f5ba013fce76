#include "kit/FrameTrace.h"

#include "util/Trace.h"

#include <QQuickWindow>

void FrameTrace::markNextFrame(QQuickWindow *window, const QString &event)
{
    if (!window || !Trace::enabled())
        return;
    // Swapped on the render thread: marked there, at the moment it happens.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [event] { Trace::mark(event); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}
