#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The log-in screen: the prefilled account and signing in.
class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString initialAccount READ initialAccount CONSTANT)
public:
    static constexpr char kWrongCredentials[] = "帳號或密碼錯誤";
    static constexpr char kServiceError[] = "服務錯誤，請稍候再試";

    explicit LoginController(QObject *parent = nullptr);

    // The stored e-mail, else the stored account number.
    QString initialAccount() const { return m_initialAccount; }

    Q_INVOKABLE AsyncResult login(const QString &account, const QString &password);

    // The text to show, empty when there is none. On an unknown device id
    // the id is forgotten and one more attempt starts on its own (unless
    // this was it).
    QCoro::Task<QString> _login(QString account, QString password, bool retried = false);

private:
    QString m_initialAccount;
};
