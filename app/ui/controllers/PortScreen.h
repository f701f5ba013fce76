#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class SettingsController;

// One of the two port screens: automatic or a custom port, checked before it
// is saved; a change rebuilds a live connection on the new port.
class PortScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Which port: the SOCKS port, else the HTTP (system proxy) port. Setting
    // it takes the current value from the settings controller.
    Q_PROPERTY(bool socks READ socks WRITE setSocks NOTIFY changed)
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
public:
    static constexpr char kHttpTitle[] = "系統代理端口設置";
    static constexpr char kSocksTitle[] = "SOCKS5端口設置";
    static constexpr char kInvalid[] = "無效的自定義端口";
    static constexpr char kOutOfRange[] = "自定義端口範圍：1024～65535";
    static constexpr char kHttpConflict[] = "與SOCKS5自定義端口衝突";
    static constexpr char kSocksConflict[] = "與系統代理自定義端口衝突";
    static constexpr char kTaken[] = "該端口已被其他程式佔用，請換一個端口";
    static constexpr int kFirst = 1024;
    static constexpr int kLast = 65535;

    explicit PortScreen(QObject *parent = nullptr);

    bool socks() const { return m_socks; }
    void setSocks(bool socks);
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool automatic);
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool busy() const { return m_busy; }
    QString title() const;

    // The message for the input, empty when it may be saved. otherPort is
    // the other port's configured value (0: automatic).
    static QString _validate(bool socks, bool automatic, const QString &text, int otherPort);

    // Checks and saves; true when the screen is to close. A refused input
    // shows its message and the screen stays.
    QCoro::Task<bool> save();
    // The "確定" button: saves, then asks to close.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    static QCoro::Task<void> confirmAndClose(QPointer<PortScreen> self);
    void setBusy(bool busy);
    int current() const;

    bool m_socks = false;
    bool m_automatic = true;
    QString m_text;
    bool m_busy = false;
};
