#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// Getting back into an account: the account or a new password by order
// number, or a new password after an e-mail check. Each success signs in.
class RecoveryController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr char kMismatch[] = "兩次輸入的密碼不一致";
    static constexpr char kPasswordSet[] = "密碼設置成功";
    static constexpr char kNoOrder[] = "訂單不存在";
    static constexpr char kServiceError[] = "服務錯誤，請稍候再試";
    static constexpr int kRecoveryPurpose = 1;

    using QObject::QObject;

    Q_INVOKABLE AsyncResult accountByOrder(const QString &tradeNo);
    Q_INVOKABLE AsyncResult passwordByOrder(const QString &tradeNo, const QString &password, const QString &confirm);
    Q_INVOKABLE AsyncResult sendCode(const QString &email);
    Q_INVOKABLE AsyncResult confirmCode(const QString &email, const QString &code);
    Q_INVOKABLE AsyncResult passwordByEmail(const QString &email, const QString &password, const QString &confirm);

    // Each gives the text to show, empty when there is none.
    QCoro::Task<QString> _accountByOrder(QString tradeNo);
    QCoro::Task<QString> _passwordByOrder(QString tradeNo, QString password, QString confirm);
    QCoro::Task<QString> _sendCode(QString email);
    // On success opens the second step for the address.
    QCoro::Task<QString> _confirmCode(QString email, QString code);
    QCoro::Task<QString> _passwordByEmail(QString email, QString password, QString confirm);
};
