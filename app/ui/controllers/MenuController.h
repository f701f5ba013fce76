#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The side menu: who is signed in, the destinations with their links, and
// the log-out or switch-account button. Made by the menu itself.
class MenuController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString officialUrl READ officialUrl WRITE setOfficialUrl NOTIFY entriesChanged)
    // Each entry {icon, label, link, isNew}, or {divider: true}, in order.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY userChanged)
    Q_PROPERTY(bool canLogout READ canLogout NOTIFY userChanged)
    Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY userChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
public:
    static constexpr char kNoEmail[] = "未綁定電郵";
    static constexpr char kLogout[] = "登出";
    static constexpr char kSwitch[] = "切換帳號";

    explicit MenuController(QObject *parent = nullptr);

    QString officialUrl() const { return m_officialUrl; }
    void setOfficialUrl(const QString &url);
    QVariantList entries() const;
    static QVariantList entriesFor(const QString &officialUrl, bool newVersion);

    QString username() const;
    QString emailText() const;
    // With a password the user can sign in again; without one, leaving
    // would lose the account, so the button switches instead.
    bool canLogout() const;
    QString accountLabel() const;
    QString versionText() const;

    // The bottom button: log out with a password, else switch account.
    Q_INVOKABLE void account();
    // Tells the backend (not waited for) and ends the session quietly.
    Q_INVOKABLE void _logout();
    // Opens sign-in over the home screen; the session goes on.
    Q_INVOKABLE void _switch();

Q_SIGNALS:
    void entriesChanged();
    void userChanged();

private:
    QString m_officialUrl;
};
