#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The redeem-code screen: a code of letters and digits is exchanged for a
// reward, which a dialog announces (with a link to where it shows, if any).
class RedeemController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr char kInvalid[] = "請輸入有效的兌換碼";
    static constexpr char kFailed[] = "兌換異常，請稍候再試";

    using QObject::QObject;

    // The message for a text that is no redeem code; empty when it is one.
    Q_INVOKABLE static QString validate(const QString &text);
    Q_INVOKABLE AsyncResult submit(const QString &code);
    // The message the form shows, empty on success (which emits redeemed()
    // and opens the dialog).
    QCoro::Task<QString> _submit(QString code);

Q_SIGNALS:
    // The code was accepted: the field is cleared.
    void redeemed();
};
