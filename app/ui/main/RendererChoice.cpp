#include "main/RendererChoice.h"

#include "util/Logging.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QQuickWindow>

#include <GL/glx.h>
#include <GL/glxext.h>

bool RendererChoice::openGLIsEmulated()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    // Mesa answers this for its own drivers; others do not offer it and are
    // taken for hardware.
    const char *extensions = glXQueryExtensionsString(display, screen);
    if (!extensions || !QByteArray(extensions).split(' ').contains("GLX_MESA_query_renderer"))
        return false;
    auto query = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXQueryRendererIntegerMESA")));
    if (!query)
        return false;
    unsigned int accelerated = 1;
    if (!query(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated))
        return false;
    return accelerated == 0;
}

void RendererChoice::apply()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (!openGLIsEmulated())
        return;
    qCInfo(lcApp) << "OpenGL is emulated on the processor; drawing with the software renderer";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
