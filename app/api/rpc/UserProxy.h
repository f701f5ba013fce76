#pragma once

#include "models/Device.h"
#include "models/UserPlan.h"
#include "rpc/TiroModule.h"

#include <QJsonObject>
#include <QMap>

// The backend's "users" module: device id, accounts, sessions, codes, devices.
class UserProxy : public TiroModule {
public:
    explicit UserProxy(QString module = QStringLiteral("users")) : TiroModule(std::move(module)) {}
    static const UserProxy &instance();

    // One upgrade offer: the target plan type and its price.
    struct Upgrade {
        qint64 type = 0;
        qint64 amount = 0;
        bool operator==(const Upgrade &) const = default;
    };

    // The device id for the machine's fingerprint.
    QCoro::Task<QString> udid(QString fingerprint) const;
    // ("register" is a C++ keyword.) Callers read "token", "id", "isNew".
    QCoro::Task<QJsonObject> register_(QString ex, bool x86) const;
    // The session answers below: callers read "token" and "id".
    QCoro::Task<QJsonObject> login(QString username, QString password) const;
    QCoro::Task<QJsonObject> loginByTradeNo(QString tradeNo) const;
    QCoro::Task<QJsonObject> resetPasswordByEmail(QString email, QString newPassword) const;
    QCoro::Task<QJsonObject> resetPasswordByTradeNo(QString tradeNo, QString newPassword) const;
    // "password" is sent only when the current password is given.
    QCoro::Task<QJsonObject> changePassword(QString newPassword, std::optional<QString> password = std::nullopt) const;
    // Code types: 0 bind an e-mail, 1 recovery by e-mail, 3 change the
    // e-mail (types 0 and 3 need the session). Another type throws
    // std::invalid_argument.
    QCoro::Task<void> sendCode(QString email, int type) const;
    QCoro::Task<void> confirmCode(QString email, QString code, int type) const;
    QCoro::Task<void> bindInviter(QString inviterCode) const;
    QCoro::Task<QJsonObject> info() const;
    QCoro::Task<QList<UserPlan>> plans() const;
    // Plan type -> its upgrade offers.
    QCoro::Task<QMap<qint64, QList<Upgrade>>> upgradePlan() const;
    QCoro::Task<QList<Device>> devices(bool forceRefresh = false) const;
    QCoro::Task<void> deleteDevice(qint64 deviceId) const;
    // Callers read "success_msg" and "uri".
    QCoro::Task<QJsonObject> redeem(QString code) const;
    QCoro::Task<void> logout() const;

    // Whether a code type is sent with the session.
    static bool codeNeedsSession(int type);
};
