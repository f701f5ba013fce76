#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// Binding an e-mail to the account, or changing the bound one, with a code
// sent to the new address.
class EmailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool binding READ binding CONSTANT)
public:
    static constexpr int kBindPurpose = 0;
    static constexpr int kChangePurpose = 3;
    static constexpr char kEmailSet[] = "電郵設置成功";

    explicit EmailController(QObject *parent = nullptr);

    // True while the account has no e-mail (decided when the screen opens).
    bool binding() const { return m_binding; }
    int purpose() const { return m_binding ? kBindPurpose : kChangePurpose; }

    Q_INVOKABLE AsyncResult sendCode(const QString &email);
    Q_INVOKABLE AsyncResult confirm(const QString &email, const QString &code);

    QCoro::Task<QString> _sendCode(QString email);
    // On success stores the address and returns to the previous screen.
    QCoro::Task<QString> _confirm(QString email, QString code);

private:
    bool m_binding = true;
};
