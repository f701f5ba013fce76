#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The account screen: who is signed in, at which level, with which e-mail,
// and the wording of the e-mail and password entries, which follow the
// account as it changes.
class PersonalController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username NOTIFY changed)
    // The e-mail, or "未綁定電郵".
    Q_PROPERTY(QString emailText READ emailText NOTIFY changed)
    // "lite", "pro" or "premium" for the level's badge picture; empty for none.
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString emailEntry READ emailEntry NOTIFY changed)
    Q_PROPERTY(QString passwordEntry READ passwordEntry NOTIFY changed)
public:
    explicit PersonalController(QObject *parent = nullptr);

    QString username() const;
    QString emailText() const;
    QString badge() const;
    QString emailEntry() const;
    QString passwordEntry() const;

    // The account record fetched and taken over; the value is true.
    Q_INVOKABLE AsyncResult load(bool force);

    static QString badgeFor(int level);

Q_SIGNALS:
    void changed();
};
