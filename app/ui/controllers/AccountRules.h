#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The field checks of the account screens: each gives the message for an
// unacceptable text, or an empty text when it is fine.
class AccountRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AccountRules *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static QString inviterCode(const QString &text);
    Q_INVOKABLE static QString account(const QString &text);
    Q_INVOKABLE static QString loginPassword(const QString &text);
    Q_INVOKABLE static QString orderNumber(const QString &text);
    Q_INVOKABLE static QString newPassword(const QString &text);
    Q_INVOKABLE static QString email(const QString &text);
    Q_INVOKABLE static QString vcode(const QString &text);

private:
    AccountRules() = default;
};
