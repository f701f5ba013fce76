#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

class QJSEngine;
class QMenu;
class QQmlEngine;
class QSystemTrayIcon;

// The status-bar icon: shows whether a connection is up, offers "show" and
// "close", and shows, hides and closes the main window for the rest of the
// application.
class SystemTrayService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SystemTray)
    QML_SINGLETON
    Q_PROPERTY(bool hide READ hide WRITE setHide NOTIFY hideChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString iconPath READ iconPath NOTIFY connectedChanged)
public:
    static constexpr char kShow[] = "顯示";
    static constexpr char kClose[] = "關閉";
    static constexpr char kTrayUnavailable[] = "系統匣不可用，應用程式將在沒有狀態列圖示的情況下運行";

    // No default constructor: QML would build a second instance with it
    // instead of asking create() for the registered one.
    explicit SystemTrayService(QObject *parent);
    ~SystemTrayService() override;

    static SystemTrayService &instance();
    static SystemTrayService *find();
    // QML sees the registered service.
    static SystemTrayService *create(QQmlEngine *, QJSEngine *);

    void onInit();
    void onClose();

    Q_INVOKABLE void showApp();
    Q_INVOKABLE void hideApp();
    Q_INVOKABLE void closeApp();
    void destroyTray();
    // Called on every draw of the connect button; the image changes only
    // when the value does.
    Q_INVOKABLE void changeConnectColor(bool connected);

    bool hide() const { return m_hide; }
    void setHide(bool hide);
    bool connected() const { return m_connected; }
    QString iconPath() const;
    bool hasTray() const { return m_tray != nullptr; }
    QWindow *appWindow() const;

    // The menu's "關閉": let the window close end the process, then show and close it.
    QCoro::Task<void> closeFromMenu();

Q_SIGNALS:
    void hideChanged();
    void connectedChanged();

private:
    // Throws std::runtime_error with the text to show when there is no tray.
    void initTray();
    void setHideValue(bool hide);

    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    bool m_hide = false;
    bool m_connected = false;
};
