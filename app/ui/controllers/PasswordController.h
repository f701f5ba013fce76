#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// Setting a first password for the account, or changing it.
class PasswordController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool changing READ changing CONSTANT)
public:
    static constexpr char kMismatch[] = "兩次輸入的密碼不一致";
    static constexpr char kPasswordSet[] = "密碼設置成功";

    explicit PasswordController(QObject *parent = nullptr);

    // True when the account already has a password (decided when the screen opens).
    bool changing() const { return m_changing; }

    // oldPassword is used only when changing.
    Q_INVOKABLE AsyncResult submit(const QString &oldPassword, const QString &password, const QString &confirm);

    // On success stores the new session and returns to the previous screen.
    QCoro::Task<QString> _submit(QString oldPassword, QString password, QString confirm);

private:
    bool m_changing = false;
};
