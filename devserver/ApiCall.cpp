/*
 * Reads and checks the parameters of an API call and supplies what its handlers share: time texts,
 * random codes, password hashes, tokens, device rows and stored JSON. Bad input is reported by
 * throwing ApiError, with -400 for a parameter and -401 for a caller without a valid session.
 * Times are handled as seconds since the epoch and written out in UTC. Salts and tokens both come
 * from randomHex, and database access goes through the call's own connection or the one passed in.
 */
#include "ApiCall.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>

// A value of blanks alone counts as missing; otherwise the trimmed text is returned.
QString ApiCall::required(const QString &name) const
{
    const QString value = m_params.value(name).trimmed();
    if (value.isEmpty())
        throw ApiError{-400, QStringLiteral("missing parameter: ") + name};
    return value;
}

// The fallback covers a missing or blank value only. Text such as "12x", or a number beyond 64
// bits, throws instead of being quietly replaced.
qint64 ApiCall::integer(const QString &name, qint64 fallback) const
{
    const QString value = m_params.value(name).trimmed();
    if (value.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        throw ApiError{-400, QStringLiteral("not an integer: ") + name};
    return number;
}

// Accepts "true" in any case and "1"; anything else, also a missing parameter, is false.
bool ApiCall::flag(const QString &name) const
{
    const QString value = m_params.value(name).trimmed().toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

qint64 ApiCall::userId() const
{
    if (!m_caller.valid())
        throw ApiError{-401, QStringLiteral("session expired")};
    return m_caller.userId;
}

namespace api {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// 0 gives "1970-01-01T00:00:00Z".
QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(Qt::ISODate);
}

QString plainTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString randomDigits(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return text;
}

QString randomCode(int count)
{
    // Leaves out I, O, 0 and 1, which are easily mistaken for one another.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString text;
    // sizeof also counts the closing null character, hence the minus 1: the index runs from 0 to
    // 31.
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return text;
}

QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // Fills whole 32-bit words, so bytes must be a multiple of 4, or the last ones stay
    // uninitialised. 16 bytes are 4 words and give 32 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

static QString digest(const QString &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((salt + QLatin1Char(':') + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hashPassword(const QString &password)
{
    // A fresh salt makes equal passwords give different results. The form is "sha256$salt$digest";
    // salt and digest are hex and so contain no "$", which checkPassword needs to split it into
    // three parts.
    const QString salt = randomHex(8);
    return QStringLiteral("sha256$") + salt + QLatin1Char('$') + digest(salt, password);
}

bool checkPassword(const QString &stored, const QString &password)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // An empty password never matches, and a stored text of another shape gives false.
    return parts.size() == 3 && !password.isEmpty() && digest(parts[1], password) == parts[2];
}

QString issueToken(ApiCall &call, qint64 userId, qint64 deviceId)
{
    const QString token = randomHex(16);
    call.db.run(QStringLiteral("INSERT INTO tokens(token, user_id, device_id, expires_at) VALUES(?, ?, ?, ?)"),
                {token, userId, deviceId, now() + call.settings.tokenLifetimeSeconds});
    return token;
}

// Numbers stored in the devices table; an unknown or missing system is 0.
static int platformOf(const QString &os)
{
    const QString name = os.toLower();
    if (name == QLatin1String("android"))
        return 1;
    if (name == QLatin1String("ios"))
        return 2;
    if (name == QLatin1String("windows"))
        return 3;
    if (name == QLatin1String("macos"))
        return 4;
    return 0;
}

// Finds the device by user and udid together, so the same udid under another user gets its own
// row. A known device has its name, platform and time refreshed and keeps its id.
qint64 touchDevice(ApiCall &call, qint64 userId)
{
    const QString udid = call.text(QStringLiteral("udid"));
    // Trimming removes the joining blank when just one of the two parts is given.
    QString name = (call.text(QStringLiteral("manufacturer")) + QLatin1Char(' ') + call.text(QStringLiteral("model"))).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Desktop");
    const int platform = platformOf(call.text(QStringLiteral("os")));
    if (auto row = call.db.one(QStringLiteral("SELECT id FROM devices WHERE user_id = ? AND udid = ?"), {userId, udid})) {
        const qint64 id = row->value(QStringLiteral("id")).toLongLong();
        call.db.run(QStringLiteral("UPDATE devices SET name = ?, platform = ?, updated_at = ? WHERE id = ?"),
                    {name, platform, now(), id});
        return id;
    }
    return call.db.run(QStringLiteral("INSERT INTO devices(user_id, udid, name, platform, updated_at) VALUES(?, ?, ?, ?, ?)"),
                       {userId, udid, name, platform, now()});
}

// A null value stands both for an unknown kind and for stored text that is not a JSON array or
// object.
QJsonValue contentOf(Database &db, const QString &kind)
{
    const QVariant json = db.scalar(QStringLiteral("SELECT json FROM content WHERE kind = ?"), {kind});
    if (!json.isValid())
        return QJsonValue();
    const QJsonDocument doc = QJsonDocument::fromJson(json.toString().toUtf8());
    if (doc.isArray())
        return doc.array();
    if (doc.isObject())
        return doc.object();
    return QJsonValue();
}

} // namespace api
