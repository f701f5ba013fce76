/*
 * Carries the account calls: obtaining a device id, registering, logging in, resetting passwords,
 * confirming codes, and managing plans and devices. Each method packs its arguments into params,
 * sets the cache, session and version options, awaits call() and reads the answer through
 * JsonRead. The proxy stores no session itself; methods that return session data leave it to the
 * caller to keep it. The code calls share one rule, codeNeedsSession(), for whether the session
 * goes along.
 */
#include "rpc/UserProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

#include <stdexcept>

const UserProxy &UserProxy::instance()
{
    return ServiceRegistry::instance().ensure<UserProxy>();
}

bool UserProxy::codeNeedsSession(int type)
{
    // The check runs before a request is made, so a wrong type never reaches the backend. Type 2
    // is accepted and goes without the session, like type 1.
    if (type < 0 || type > 3)
        throw std::invalid_argument("verification code type must be 0 to 3");
    return type == 0 || type == 3;
}

QCoro::Task<QString> UserProxy::udid(QString fingerprint) const
{
    const QVariantMap params{{QStringLiteral("fingerprint"), fingerprint}};
    JrpcOptions o = noCache(params);
    // With auth off, TiroModule::queryParams leaves out id and token, and also udid while it is
    // empty. That suits this call, since it is the one that supplies the device id.
    o.auth = false;
    const QJsonValue result = co_await call(QStringLiteral("udid"), o);
    // toString() would turn a value of another type into an empty text, which a caller could
    // mistake for a device id, so the type is checked first.
    if (!result.isString())
        throw JsonTypeError(QStringLiteral("result"), QStringLiteral("a text"));
    co_return result.toString();
}

QCoro::Task<QJsonObject> UserProxy::register_(QString ex, bool x86) const
{
    const QVariantMap params{{QStringLiteral("ex"), ex}, {QStringLiteral("x86"), x86}};
    co_return JsonRead::object(co_await call(QStringLiteral("register"),
                                             noCache(params)));
}

QCoro::Task<QJsonObject> UserProxy::login(QString username, QString password) const
{
    const QVariantMap params{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
    co_return JsonRead::object(co_await call(
        QStringLiteral("login"), noCache(params)));
}

QCoro::Task<QJsonObject> UserProxy::loginByTradeNo(QString tradeNo) const
{
    const QVariantMap params{{QStringLiteral("trade_no"), tradeNo}};
    co_return JsonRead::object(co_await call(QStringLiteral("login_by_trade_no"), noCache(params)));
}

QCoro::Task<QJsonObject> UserProxy::resetPasswordByEmail(QString email, QString newPassword) const
{
    const QVariantMap params{{QStringLiteral("email"), email}, {QStringLiteral("new_password"), newPassword}};
    co_return JsonRead::object(co_await call(
        QStringLiteral("reset_password_by_email"),
        noCache(params)));
}

QCoro::Task<QJsonObject> UserProxy::resetPasswordByTradeNo(QString tradeNo, QString newPassword) const
{
    const QVariantMap params{{QStringLiteral("trade_no"), tradeNo}, {QStringLiteral("new_password"), newPassword}};
    co_return JsonRead::object(co_await call(
        QStringLiteral("reset_password_by_trade_no"),
        noCache(params)));
}

QCoro::Task<QJsonObject> UserProxy::changePassword(QString newPassword, std::optional<QString> password) const
{
    QVariantMap params{{QStringLiteral("new_password"), newPassword}};
    // When no current password is given the key is left out altogether, so the backend can tell a
    // missing password from an empty one.
    if (password)
        params.insert(QStringLiteral("password"), *password);
    co_return JsonRead::object(co_await call(QStringLiteral("change_password"), noCache(params)));
}

QCoro::Task<void> UserProxy::sendCode(QString email, int type) const
{
    const QVariantMap params{{QStringLiteral("email"), email}, {QStringLiteral("type"), type}};
    JrpcOptions o = noCache(params);
    // Types 0 and 3 send id and token, types 1 and 2 do not. For type 5 codeNeedsSession() throws
    // before anything is sent; as this is a coroutine, the exception reaches the caller when the
    // task is awaited.
    o.auth = codeNeedsSession(type);
    co_await call(QStringLiteral("send_code"), o);
}

QCoro::Task<void> UserProxy::confirmCode(QString email, QString code, int type) const
{
    const QVariantMap params{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}, {QStringLiteral("type"), type}};
    JrpcOptions o = noCache(params);
    // Has to follow the same rule as sendCode(), so that a code is confirmed on the same session
    // terms as it was requested.
    o.auth = codeNeedsSession(type);
    co_await call(QStringLiteral("confirm_code"), o);
}

QCoro::Task<void> UserProxy::bindInviter(QString inviterCode) const
{
    const QVariantMap params{{QStringLiteral("inviter_code"), inviterCode}};
    co_await call(QStringLiteral("bind_inviter"), noCache(params));
}

QCoro::Task<QJsonObject> UserProxy::info() const
{
    JrpcOptions o;
    o.noCache = true;
    co_return JsonRead::object(co_await call(QStringLiteral("info"), o));
}

QCoro::Task<QList<UserPlan>> UserProxy::plans() const
{
    JrpcOptions o;
    o.ver = QStringLiteral("v2");
    o.forceRefresh = true;
    const QJsonValue result = co_await call(QStringLiteral("plans"), o);
    // UserPlan::create takes an object, so each element is converted first. The empty name is
    // passed because an element has no member name of its own.
    co_return JsonRead::mapList(result, [](const QJsonValue &plan) { return UserPlan::create(JsonRead::object(plan, QString())); });
}

// Turns an object keyed by plan type into a map with numeric keys. For example, upgradeInfo with
// key 3 holding one offer of type 4 and amount 500 gives entry 3 with the single Upgrade {4, 500}.
QCoro::Task<QMap<qint64, QList<UserProxy::Upgrade>>> UserProxy::upgradePlan() const
{
    JrpcOptions o;
    o.ver = QStringLiteral("v2");
    o.forceRefresh = true;
    const QJsonObject result = JsonRead::object(co_await call(QStringLiteral("upgrade"), o));
    QMap<qint64, QList<Upgrade>> offers;
    const QJsonValue info = result.value(QStringLiteral("upgradeInfo"));
    // A missing or null upgradeInfo means there are no offers and is not an error.
    if (info.isUndefined() || info.isNull())
        co_return offers;
    const QJsonObject byType = JsonRead::object(info, QStringLiteral("upgradeInfo"));
    for (auto it = byType.begin(); it != byType.end(); ++it) {
        // The full path is built up front because both errors below use it, for example
        // upgradeInfo.3.
        const QString member = QStringLiteral("upgradeInfo.") + it.key();
        bool ok = false;
        const qint64 type = it.key().toLongLong(&ok);
        // JSON keys are text, so the plan type is parsed as a decimal number. One key that fails
        // to parse rejects the whole answer instead of being skipped.
        if (!ok)
            throw JsonTypeError(member, QStringLiteral("named by a decimal plan type"));
        try {
            offers.insert(type, JsonRead::mapList(JsonRead::list(it.value(), QString()), [](const QJsonValue &v) {
                const QJsonObject offer = JsonRead::object(v, QString());
                return Upgrade{JsonRead::integer(offer, QStringLiteral("type")), JsonRead::integer(offer, QStringLiteral("amount"))};
            }));
        } catch (const JsonTypeError &error) {
            // The readers inside the loop know nothing of the surrounding key, so the path is
            // added here to show which plan type holds the faulty offer.
            throw error.within(member);
        }
    }
    co_return offers;
}

QCoro::Task<QList<Device>> UserProxy::devices(bool forceRefresh) const
{
    JrpcOptions o;
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("devices"), o);
    co_return JsonRead::mapList(result, Device::fromJson);
}

QCoro::Task<void> UserProxy::deleteDevice(qint64 deviceId) const
{
    const QVariantMap params{{QStringLiteral("device_id"), deviceId}};
    co_await call(QStringLiteral("delete_device"), noCache(params));
}

QCoro::Task<QJsonObject> UserProxy::redeem(QString code) const
{
    const QVariantMap params{{QStringLiteral("redeem_code"), code}};
    JrpcOptions o = noCache(params);
    o.ver = QStringLiteral("v2");
    co_return JsonRead::object(co_await call(QStringLiteral("redeem_code"), o));
}

QCoro::Task<void> UserProxy::logout() const
{
    JrpcOptions o;
    // Logging out has to reach the backend each time and must not be answered from a cache.
    o.noCache = true;
    co_await call(QStringLiteral("logout"), o);
}
