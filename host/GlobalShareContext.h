#pragma once

#include <QObject>

#include <memory>

class QOpenGLContext;
class QThread;

// The OpenGL context every window's context shares with; the payment web
// view needs it. Qt would make it in QApplication's constructor, loading the
// OpenGL driver on the main thread before anything else can go on. This
// makes it on a thread of its own while the library starts its services and
// views, and hands it to Qt before the first window shows.
class GlobalShareContext : public QObject {
public:
    // Starts making the context; the application object must exist.
    GlobalShareContext();
    ~GlobalShareContext() override;

    // Waits for the context and hands it to Qt; only the first call does.
    void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<QThread> m_thread;
    QOpenGLContext *m_context = nullptr;
    bool m_installed = false;
};
