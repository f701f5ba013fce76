#include "MainWindow.h"

#include "util/HelperInstall.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QWindow>

#include <cstdio>

MainWindow::MainWindow(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
    // Without a GUI application (tests) there is no window to bring back.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                bringBack();
        });
    }
}

MainWindow::~MainWindow()
{
    if (m_helperCheck.joinable())
        m_helperCheck.join();
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MainWindow::installHelper()
{
    // Comparing two 5 MB files need not hold up the window. The installer
    // puts a new helper in place by renaming, so whoever runs the helper
    // meanwhile runs the old one or the new one, never half of one.
    if (m_helperCheck.joinable())
        return;
    m_helperCheck = std::thread([resources = Paths::resourceDir(), target = Paths::helperPath()] {
        if (HelperInstall::ensureCurrent(resources, target) == HelperInstall::Result::Failed)
            std::fprintf(stderr, "tiro: the proxy-settings helper could not be installed\n");
    });
    // A second installer runs here on other platforms; this one needs none.
}

TiroEndpoint MainWindow::endpoint()
{
    TiroEndpoint endpoint;
    endpoint.context = this;
    endpoint.call = [](void *context, const char *channel, const char *method, const char *,
                       TiroReplyFn reply, void *replyContext) {
        static_cast<MainWindow *>(context)->handle(QString::fromUtf8(channel), QString::fromUtf8(method), reply,
                                                   replyContext);
    };
    return endpoint;
}

void MainWindow::handle(const QString &channel, const QString &method, TiroReplyFn reply, void *replyContext)
{
    if (channel != QLatin1String(kPlatformChannel)) {
        reply(replyContext, TIRO_REPLY_NOT_IMPLEMENTED, nullptr);
        return;
    }
    if (method == QLatin1String("resourcePath")) {
        const QByteArray path = Paths::resourceDir().toUtf8();
        reply(replyContext, TIRO_REPLY_SUCCESS, path.constData());
    } else if (method == QLatin1String("terminate")) {
        m_termApp = true;
        reply(replyContext, TIRO_REPLY_SUCCESS, nullptr);
        if (m_app)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    } else if (method == QLatin1String("noterminate")) {
        m_termApp = false;
        m_closeApp = false;
        reply(replyContext, TIRO_REPLY_SUCCESS, nullptr);
    } else if (method == QLatin1String("closeapp")) {
        m_closeApp = true;
        reply(replyContext, TIRO_REPLY_SUCCESS, nullptr);
    } else {
        reply(replyContext, TIRO_REPLY_NOT_IMPLEMENTED, nullptr);
    }
}

void MainWindow::sendToLibrary(const char *method)
{
    if (!m_library.call)
        return;
    m_library.call(m_library.context, kPlatformChannel, method, nullptr, [](void *, int, const char *) {}, nullptr);
}

void MainWindow::adoptWindow(QWindow *window)
{
    m_window = window;
    if (!window)
        return;
    auto *quit = new QShortcut(QKeySequence::Quit, window);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, [] { QCoreApplication::quit(); });
}

void MainWindow::bringForward()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void MainWindow::bringBack()
{
    if (m_window && !m_window->isVisible()) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The library creates its window as it starts: take charge of the first one shown.
    if (!m_window && event->type() == QEvent::Show) {
        if (auto *window = qobject_cast<QWindow *>(watched); window && window->isTopLevel())
            adoptWindow(window);
    }
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        // The quit handshake: the first request is cancelled and the library
        // decides; its "terminate" lets the next request through.
        m_app = watched;
        if (m_termApp)
            return false;
        event->ignore();
        if (m_library.call)
            sendToLibrary("onClose");
        return true;
    }
    if (event->type() == QEvent::Close && watched == m_window) {
        // Closing the window ends the process only when the library allowed it.
        if (m_closeApp)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
    return false;
}
