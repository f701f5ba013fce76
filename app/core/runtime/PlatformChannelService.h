#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The library's end of the "platform" channel: the host's quit notification,
// and the calls that end the process, keep it alive, let the window close end
// it, and ask for the host's resource folder.
class PlatformChannelService : public QObject {
    Q_OBJECT
public:
    static constexpr char kChannel[] = "net.tiroapp.tiro.channels/platform";
    using CloseHandler = std::function<QCoro::Task<void>()>;

    explicit PlatformChannelService(QObject *parent = nullptr);

    static PlatformChannelService &instance();

    // Installs the handler for calls from the host (runs on registration).
    void onInit();
    // Stops answering (on removal from the registry).
    void onClose();

    // The window-close logic decides what a quit request means while it exists.
    void setCloseHandler(CloseHandler handler) { m_closeHandler = std::move(handler); }
    void clearCloseHandler() { m_closeHandler = nullptr; }
    bool hasCloseHandler() const { return bool(m_closeHandler); }

    QCoro::Task<void> terminate();
    QCoro::Task<void> noterminate();
    QCoro::Task<void> closeapp();
    // None when the host cannot tell.
    QCoro::Task<std::optional<QString>> resourcePath();

Q_SIGNALS:
    // Just before "terminate" goes out: the tray removes its icon.
    void aboutToTerminate();
    // The host asks to minimise; the tray hides the window when the user chose so.
    void minimizeRequested();

private:
    QCoro::Task<std::optional<QString>> handle(QString method, std::optional<QString> argument);
    QCoro::Task<void> sendIgnoringErrors(QString method);

    CloseHandler m_closeHandler;
};
