#include "kit/WebViewContext.h"

#include "util/Logging.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's own hand-over of the shared context.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

void deleteContext()
{
    delete QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
}

} // namespace

void WebViewContext::ensure()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        qCWarning(lcApp) << "no OpenGL context for the web view";
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    // Post routines run last-added first: added before the web view's, this
    // one goes after the view has let go of the context.
    qAddPostRoutine(deleteContext);
}
