#pragma once

#include "runtime/ChannelAbi.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <thread>

class QWindow;

// The host's side of the application: the window's life cycle, the
// "platform" channel, and the quit handshake with the library.
class MainWindow : public QObject {
    Q_OBJECT
public:
    static constexpr char kPlatformChannel[] = "net.tiroapp.tiro.channels/platform";

    explicit MainWindow(QObject *parent = nullptr);
    ~MainWindow() override;

    // Installs the proxy-settings helper when it is missing or older than
    // the shipped one, on a thread of its own.
    void installHelper();
    // The host's endpoint, for the library to call.
    TiroEndpoint endpoint();
    // Where calls to the library go (set once the library has started).
    void setLibrary(TiroEndpoint library) { m_library = library; }
    bool hasLibrary() const { return m_library.call != nullptr; }
    // Takes charge of the library's main window once it exists.
    void adoptWindow(QWindow *window);
    // Shows the window (also when hidden to the tray) and brings it to the front.
    void bringForward();

    // Answers one call on the host's channels; public for tests.
    void handle(const QString &channel, const QString &method, TiroReplyFn reply, void *replyContext);

    bool closeApp() const { return m_closeApp; }
    bool termApp() const { return m_termApp; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendToLibrary(const char *method);
    void bringBack();

    TiroEndpoint m_library{};
    QPointer<QWindow> m_window;
    QObject *m_app = nullptr;
    bool m_closeApp = false;
    bool m_termApp = false;
    std::thread m_helperCheck;
};
