#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The support menu's contact channels. They are kept in the settings, so the
// menu still has them when the backend cannot be reached.
class SupportController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the support route")
    Q_PROPERTY(QString officialUrl READ officialUrl NOTIFY changed)
    Q_PROPERTY(QString groupUrl READ groupUrl NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool onlineEnabled READ onlineEnabled NOTIFY changed)
    Q_PROPERTY(bool networkTestShown READ networkTestShown NOTIFY changed)
public:
    static constexpr char kOnlineUnavailable[] = "在線客服暫未開放，請使用問題反饋";

    explicit SupportController(QObject *parent = nullptr);

    static SupportController *find();

    QString officialUrl() const { return m_officialUrl; }
    QString groupUrl() const { return m_groupUrl; }
    QString email() const { return m_email; }
    bool onlineEnabled() const { return m_onlineEnabled; }
    // The network test is offered to paying users once the home screen
    // knows its three check addresses.
    bool networkTestShown() const;

    // Always true: a failure falls back to the stored channels.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load();
    // The online support entry: no screen of its own yet.
    Q_INVOKABLE void openOnline();

Q_SIGNALS:
    void changed();

private:
    QString m_officialUrl;
    QString m_groupUrl;
    QString m_email;
    bool m_onlineEnabled = false;
};
