#pragma once

#include "kit/AsyncResult.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The invitation screen: the user's invite code, the page to download from
// (shown as a QR code), the invitation message, the rules and the counts.
// Sharing on the desktop copies the message, which holds the link.
class ShareController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the share route")
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString rules READ rules NOTIFY changed)
    Q_PROPERTY(qint64 inviteUsers READ inviteUsers NOTIFY changed)
    Q_PROPERTY(qint64 rewards READ rewards NOTIFY changed)
public:
    static constexpr char kCopied[] = "邀請信息已複製";

    explicit ShareController(QObject *parent = nullptr);

    static ShareController *find();

    QString inviteCode() const;
    QString url() const { return m_url; }
    QString message() const { return m_message; }
    QString rules() const { return m_rules; }
    qint64 inviteUsers() const { return m_inviteUsers; }
    qint64 rewards() const { return m_rewards; }

    // For loader pages; the value is true once the share info has arrived.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load();
    // Absent texts become empty, absent numbers 0.
    void apply(const QJsonObject &info);
    // The desktop's share sheet: the message goes to the clipboard.
    Q_INVOKABLE void share();

Q_SIGNALS:
    void changed();

private:
    QString m_url;
    QString m_message;
    QString m_rules;
    qint64 m_inviteUsers = 0;
    qint64 m_rewards = 0;
};
