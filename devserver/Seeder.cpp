/*
 * Turns a folder of JSON seed files into database rows, all within one transaction. The seed
 * function reads the files one after another and hands their arrays to a helper per kind of data,
 * which walks the entries and inserts them, nested ones after their parent. One clock value is
 * taken at the start and passed along, so relative times in different files agree with each other.
 * An unreadable file, broken JSON or a malformed time throws, and the commit at the end is then
 * not reached.
 */
#include "Seeder.h"

#include "ApiCall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <stdexcept>

namespace {

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// Both failures carry the path in their message, and a parse error also carries the offset in the
// file. The kind of top-level value is not checked here: a caller that asks for an array and finds
// an object gets an empty array and inserts no rows.
QJsonDocument readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("seed file %1: %2").arg(path, file.errorString()).toStdString());
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(QStringLiteral("seed file %1: %2 at offset %3").arg(path, error.errorString()).arg(error.offset).toStdString());
    return doc;
}

// Separates "no time" from "now": a missing or null value gives a null QVariant, while "0" gives
// the present second. A time must be a JSON string, since a bare number turns into an empty text,
// which relativeTime rejects with an exception.
QVariant timeOrNull(const QJsonValue &value, qint64 now)
{
    if (value.isNull() || value.isUndefined())
        return QVariant();
    return Seeder::relativeTime(value.toString(), now);
}

void seedUsers(Database &db, const QJsonArray &users, qint64 now)
{
    for (const QJsonValue &value : users) {
        const QJsonObject u = value.toObject();
        const qint64 userId = u.value(QStringLiteral("id")).toInteger();
        const QString password = u.value(QStringLiteral("password")).toString();
        // An account without a password keeps an empty string rather than the hash of one. The
        // creation time is set 90 days back for every seeded user, so it lies before most relative
        // times a seed is likely to use.
        db.run(QStringLiteral("INSERT INTO users(id, username, password, email, invite_code, inviter_code, white, rewards, created_at)"
                              " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {userId, u.value(QStringLiteral("username")).toString(), password.isEmpty() ? QString() : api::hashPassword(password),
                u.value(QStringLiteral("email")).toString(), u.value(QStringLiteral("inviteCode")).toString(),
                u.value(QStringLiteral("inviterCode")).toString(), u.value(QStringLiteral("white")).toBool(),
                u.value(QStringLiteral("rewards")).toInt(), now - 90 * 86400});
        for (const QJsonValue &p : u.value(QStringLiteral("plans")).toArray()) {
            const QJsonObject plan = p.toObject();
            // A plan without an end is stored with a null, which PlanBook::settle passes over, so
            // it stays in force until something replaces it.
            const QVariant expires = timeOrNull(plan.value(QStringLiteral("expiresAt")), now);
            // Quotas are given in GiB and may be fractions: 0.5 becomes 536870912 bytes. They are
            // read as doubles for that reason and cut to whole bytes after the multiplication. A
            // plan without a duration gets -1, one without a device limit gets 3, and a missing
            // state reads as 0, which means in force.
            db.run(QStringLiteral("INSERT INTO user_plans(user_id, type, duration, data_quota, data_used, max_devices, data_next_reset_at,"
                                  " expires_at, state) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {userId, plan.value(QStringLiteral("type")).toInt(), plan.value(QStringLiteral("duration")).toInteger(-1),
                    qint64(plan.value(QStringLiteral("dataQuotaGb")).toDouble() * kGiB),
                    qint64(plan.value(QStringLiteral("dataUsedGb")).toDouble() * kGiB), plan.value(QStringLiteral("maxDevices")).toInt(3),
                    timeOrNull(plan.value(QStringLiteral("dataNextResetAt")), now), expires, plan.value(QStringLiteral("state")).toInt()});
        }
        for (const QJsonValue &d : u.value(QStringLiteral("devices")).toArray()) {
            const QJsonObject device = d.toObject();
            const QString udid = device.value(QStringLiteral("udid")).toString();
            // Users may list the same device, so a row that clashes with an existing one is
            // skipped instead of stopping the seed. Without a fingerprint in the file one is built
            // from the udid, for example "seed-abc" for "abc", which keeps devices apart.
            db.run(QStringLiteral("INSERT OR IGNORE INTO udids(fingerprint, udid, created_at) VALUES(?, ?, ?)"),
                   {device.value(QStringLiteral("fingerprint")).toString(QStringLiteral("seed-") + udid), udid, now});
            // Unlike the row above, this one ties the device to the user, and a clash here is not
            // ignored. A device without an update time counts as updated now.
            db.run(QStringLiteral("INSERT INTO devices(user_id, udid, name, platform, updated_at) VALUES(?, ?, ?, ?, ?)"),
                   {userId, udid, device.value(QStringLiteral("name")).toString(), device.value(QStringLiteral("platform")).toInt(),
                    Seeder::relativeTime(device.value(QStringLiteral("updatedAt")).toString(QStringLiteral("0")), now)});
        }
        for (const QJsonValue &o : u.value(QStringLiteral("orders")).toArray()) {
            const QJsonObject order = o.toObject();
            // The order type is fixed at 0. The creation time has no default: a missing one reads
            // as an empty text and makes relativeTime throw.
            db.run(QStringLiteral("INSERT INTO orders(user_id, out_trade_no, type, plan_id, plan_type, payment_channel, name, amount, state,"
                                  " created_at) VALUES(?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
                   {userId, order.value(QStringLiteral("outTradeNo")).toString(), order.value(QStringLiteral("planId")).toInteger(),
                    order.value(QStringLiteral("planType")).toInt(), order.value(QStringLiteral("paymentChannel")).toString(),
                    order.value(QStringLiteral("name")).toString(), order.value(QStringLiteral("amount")).toInteger(),
                    order.value(QStringLiteral("state")).toInt(), Seeder::relativeTime(order.value(QStringLiteral("createdAt")).toString(), now)});
        }
        for (const QJsonValue &c : u.value(QStringLiteral("coupons")).toArray()) {
            const QJsonObject coupon = c.toObject();
            // The id comes from the file rather than from the database, so it must not repeat
            // across users. The update time falls back to now, but the end is required, and a
            // coupon without one stops the seed.
            db.run(QStringLiteral("INSERT INTO coupons(id, user_id, type, discount, title, amount, state, updated_at, expires_at)"
                                  " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {coupon.value(QStringLiteral("id")).toInteger(), userId, coupon.value(QStringLiteral("type")).toInt(),
                    coupon.value(QStringLiteral("discount")).toString(), coupon.value(QStringLiteral("title")).toString(),
                    coupon.value(QStringLiteral("amount")).toInteger(), coupon.value(QStringLiteral("state")).toInt(),
                    Seeder::relativeTime(coupon.value(QStringLiteral("updatedAt")).toString(QStringLiteral("0")), now),
                    Seeder::relativeTime(coupon.value(QStringLiteral("expiresAt")).toString(), now)});
        }
        for (const QJsonValue &t : u.value(QStringLiteral("tickets")).toArray()) {
            const QJsonObject ticket = t.toObject();
            const qint64 created = Seeder::relativeTime(ticket.value(QStringLiteral("createdAt")).toString(), now);
            // The insert returns the id of the new ticket, which the responses below need as their
            // link. A ticket therefore has to be written before its responses. Its creation time
            // also serves as the update time, even when responses carry later times.
            const qint64 ticketId = db.run(
                QStringLiteral("INSERT INTO tickets(user_id, type, title, content, state, created_at, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                {userId, ticket.value(QStringLiteral("type")).toInt(), ticket.value(QStringLiteral("title")).toString(),
                 ticket.value(QStringLiteral("content")).toString(), ticket.value(QStringLiteral("state")).toInt(), created, created});
            for (const QJsonValue &r : ticket.value(QStringLiteral("responses")).toArray()) {
                const QJsonObject resp = r.toObject();
                db.run(QStringLiteral("INSERT INTO ticket_resps(ticket_id, type, content, created_at) VALUES(?, ?, ?, ?)"),
                       {ticketId, resp.value(QStringLiteral("type")).toInt(), resp.value(QStringLiteral("content")).toString(),
                        Seeder::relativeTime(resp.value(QStringLiteral("createdAt")).toString(), now)});
            }
        }
    }
}

void seedNodes(Database &db, const QJsonArray &groups)
{
    // Positions follow the order in the file. The node counter is not reset between groups: with
    // three nodes in the first group and two in the second, the latter get positions 3 and 4.
    int groupPosition = 0;
    int nodePosition = 0;
    for (const QJsonValue &g : groups) {
        const QJsonObject group = g.toObject();
        // The group's id is the one the database returns, while the nodes below bring their own
        // ids from the file.
        const qint64 groupId = db.run(QStringLiteral("INSERT INTO node_groups(name, position) VALUES(?, ?)"),
                                      {group.value(QStringLiteral("name")).toString(), groupPosition++});
        for (const QJsonValue &n : group.value(QStringLiteral("items")).toArray()) {
            const QJsonObject node = n.toObject();
            const QJsonObject server = node.value(QStringLiteral("server")).toObject();
            // The connection details sit in a nested "server" object; if it is missing, they read
            // as empty, zero or false, apart from allowPing. The latency endpoint and allowPing
            // are on unless the file turns them off, and a node without a load gets 50.
            db.run(QStringLiteral("INSERT INTO nodes(id, group_id, node_id, type, name, region, features, icon, is_new, plan_type, ping,"
                                  " method, password, duration, udp, allow_ping, offline, load, position)"
                                  " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {node.value(QStringLiteral("id")).toInteger(), groupId, node.value(QStringLiteral("nodeId")).toInteger(),
                    node.value(QStringLiteral("type")).toInt(), node.value(QStringLiteral("name")).toString(),
                    node.value(QStringLiteral("region")).toString(), node.value(QStringLiteral("features")).toString(),
                    node.value(QStringLiteral("icon")).toString(), node.value(QStringLiteral("new")).toInt(),
                    node.value(QStringLiteral("planType")).toInt(), node.value(QStringLiteral("latencyEndpoint")).toBool(true),
                    server.value(QStringLiteral("method")).toString(), server.value(QStringLiteral("password")).toString(),
                    server.value(QStringLiteral("duration")).toInteger(), server.value(QStringLiteral("udp")).toBool(),
                    server.value(QStringLiteral("allowPing")).toBool(true), node.value(QStringLiteral("offline")).toBool(),
                    node.value(QStringLiteral("load")).toInt(50), nodePosition++});
        }
    }
}

void seedPlans(Database &db, const QJsonArray &plans)
{
    int position = 0;
    for (const QJsonValue &p : plans) {
        const QJsonObject plan = p.toObject();
        // The quota is stored as written, without the scaling to bytes that user plans get above.
        // PlanBook::applyUpgrade multiplies it by the size of a GiB when it copies it to a user,
        // so scaling it here as well would count it twice.
        db.run(QStringLiteral("INSERT INTO plans(id, type, name, data_quota, max_devices, validity, price, list_price, label, recommended,"
                              " position) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {plan.value(QStringLiteral("id")).toInteger(), plan.value(QStringLiteral("type")).toInt(),
                plan.value(QStringLiteral("name")).toString(), plan.value(QStringLiteral("dataQuota")).toInteger(),
                plan.value(QStringLiteral("maxDevices")).toInt(), plan.value(QStringLiteral("validity")).toInt(),
                plan.value(QStringLiteral("price")).toInteger(), plan.value(QStringLiteral("listPrice")).toInteger(),
                plan.value(QStringLiteral("label")).toString(), plan.value(QStringLiteral("recommended")).toBool(), position++});
    }
}

void seedRedeemCodes(Database &db, const QJsonArray &codes, qint64 now)
{
    for (const QJsonValue &c : codes) {
        const QJsonObject code = c.toObject();
        // Codes are stored in upper case however the file spells them, so a lookup has to use
        // upper case too. A missing end is stored as null.
        db.run(QStringLiteral("INSERT INTO redeem_codes(code, batch, kind, plan_type, days, coupon_type, coupon_discount, coupon_title,"
                              " coupon_amount, message, expires_at, used_by, used_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {code.value(QStringLiteral("code")).toString().toUpper(), code.value(QStringLiteral("batch")).toString(),
                code.value(QStringLiteral("kind")).toString(), code.value(QStringLiteral("planType")).toInt(),
                code.value(QStringLiteral("days")).toInt(), code.value(QStringLiteral("couponType")).toInt(),
                code.value(QStringLiteral("couponDiscount")).toString(), code.value(QStringLiteral("couponTitle")).toString(),
                code.value(QStringLiteral("couponAmount")).toInteger(), code.value(QStringLiteral("message")).toString(),
                timeOrNull(code.value(QStringLiteral("expiresAt")), now),
                code.contains(QStringLiteral("usedBy")) ? QVariant(code.value(QStringLiteral("usedBy")).toInteger()) : QVariant(),
                code.contains(QStringLiteral("usedBy")) ? QVariant(now - 86400) : QVariant()});
    }
}

} // namespace

namespace Seeder {

// Accepts an optional sign, digits and at most one unit letter; no unit means seconds. "+90m" adds
// 90 * 60 = 5400 seconds and "-2h" takes away 7200. Spaces around the text are dropped, but spaces
// inside it, an upper-case unit or an empty text throw.
qint64 relativeTime(const QString &text, qint64 now)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?\\d+)([smhd]?)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        throw std::runtime_error(QStringLiteral("bad relative time: \"%1\"").arg(text).toStdString());
    const qint64 amount = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    const qint64 scale = unit == QLatin1String("d") ? 86400 : unit == QLatin1String("h") ? 3600 : unit == QLatin1String("m") ? 60 : 1;
    return now + amount * scale;
}

void seed(Database &db, const QString &seedDir)
{
    const QDir dir(seedDir);
    const qint64 now = api::now();
    // Opened before the first insert, so the rows of all the files belong to one commit.
    Transaction tx(db);
    seedPlans(db, readJson(dir.filePath(QStringLiteral("plans.json"))).array());
    seedNodes(db, readJson(dir.filePath(QStringLiteral("nodes.json"))).array());
    seedUsers(db, readJson(dir.filePath(QStringLiteral("users.json"))).array(), now);
    seedRedeemCodes(db, readJson(dir.filePath(QStringLiteral("redeem_codes.json"))).array(), now);
    const QJsonObject content = readJson(dir.filePath(QStringLiteral("content.json"))).object();
    // Each top-level key of content.json becomes a row of its own, with the key as its kind and
    // the value as compact JSON. The two document constructors are needed because a QJsonDocument
    // holds either an array or an object.
    for (auto it = content.begin(); it != content.end(); ++it) {
        const QJsonDocument doc = it.value().isArray() ? QJsonDocument(it.value().toArray()) : QJsonDocument(it.value().toObject());
        db.run(QStringLiteral("INSERT INTO content(kind, json) VALUES(?, ?)"), {it.key(), QString::fromUtf8(doc.toJson(QJsonDocument::Compact))});
    }
    const QJsonDocument dns = readJson(dir.filePath(QStringLiteral("dns.json")));
    // The DNS file is stored whole under the fixed kind "dns", so content.json should not use that
    // key as well.
    db.run(QStringLiteral("INSERT INTO content(kind, json) VALUES('dns', ?)"), {QString::fromUtf8(dns.toJson(QJsonDocument::Compact))});
    // Written last and in the same transaction, so the mark is committed together with the data it
    // vouches for. Its value is the same clock reading the relative times were counted from.
    db.run(QStringLiteral("INSERT INTO meta(key, value) VALUES('seeded', ?)"), {QString::number(now)});
    tx.commit();
}

} // namespace Seeder
