#include "models/UserPlan.h"

#include "models/JsonRead.h"

#include <QStringList>

#include <stdexcept>

namespace {

QString dateText(const std::optional<QDateTime> &value)
{
    if (!value)
        return QStringLiteral("null");
    if (value->timeSpec() == Qt::LocalTime)
        return value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> dateField(const QString &field)
{
    if (field.isEmpty() || field == QLatin1String("null"))
        return std::nullopt;
    const QDateTime parsed = JsonRead::parseDateTime(field);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

qint64 numberField(const QString &field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("stored plan: not a number: " + field.toStdString());
    return value;
}

} // namespace

UserPlan UserPlan::create(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    UserPlan p;
    p.type = integer(o, QStringLiteral("type"));
    p.duration = integer(o, QStringLiteral("duration"));
    p.dataQuota = number(o, QStringLiteral("dataQuota"));
    p.dataUsed = number(o, QStringLiteral("dataUsed"));
    p.maxDevices = integer(o, QStringLiteral("maxDevices"));
    p.dataNextResetAt = optionalDateTime(o, QStringLiteral("dataNextResetAt"));
    p.expiresAt = optionalDateTime(o, QStringLiteral("expiresAt"));
    p.state = integer(o, QStringLiteral("state"));
    return p;
}

std::optional<UserPlan> UserPlan::fromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QStringList f = text.split(QLatin1Char('|'));
    if (f.size() != 8)
        return std::nullopt;
    if (numberField(f[7]) != 0)
        return std::nullopt;
    UserPlan p;
    p.type = numberField(f[0]);
    p.duration = numberField(f[1]);
    p.dataQuota = numberField(f[2]);
    p.dataUsed = numberField(f[3]);
    p.maxDevices = numberField(f[4]);
    p.dataNextResetAt = dateField(f[5]);
    p.expiresAt = dateField(f[6]);
    p.state = 0;
    return p;
}

QString UserPlan::toString() const
{
    return QStringList{QString::number(type), QString::number(duration), QString::number(dataQuota),
                       QString::number(dataUsed), QString::number(maxDevices), dateText(dataNextResetAt),
                       dateText(expiresAt), QString::number(state)}
        .join(QLatin1Char('|'));
}

bool UserPlan::hasExpired(const QDateTime &now) const
{
    return state == 2 || (expiresAt && *expiresAt < now);
}

bool UserPlan::curPayedUser(const QDateTime &now) const
{
    return !hasExpired(now) && (type == 1 || type == 2 || type == 5);
}

QString UserPlan::name() const
{
    static const char *const names[] = {"免費", "PRO", "PREMIUM", "流量包", "試用", "LITE"};
    if (type >= 0 && type <= 5)
        return QString::fromUtf8(names[type]);
    return QString::number(type);
}
