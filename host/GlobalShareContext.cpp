#include "GlobalShareContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

// Qt's own hand-over of the shared context (what QApplication does itself).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

void deleteInstalledContext()
{
    delete qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
}

} // namespace

GlobalShareContext::GlobalShareContext()
{
    QThread *mainThread = QThread::currentThread();
    m_thread.reset(QThread::create([this, mainThread] {
        auto *context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        context->create();
        context->moveToThread(mainThread);
        m_context = context;
    }));
    m_thread->start();
    // The first window shown or exposed needs the context in place.
    QCoreApplication::instance()->installEventFilter(this);
}

GlobalShareContext::~GlobalShareContext()
{
    if (m_installed)
        return;
    m_thread->wait();
    delete m_context;
}

void GlobalShareContext::install()
{
    if (m_installed)
        return;
    m_installed = true;
    QCoreApplication::instance()->removeEventFilter(this);
    m_thread->wait();
    qt_gl_set_global_share_context(m_context);
    // Post routines run last-added first: this one, added before the web
    // view's, goes after the web view has let go of the context.
    qAddPostRoutine(deleteInstalledContext);
}

bool GlobalShareContext::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Expose)
        install();
    return QObject::eventFilter(watched, event);
}
