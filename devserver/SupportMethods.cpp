// The "tickets", "share" and "system" modules: support, invitations and the
// backend's configuration and content.
#include "ApiCall.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// ticketCreate compares with >=, so the third open ticket is accepted and the fourth refused.
constexpr int kMaxOpenTickets = 3;
const QString kId = QStringLiteral("id");

QJsonObject ticketJson(const QVariantMap &row)
{
    return QJsonObject{
        {QStringLiteral("ticketId"), row.value(kId).toLongLong()},
        {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
        {QStringLiteral("title"), row.value(QStringLiteral("title")).toString()},
        {QStringLiteral("content"), row.value(QStringLiteral("content")).toString()},
        {QStringLiteral("state"), row.value(QStringLiteral("state")).toInt()},
        {QStringLiteral("createdAt"), api::plainTime(row.value(QStringLiteral("created_at")).toLongLong())},
        {QStringLiteral("updatedAt"), api::plainTime(row.value(QStringLiteral("updated_at")).toLongLong())},
    };
}

// Does not check who owns the ticket, so callers go through ownTicket first. A ticket without
// replies gives an empty array.
QJsonArray responses(Database &db, qint64 ticketId)
{
    QJsonArray list;
    for (const QVariantMap &row : db.all(QStringLiteral("SELECT * FROM ticket_resps WHERE ticket_id = ? ORDER BY id"), {ticketId})) {
        list.append(QJsonObject{
            {kId, row.value(kId).toLongLong()},
            {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
            {QStringLiteral("content"), row.value(QStringLiteral("content")).toString()},
            {QStringLiteral("createdAt"), api::plainTime(row.value(QStringLiteral("created_at")).toLongLong())},
        });
    }
    return list;
}

// Loads the ticket named by the ticket_id parameter. The owner is part of the query, so another
// user's ticket gives the same -404 as one that does not exist. Detail, reply and close start with
// this call and then work by ticket id alone.
QVariantMap ownTicket(ApiCall &call)
{
    auto row = call.db.one(QStringLiteral("SELECT * FROM tickets WHERE id = ? AND user_id = ?"),
                           {call.integer(QStringLiteral("ticket_id")), call.userId()});
    if (!row)
        throw ApiError{-404, QStringLiteral("ticket not found")};
    return *row;
}

// The ticket changed last comes first; equal times fall back to the higher id, which keeps the
// order stable.
QJsonValue ticketList(ApiCall &call)
{
    QJsonArray list;
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM tickets WHERE user_id = ? ORDER BY updated_at DESC, id DESC"),
                                              {call.userId()}))
        list.append(ticketJson(row));
    return list;
}

QJsonValue ticketDetail(ApiCall &call)
{
    const QVariantMap row = ownTicket(call);
    return QJsonObject{{QStringLiteral("ticket"), ticketJson(row)},
                       {QStringLiteral("ticket_resps"), responses(call.db, row.value(kId).toLongLong())}};
}

// Checks the input before it counts open tickets, so a bad type or a missing text is reported
// first even to a user at the limit.
QJsonValue ticketCreate(ApiCall &call)
{
    const qint64 userId = call.userId();
    const qint64 type = call.integer(QStringLiteral("type"));
    if (type < 0 || type > 3)
        throw ApiError{-400, QStringLiteral("unknown ticket type")};
    const QString title = call.required(QStringLiteral("title"));
    const QString content = call.required(QStringLiteral("content"));
    // State 0 is what counts as open. With three such tickets the test reads 3 >= 3 and refuses;
    // closing one drops the count to 2 and lets the next through.
    if (call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM tickets WHERE user_id = ? AND state = 0"), {userId}).toInt() >= kMaxOpenTickets)
        throw ApiError{-401, QStringLiteral("too many open tickets")};
    call.db.run(QStringLiteral("INSERT INTO tickets(user_id, type, title, content, state, created_at, updated_at) VALUES(?, ?, ?, ?, 0, ?, ?)"),
                {userId, type, title, content, api::now(), api::now()});
    return QJsonValue(true);
}

// Adds a reply of type 0 and puts the ticket back into state 0 even if ticketClose had set it to
// 2, so a reply reopens a closed ticket.
QJsonValue ticketReply(ApiCall &call)
{
    const QVariantMap row = ownTicket(call);
    const QString content = call.required(QStringLiteral("content"));
    const qint64 id = row.value(kId).toLongLong();
    // The reply and the ticket's new state and time belong together: a reply stored alone would
    // leave the ticket closed and low in ticketList.
    Transaction tx(call.db);
    call.db.run(QStringLiteral("INSERT INTO ticket_resps(ticket_id, type, content, created_at) VALUES(?, 0, ?, ?)"), {id, content, api::now()});
    call.db.run(QStringLiteral("UPDATE tickets SET state = 0, updated_at = ? WHERE id = ?"), {api::now(), id});
    tx.commit();
    return responses(call.db, id);
}

// State 2 takes the ticket out of the count in ticketCreate; the row and its replies stay
// readable. Closing twice just refreshes updated_at.
QJsonValue ticketClose(ApiCall &call)
{
    const QVariantMap row = ownTicket(call);
    call.db.run(QStringLiteral("UPDATE tickets SET state = 2, updated_at = ? WHERE id = ?"), {api::now(), row.value(kId)});
    return QJsonValue(true);
}

// Starts from the stored "share" content and lays the caller's values over it, replacing stored
// keys of the same name. Without a user row the code is empty and the rewards are 0.
QJsonValue shareInfo(ApiCall &call)
{
    const qint64 userId = call.userId();
    auto user = call.db.one(QStringLiteral("SELECT invite_code, rewards FROM users WHERE id = ?"), {userId});
    const QString code = user ? user->value(QStringLiteral("invite_code")).toString() : QString();
    QJsonObject share = api::contentOf(call.db, QStringLiteral("share")).toObject();
    const QString url = call.settings.publicUrl + QStringLiteral("/download?invite=") + code;
    share.insert(QStringLiteral("url"), url);
    // With code AB12CD, "Use {code}: {url}" becomes "Use AB12CD: " followed by the download
    // address, which carries the code too. A missing message stays an empty string.
    share.insert(QStringLiteral("message"), share.value(QStringLiteral("message")).toString().replace(QStringLiteral("{code}"), code).replace(QStringLiteral("{url}"), url));
    // The second condition keeps an empty code from counting the users whose inviter_code is
    // empty.
    share.insert(QStringLiteral("inviteUsers"), call.db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE inviter_code = ? AND inviter_code != ''"), {code}).toInt());
    share.insert(QStringLiteral("rewards"), user ? user->value(QStringLiteral("rewards")).toInt() : 0);
    return share;
}

// Seed texts may name this server's own address as "{public}".
QJsonObject withPublicUrl(ApiCall &call, QJsonObject object)
{
    // Looks at top-level strings; text inside nested objects or arrays keeps its "{public}".
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isString())
            *it = it->toString().replace(QStringLiteral("{public}"), call.settings.publicUrl);
    }
    return object;
}

// The values inserted from the server's settings win over stored keys of the same name.
QJsonValue config(ApiCall &call)
{
    QJsonObject config = withPublicUrl(call, api::contentOf(call.db, QStringLiteral("config")).toObject());
    const QStringList &tests = call.settings.netTestUrls;
    config.insert(QStringLiteral("apis"), call.settings.apis.join(QLatin1Char(' ')));
    config.insert(QStringLiteral("secure_urls"), call.settings.secureUrls.join(QLatin1Char(' ')));
    // value() gives an empty string past the end of the list, so fewer than three test addresses
    // do no harm.
    config.insert(QStringLiteral("ncPingUrl"), tests.value(0));
    config.insert(QStringLiteral("ncDownloadUrl1"), tests.value(1));
    config.insert(QStringLiteral("ncDownloadUrl2"), tests.value(2));
    bool white = false;
    // The method also answers callers without a session; they get false without a query.
    if (call.caller().valid())
        white = call.db.scalar(QStringLiteral("SELECT white FROM users WHERE id = ?"), {call.caller().userId}).toBool();
    config.insert(QStringLiteral("whiteUser"), white);
    return config;
}

// Content lists whose pictures live on this server.
QJsonArray withPictures(ApiCall &call, const QString &kind)
{
    QJsonArray list;
    for (const QJsonValue &value : api::contentOf(call.db, kind).toArray()) {
        QJsonObject item = value.toObject();
        const QString picture = item.value(QStringLiteral("imageUri")).toString();
        // A bare name such as "a.png" becomes the public address plus "/static/a.png". Full
        // addresses and missing pictures pass through unchanged.
        if (!picture.isEmpty() && !picture.contains(QLatin1String("://")))
            item.insert(QStringLiteral("imageUri"), call.settings.publicUrl + QStringLiteral("/static/") + picture);
        list.append(item);
    }
    return list;
}

// Addresses of this server's own files are given relative to it.
QString absoluteUri(ApiCall &call, QString uri)
{
    if (!uri.contains(QLatin1String("://")))
        uri = call.settings.publicUrl + QLatin1Char('/') + uri;
    return uri;
}

// Answers null when there is nothing to offer. A "version_offer" object is returned without
// looking at version_code; otherwise the highest listed code above the client's is chosen.
QJsonValue checkVersion(ApiCall &call)
{
    // A release set through the development helper wins over the seeded list.
    const QJsonValue steered = api::contentOf(call.db, QStringLiteral("version_offer"));
    if (steered.isObject()) {
        QJsonObject offer = steered.toObject();
        // "none" hides updates even when the list holds a newer release.
        if (offer.value(QStringLiteral("none")).toBool())
            return QJsonValue(QJsonValue::Null);
        offer.insert(QStringLiteral("uri"), absoluteUri(call, offer.value(QStringLiteral("uri")).toString()));
        return offer;
    }
    const qint64 current = call.integer(QStringLiteral("version_code"));
    QJsonObject best;
    for (const QJsonValue &value : api::contentOf(call.db, QStringLiteral("versions")).toArray()) {
        const QJsonObject version = value.toObject();
        // An empty best reads as code 0. For a client at 12 and the codes 10, 14, 13: 10 fails the
        // first test, 14 is taken, 13 then fails against 14. The order of the list does not
        // matter.
        if (version.value(QStringLiteral("code")).toInteger() > current
            && version.value(QStringLiteral("code")).toInteger() > best.value(QStringLiteral("code")).toInteger())
            best = version;
    }
    if (best.isEmpty())
        return QJsonValue(QJsonValue::Null);
    const QString uri = absoluteUri(call, best.value(QStringLiteral("uri")).toString());
    // A release without a type counts as type 1; a missing level or force becomes 0 or false.
    return QJsonObject{
        {QStringLiteral("name"), best.value(QStringLiteral("name"))},
        {QStringLiteral("notes"), best.value(QStringLiteral("notes"))},
        {QStringLiteral("type"), best.value(QStringLiteral("type")).toInt(1)},
        {QStringLiteral("level"), best.value(QStringLiteral("level")).toInt()},
        {QStringLiteral("force"), best.value(QStringLiteral("force")).toBool()},
        {QStringLiteral("uri"), uri},
    };
}

QJsonValue versions(ApiCall &call)
{
    QJsonArray list;
    for (const QJsonValue &value : api::contentOf(call.db, QStringLiteral("versions")).toArray()) {
        const QJsonObject version = value.toObject();
        list.append(QJsonObject{{QStringLiteral("name"), version.value(QStringLiteral("name"))},
                                {QStringLiteral("notes"), version.value(QStringLiteral("notes"))},
                                {QStringLiteral("createdAt"), version.value(QStringLiteral("createdAt"))}});
    }
    return list;
}

// The lambda keeps its own copy of kind, because it is called after this function has returned.
ApiHandler content(const QString &kind)
{
    return [kind](ApiCall &call) { return api::contentOf(call.db, kind); };
}


} // namespace

// The ticket and share handlers work on the caller's own rows and need a session. The system ones
// are optional, so a client can fetch configuration and updates before it signs in.
QList<ApiMethod> supportMethods()
{
    const QString v1 = QStringLiteral("v1");
    const QString t = QStringLiteral("tickets");
    const QString s = QStringLiteral("system");
    return {
        {v1, t, QStringLiteral("tickets_list"), Access::Session, ticketList},
        {v1, t, QStringLiteral("tickets_detail"), Access::Session, ticketDetail},
        {v1, t, QStringLiteral("create"), Access::Session, ticketCreate},
        {v1, t, QStringLiteral("reply"), Access::Session, ticketReply},
        {v1, t, QStringLiteral("close"), Access::Session, ticketClose},
        {v1, QStringLiteral("share"), QStringLiteral("info"), Access::Session, shareInfo},
        {v1, s, QStringLiteral("config"), Access::Optional, config},
        {v1, s, QStringLiteral("support"), Access::Optional,
         [](ApiCall &call) -> QJsonValue { return withPublicUrl(call, api::contentOf(call.db, QStringLiteral("support")).toObject()); }},
        {v1, s, QStringLiteral("ads"), Access::Optional, [](ApiCall &call) -> QJsonValue { return withPictures(call, QStringLiteral("ads")); }},
        {v1, s, QStringLiteral("websites"), Access::Optional, [](ApiCall &call) -> QJsonValue { return withPictures(call, QStringLiteral("websites")); }},
        {v1, s, QStringLiteral("helps"), Access::Optional, content(QStringLiteral("helps"))},
        {v1, s, QStringLiteral("versions"), Access::Optional, versions},
        {v1, s, QStringLiteral("check_version"), Access::Optional, checkVersion},
        {v1, s, QStringLiteral("payment_channels"), Access::Optional, content(QStringLiteral("payment_channels"))},
    };
}
