// The "users" module: device ids, accounts, sessions, e-mail codes, devices and rewards.
#include "ApiCall.h"
#include "PlanBook.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr int kCodeInterval = 60;      // seconds between two codes to one address
constexpr int kCodeLifetime = 600;     // a code, and its confirmation, stay valid this long

const QString kId = QStringLiteral("id");

// A session whose user row is gone is answered like an expired one, so callers can use the
// returned row without a check of their own.
QVariantMap userRow(ApiCall &call, qint64 userId)
{
    auto row = call.db.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    if (!row)
        throw ApiError{-401, QStringLiteral("session expired")};
    return *row;
}

// Log-in style calls need a device id the server handed out.
void requireKnownDevice(ApiCall &call)
{
    // An empty id and "0" are turned away before the query; other values must be in the udids
    // table, which the udid method fills.
    const QString udid = call.text(QStringLiteral("udid"));
    if (udid.isEmpty() || udid == QLatin1String("0")
        || !call.db.one(QStringLiteral("SELECT udid FROM udids WHERE udid = ?"), {udid}))
        throw ApiError{-406, QStringLiteral("unknown device id")};
}

// Ends a sign-in: records the device, replaces its token and returns the token with the user id.
// It makes several writes, so the callers open a transaction around it.
QJsonObject session(ApiCall &call, qint64 userId)
{
    const qint64 device = api::touchDevice(call, userId);
    // One live session per device and account: a new sign-in replaces the old one.
    call.db.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND device_id = ?"), {userId, device});
    // The token must be issued after the delete above; the other way round the delete would take
    // the new token as well.
    return QJsonObject{{QStringLiteral("token"), api::issueToken(call, userId, device)}, {kId, userId}};
}

// Eight digits with a leading 2, drawn again until no user has the name.
QString newUsername(Database &db)
{
    for (;;) {
        const QString name = QStringLiteral("2") + api::randomDigits(7);
        if (!db.one(QStringLiteral("SELECT id FROM users WHERE username = ?"), {name}))
            return name;
    }
}

// Draws until the code is unused. bindInviter looks codes up in upper case, so a code made here
// must not hold lower-case letters.
QString newInviteCode(Database &db)
{
    for (;;) {
        const QString code = api::randomCode(6);
        if (!db.one(QStringLiteral("SELECT id FROM users WHERE invite_code = ?"), {code}))
            return code;
    }
}

// Reads the parameter called name as it was typed, spaces included. Both limits are accepted, so 6
// and 64 pass while 5 and 65 do not. A missing parameter has length 0 and is refused.
QString checkedPassword(ApiCall &call, const QString &name)
{
    const QString password = call.text(name);
    if (password.size() < 6 || password.size() > 64)
        throw ApiError{-400, QStringLiteral("password must have 6 to 64 characters")};
    return password;
}

QString normalEmail(ApiCall &call)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString email = call.required(QStringLiteral("email")).toLower();
    if (!pattern.match(email).hasMatch())
        throw ApiError{-400, QStringLiteral("invalid e-mail address")};
    return email;
}

// The default of -1 makes a missing type an error; with a default of 0 it would pass as a request
// to bind an address. Type 2 is refused too.
int codeType(ApiCall &call)
{
    const qint64 type = call.integer(QStringLiteral("type"), -1);
    if (type != 0 && type != 1 && type != 3)
        throw ApiError{-400, QStringLiteral("unsupported code type")};
    return int(type);
}

// The conditions under which a code of this type may be sent or confirmed.
// Returns the user the code is for.
qint64 checkCodeTarget(ApiCall &call, const QString &email, int type)
{
    auto owner = call.db.one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
    // Type 1 belongs to the password reset: the user is found by the address, so no session is
    // needed and the address must already be bound.
    if (type == 1) {
        if (!owner)
            throw ApiError{-401, QStringLiteral("e-mail not bound")};
        return owner->value(kId).toLongLong();
    }
    // Types 0 and 3 act on the signed-in account. Type 0 binds a first address and type 3 replaces
    // one, hence the opposite tests on hasEmail below.
    const qint64 userId = call.userId();
    const QVariantMap user = userRow(call, userId);
    const bool hasEmail = !user.value(QStringLiteral("email")).toString().isEmpty();
    if (type == 0 && hasEmail)
        throw ApiError{-401, QStringLiteral("an e-mail address is already bound")};
    if (type == 3 && !hasEmail)
        throw ApiError{-401, QStringLiteral("no e-mail address is bound")};
    // The owner may be the caller too, so changing to the address already bound is refused as
    // well.
    if (owner)
        throw ApiError{-406, QStringLiteral("e-mail already in use")};
    return userId;
}

// Hands out the id that the sign-in calls ask for. The same fingerprint gets the same id back, so
// a client that lost its id can ask again and still reach the account made on that device.
QJsonValue udid(ApiCall &call)
{
    const QString fingerprint = call.required(QStringLiteral("fingerprint"));
    if (auto row = call.db.one(QStringLiteral("SELECT udid FROM udids WHERE fingerprint = ?"), {fingerprint}))
        return row->value(QStringLiteral("udid")).toString();
    const QString id = api::randomHex(16);
    call.db.run(QStringLiteral("INSERT INTO udids(fingerprint, udid, created_at) VALUES(?, ?, ?)"), {fingerprint, id, api::now()});
    return id;
}

// Needs an id from udid first. Either signs in to the account this device registered earlier
// (isNew 0) or makes a new one with a trial plan (isNew 1).
QJsonValue registerUser(ApiCall &call)
{
    requireKnownDevice(call);
    const QString udid = call.text(QStringLiteral("udid"));
    // Covers the lookup as well as the writes, so that user, trial and token are stored together;
    // an account without its trial would be found on the next call and never get one.
    Transaction tx(call.db);
    // A device that already made an anonymous account gets it back.
    if (auto row = call.db.one(QStringLiteral("SELECT id FROM users WHERE register_udid = ? ORDER BY id LIMIT 1"), {udid})) {
        QJsonObject answer = session(call, row->value(kId).toLongLong());
        answer.insert(QStringLiteral("isNew"), 0);
        tx.commit();
        return answer;
    }
    // run() gives the new row's id, which the trial and the session need. No password or e-mail is
    // set here; they come later through changePassword and confirmCode.
    const qint64 userId = call.db.run(
        QStringLiteral("INSERT INTO users(username, invite_code, register_udid, created_at) VALUES(?, ?, ?, ?)"),
        {newUsername(call.db), newInviteCode(call.db), udid, api::now()});
    PlanBook::grantTrial(call.db, userId);
    QJsonObject answer = session(call, userId);
    answer.insert(QStringLiteral("isNew"), 1);
    tx.commit();
    return answer;
}

QJsonValue login(ApiCall &call)
{
    requireKnownDevice(call);
    const QString account = call.required(QStringLiteral("username"));
    // The account may be a username or an e-mail address. The address is compared in lower case
    // because normalEmail stores it that way.
    auto row = call.db.one(QStringLiteral("SELECT id, password FROM users WHERE username = ? OR email = ?"),
                           {account, account.toLower()});
    // An unknown account and a wrong password give the same answer, so the reply does not tell
    // which accounts exist.
    if (!row || !api::checkPassword(row->value(QStringLiteral("password")).toString(), call.text(QStringLiteral("password"))))
        throw ApiError{-401, QStringLiteral("wrong account or password")};
    Transaction tx(call.db);
    QJsonObject answer = session(call, row->value(kId).toLongLong());
    tx.commit();
    return answer;
}

// Finds the account through an order number; an unknown number ends the call with -404.
qint64 ownerOfTrade(ApiCall &call)
{
    auto row = call.db.one(QStringLiteral("SELECT user_id FROM orders WHERE out_trade_no = ?"), {call.required(QStringLiteral("trade_no"))});
    if (!row)
        throw ApiError{-404, QStringLiteral("order not found")};
    return row->value(QStringLiteral("user_id")).toLongLong();
}

QJsonValue loginByTradeNo(ApiCall &call)
{
    requireKnownDevice(call);
    const qint64 userId = ownerOfTrade(call);
    Transaction tx(call.db);
    QJsonObject answer = session(call, userId);
    tx.commit();
    return answer;
}

// A new password ends every session of the account and issues a fresh one;
// runs inside the caller's transaction.
QJsonObject replacePassword(ApiCall &call, qint64 userId, const QString &password)
{
    call.db.run(QStringLiteral("UPDATE users SET password = ? WHERE id = ?"), {api::hashPassword(password), userId});
    // Deletes the tokens of all the account's devices. This has to come before session(), or the
    // caller's fresh token would be deleted too.
    call.db.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {userId});
    return session(call, userId);
}

QJsonValue resetPasswordByTradeNo(ApiCall &call)
{
    requireKnownDevice(call);
    const qint64 userId = ownerOfTrade(call);
    // Checked before the transaction opens, so a password of the wrong length changes nothing.
    const QString password = checkedPassword(call, QStringLiteral("new_password"));
    Transaction tx(call.db);
    QJsonObject answer = replacePassword(call, userId, password);
    tx.commit();
    return answer;
}

// Last of three steps: sendCode with type 1, confirmCode with type 1, then this call with the new
// password. The code itself is not asked for again; the confirmed row in mail_codes is the proof.
QJsonValue resetPasswordByEmail(ApiCall &call)
{
    const QString email = normalEmail(call);
    auto user = call.db.one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
    if (!user)
        throw ApiError{-404, QStringLiteral("e-mail not found")};
    const QString password = checkedPassword(call, QStringLiteral("new_password"));
    // Takes the newest confirmation that is unused and at most 600 seconds old: one made at 1000
    // still counts at 1600 but not at 1601. The age runs from the confirmation, not from the
    // sending of the code.
    auto confirmed = call.db.one(
        QStringLiteral("SELECT id FROM mail_codes WHERE email = ? AND type = 1 AND confirmed_at IS NOT NULL"
                       " AND confirmed_at >= ? AND consumed = 0 ORDER BY id DESC LIMIT 1"),
        {email, api::now() - kCodeLifetime});
    if (!confirmed)
        throw ApiError{-403, QStringLiteral("the verification has expired")};
    const qint64 userId = user->value(kId).toLongLong();
    Transaction tx(call.db);
    // Marked as used in the same transaction as the password change, so one confirmation serves
    // one reset.
    call.db.run(QStringLiteral("UPDATE mail_codes SET consumed = 1 WHERE id = ?"), {confirmed->value(kId)});
    QJsonObject answer = replacePassword(call, userId, password);
    tx.commit();
    return answer;
}

QJsonValue changePassword(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QString stored = userRow(call, userId).value(QStringLiteral("password")).toString();
    // An account made by registerUser has no password yet; its first one can be set without giving
    // an old one. Once a password is stored, the old one must match.
    if (!stored.isEmpty() && !api::checkPassword(stored, call.text(QStringLiteral("password"))))
        throw ApiError{-403, QStringLiteral("wrong password")};
    const QString password = checkedPassword(call, QStringLiteral("new_password"));
    Transaction tx(call.db);
    QJsonObject answer = replacePassword(call, userId, password);
    tx.commit();
    return answer;
}

// Stores a new six-digit code for confirmCode to compare with. The method itself mails nothing; it
// ends with the row in mail_codes.
QJsonValue sendCode(ApiCall &call)
{
    const QString email = normalEmail(call);
    const int type = codeType(call);
    const qint64 userId = checkCodeTarget(call, email, type);
    // The limit holds for each pair of address and type. After a code at time 1000, a request at
    // 1059 is refused (1000 > 999) and one at 1060 passes (1000 > 1000 is false).
    if (call.db.one(QStringLiteral("SELECT id FROM mail_codes WHERE email = ? AND type = ? AND created_at > ?"),
                    {email, type, api::now() - kCodeInterval}))
        throw ApiError{-403, QStringLiteral("sent too often")};
    call.db.run(QStringLiteral("INSERT INTO mail_codes(email, type, code, user_id, created_at) VALUES(?, ?, ?, ?, ?)"),
                {email, type, api::randomDigits(6), userId, api::now()});
    return QJsonValue(true);
}

// Must be called with the same address and type as sendCode. The target is checked again because
// the address may have been bound elsewhere since the code was sent.
QJsonValue confirmCode(ApiCall &call)
{
    const QString email = normalEmail(call);
    const int type = codeType(call);
    const qint64 userId = checkCodeTarget(call, email, type);
    // Picks the newest unconfirmed code of the last 600 seconds, so sending another code makes the
    // earlier one useless. Matching user_id keeps a code asked for by one account from being
    // confirmed by another.
    auto latest = call.db.one(QStringLiteral("SELECT id, code FROM mail_codes WHERE email = ? AND type = ? AND user_id = ?"
                                             " AND created_at >= ? AND confirmed_at IS NULL ORDER BY id DESC LIMIT 1"),
                              {email, type, userId, api::now() - kCodeLifetime});
    if (!latest || latest->value(QStringLiteral("code")).toString() != call.text(QStringLiteral("code")).trimmed())
        throw ApiError{-403, QStringLiteral("wrong verification code")};
    Transaction tx(call.db);
    call.db.run(QStringLiteral("UPDATE mail_codes SET confirmed_at = ? WHERE id = ?"), {api::now(), latest->value(kId)});
    // Types 0 and 3 take effect at once by writing the address. Type 1 leaves just confirmed_at
    // behind, which resetPasswordByEmail looks for.
    if (type == 0 || type == 3)
        call.db.run(QStringLiteral("UPDATE users SET email = ? WHERE id = ?"), {email, userId});
    tx.commit();
    return QJsonValue(true);
}

// An inviter is bound once: the code must exist, must not be the caller's own, and the account
// must not have an inviter already. The code itself is stored, and shareInfo counts invited users
// by it.
QJsonValue bindInviter(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QString code = call.required(QStringLiteral("inviter_code")).toUpper();
    auto inviter = call.db.one(QStringLiteral("SELECT id FROM users WHERE invite_code = ?"), {code});
    if (!inviter)
        throw ApiError{-404, QStringLiteral("invite code not found")};
    const QVariantMap user = userRow(call, userId);
    if (inviter->value(kId).toLongLong() == userId || !user.value(QStringLiteral("inviter_code")).toString().isEmpty())
        throw ApiError{-403, QStringLiteral("this invite code cannot be bound")};
    call.db.run(QStringLiteral("UPDATE users SET inviter_code = ? WHERE id = ?"), {code, userId});
    return QJsonValue(true);
}

QJsonValue info(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QVariantMap user = userRow(call, userId);
    return QJsonObject{
        {QStringLiteral("id"), userId},
        {QStringLiteral("username"), user.value(QStringLiteral("username")).toString()},
        {QStringLiteral("email"), user.value(QStringLiteral("email")).toString()},
        {QStringLiteral("inviteCode"), user.value(QStringLiteral("invite_code")).toString()},
        {QStringLiteral("inviterCode"), user.value(QStringLiteral("inviter_code")).toString()},
        {QStringLiteral("passwordSet"), !user.value(QStringLiteral("password")).toString().isEmpty()},
        {QStringLiteral("level"), PlanBook::level(call.db, userId)},
        {QStringLiteral("plans"), PlanBook::list(call.db, userId)},
    };
}

QJsonValue plans(ApiCall &call)
{
    return PlanBook::list(call.db, call.userId());
}

QJsonValue upgrade(ApiCall &call)
{
    return QJsonObject{{QStringLiteral("upgradeInfo"), PlanBook::upgradeOffers(call.db, call.userId())}};
}

// Lists the device used last first. "current" marks the one this session runs on, which
// deleteDevice refuses to remove.
QJsonValue devices(ApiCall &call)
{
    const qint64 userId = call.userId();
    QJsonArray list;
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM devices WHERE user_id = ? ORDER BY updated_at DESC, id"), {userId})) {
        list.append(QJsonObject{
            {kId, row.value(kId).toLongLong()},
            {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
            {QStringLiteral("platform"), row.value(QStringLiteral("platform")).toInt()},
            {QStringLiteral("current"), row.value(kId).toLongLong() == call.caller().deviceId},
            {QStringLiteral("updatedAt"), api::isoTime(row.value(QStringLiteral("updated_at")).toLongLong())},
        });
    }
    return list;
}

QJsonValue deleteDevice(ApiCall &call)
{
    const qint64 userId = call.userId();
    const qint64 device = call.integer(QStringLiteral("device_id"));
    // Proves that the device belongs to the caller; the deletes below go by device id alone and
    // rely on it.
    if (!call.db.one(QStringLiteral("SELECT id FROM devices WHERE id = ? AND user_id = ?"), {device, userId}))
        throw ApiError{-404, QStringLiteral("device not found")};
    if (device == call.caller().deviceId)
        throw ApiError{-403, QStringLiteral("the current device cannot be removed")};
    Transaction tx(call.db);
    // The tokens go with the device, which signs it out. Both deletes share a transaction so that
    // no token is left pointing at a missing device.
    call.db.run(QStringLiteral("DELETE FROM tokens WHERE device_id = ?"), {device});
    call.db.run(QStringLiteral("DELETE FROM devices WHERE id = ?"), {device});
    tx.commit();
    return QJsonValue(true);
}

// Turns a code into a coupon or plan days. The tests run in a fixed order, so a code that is both
// used and expired is reported as used.
QJsonValue redeem(ApiCall &call)
{
    const qint64 userId = call.userId();
    const QString code = call.required(QStringLiteral("redeem_code")).toUpper();
    auto row = call.db.one(QStringLiteral("SELECT * FROM redeem_codes WHERE code = ?"), {code});
    if (!row)
        throw ApiError{-404, QStringLiteral("兌換碼不存在")};
    if (!row->value(QStringLiteral("used_by")).isNull())
        throw ApiError{-409, QStringLiteral("兌換碼已被使用")};
    const QVariant expires = row->value(QStringLiteral("expires_at"));
    // No expiry date means the code does not run out; a code is still good in the very second it
    // expires.
    if (!expires.isNull() && expires.toLongLong() < api::now())
        throw ApiError{-410, QStringLiteral("兌換碼已過期")};
    // Codes are grouped in batches, and an account that used one code of a batch cannot use a
    // second one from it.
    if (call.db.one(QStringLiteral("SELECT code FROM redeem_codes WHERE batch = ? AND used_by = ?"),
                    {row->value(QStringLiteral("batch")), userId}))
        throw ApiError{-403, QStringLiteral("每個帳號只能兌換一次此活動的兌換碼")};

    // Using up the code and handing out what it is worth go together; otherwise a failure in
    // between could cost the user the code for nothing.
    Transaction tx(call.db);
    call.db.run(QStringLiteral("UPDATE redeem_codes SET used_by = ?, used_at = ? WHERE code = ?"), {userId, api::now(), code});
    QJsonObject answer;
    const QString message = row->value(QStringLiteral("message")).toString();
    if (row->value(QStringLiteral("kind")).toString() == QLatin1String("coupon")) {
        // The coupon's terms are copied from the code's row. It expires 30 * 86400 = 2592000
        // seconds after redeeming, whatever the code's own expiry was.
        call.db.run(QStringLiteral("INSERT INTO coupons(user_id, type, discount, title, amount, state, updated_at, expires_at)"
                                   " VALUES(?, ?, ?, ?, ?, 0, ?, ?)"),
                    {userId, row->value(QStringLiteral("coupon_type")), row->value(QStringLiteral("coupon_discount")),
                     row->value(QStringLiteral("coupon_title")), row->value(QStringLiteral("coupon_amount")), api::now(),
                     api::now() + 30 * 86400});
        answer.insert(QStringLiteral("uri"), QStringLiteral("/personal/coupons"));
    } else {
        const int type = row->value(QStringLiteral("plan_type")).toInt();
        // The code gives the plan type and the days; quota and device limit come from the plan of
        // that type with the shortest validity. If the type has no plan, 50 and 3 are used.
        auto offer = call.db.one(QStringLiteral("SELECT data_quota, max_devices FROM plans WHERE type = ? ORDER BY validity LIMIT 1"), {type});
        PlanBook::grant(call.db, userId, type, row->value(QStringLiteral("days")).toInt(),
                        offer ? offer->value(QStringLiteral("data_quota")).toLongLong() : 50,
                        offer ? offer->value(QStringLiteral("max_devices")).toInt() : 3);
        answer.insert(QStringLiteral("uri"), QStringLiteral("/personal/plans"));
    }
    if (!message.isEmpty())
        answer.insert(QStringLiteral("success_msg"), message);
    tx.commit();
    return answer;
}

QJsonValue logout(ApiCall &call)
{
    // Called for its session check; the result is not needed.
    call.userId();
    // Removes this session's token alone, so the account's other devices stay signed in.
    call.db.run(QStringLiteral("DELETE FROM tokens WHERE token = ?"), {call.caller().token});
    return QJsonValue(true);
}

} // namespace

// The open methods run before a session exists and do their own checks, such as requireKnownDevice
// or a confirmed code. A handler is picked by version, module and name together, so the v2 entries
// must keep their version.
QList<ApiMethod> userMethods()
{
    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");
    const QString m = QStringLiteral("users");
    return {
        {v1, m, QStringLiteral("udid"), Access::Open, udid},
        {v1, m, QStringLiteral("register"), Access::Open, registerUser},
        {v1, m, QStringLiteral("login"), Access::Open, login},
        {v1, m, QStringLiteral("login_by_trade_no"), Access::Open, loginByTradeNo},
        {v1, m, QStringLiteral("reset_password_by_email"), Access::Open, resetPasswordByEmail},
        {v1, m, QStringLiteral("reset_password_by_trade_no"), Access::Open, resetPasswordByTradeNo},
        {v1, m, QStringLiteral("change_password"), Access::Session, changePassword},
        // Types 0 and 3 need the session, types 1 and 2 do not: checked inside.
        {v1, m, QStringLiteral("send_code"), Access::Optional, sendCode},
        {v1, m, QStringLiteral("confirm_code"), Access::Optional, confirmCode},
        {v1, m, QStringLiteral("bind_inviter"), Access::Session, bindInviter},
        {v1, m, QStringLiteral("info"), Access::Session, info},
        {v2, m, QStringLiteral("plans"), Access::Session, plans},
        {v2, m, QStringLiteral("upgrade"), Access::Session, upgrade},
        {v1, m, QStringLiteral("devices"), Access::Session, devices},
        {v1, m, QStringLiteral("delete_device"), Access::Session, deleteDevice},
        {v2, m, QStringLiteral("redeem_code"), Access::Session, redeem},
        {v1, m, QStringLiteral("logout"), Access::Session, logout},
    };
}
