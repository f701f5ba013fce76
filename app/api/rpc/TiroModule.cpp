/*
 * Builds the query that accompanies a call: client data, the device id, the session if wanted, a
 * nonce and a signature. queryParams() collects the entries in a fixed sequence and passes them
 * with the call's params to _sign(), which hashes the text made by _signText(). Signer and
 * verifier must build the same text, so key order, skipped values and the salt all have to stay as
 * they are.
 */
#include "rpc/TiroModule.h"

#include "BuildConfig.h"
#include "rpc/Jrpc.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMap>
#include <QRandomGenerator>

namespace {

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

QString TiroModule::salt()
{
    // Computed once on first use and kept for the whole run. The result is 8 characters: the first
    // and last four of the 32 hex digits.
    static const QString value = [] {
        const std::string_view text = BuildConfig::kSaltText;
        const QString hex = md5Hex(QByteArray(text.data(), qsizetype(text.size())));
        return hex.left(4) + hex.right(4);
    }();
    return value;
}

QString TiroModule::nonce()
{
    // Only needs to differ between calls, not to be unpredictable.
    const double r = QRandomGenerator::global()->generateDouble();
    return md5Hex(QString::number(r, 'g', QLocale::FloatingPointShortest).toUtf8()).left(8);
}

QString TiroModule::_signText(const std::optional<QVariantMap> &params, const QueryParams &query)
{
    // QMap orders QString keys by UTF-16 code units.
    QMap<QString, QString> all;
    if (params)
        for (auto it = params->begin(); it != params->end(); ++it)
            all.insert(it.key(), Jrpc::valueText(it.value()));
    // Inserting an existing key replaces its value, so this loop must come second for the query to
    // win over the params.
    for (const auto &[key, value] : query)
        all.insert(key, value);
    QString text;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Example: params b=2 and an empty a, with query c=3, give b=2&c=3 followed directly by
        // the salt. If every value is empty, the salt alone is hashed.
        text += QLatin1Char('&') + it.key() + QLatin1Char('=') + it.value();
    }
    if (text.startsWith(QLatin1Char('&')))
        text.remove(0, 1);
    return text + salt();
}

QString TiroModule::_sign(const std::optional<QVariantMap> &params, const QueryParams &query)
{
    return md5Hex(_signText(params, query).toUtf8());
}

QueryParams TiroModule::queryParams(bool auth, const std::optional<QVariantMap> &params) const
{
    const AppInfo &app = AppInfo::_instance();
    QueryParams q{
        {QStringLiteral("version"), app.version},
        {QStringLiteral("version_code"), app.versionCode},
        {QStringLiteral("os"), app.os},
        {QStringLiteral("os_version"), app.osVersion},
        {QStringLiteral("manufacturer"), app.manufacturer},
        {QStringLiteral("model"), app.model},
        {QStringLiteral("channel"), QString::number(app.channel)},
        {QStringLiteral("channel_type"), QString::number(app.channelType)},
    };
    // An unknown device id is sent as 0 on calls with auth and left out on the others.
    if (!app.udid.isEmpty())
        q.append({QStringLiteral("udid"), app.udid});
    else if (auth)
        q.append({QStringLiteral("udid"), QStringLiteral("0")});
    if (auth) {
        const SessionService *session = ServiceRegistry::instance().find<SessionService>();
        if (session && session->isLogged()) {
            q.append({QStringLiteral("id"), QString::number(session->id())});
            q.append({QStringLiteral("token"), session->token()});
        } else {
            // Without a session both entries are still sent, as 0, so a call with auth has the
            // same set of keys whether or not someone is logged in.
            q.append({QStringLiteral("id"), QStringLiteral("0")});
            q.append({QStringLiteral("token"), QStringLiteral("0")});
        }
    }
    q.append({QStringLiteral("nonce"), nonce()});
    // Must stay last: the signature covers everything appended so far, including the nonce, and
    // cannot cover itself.
    q.append({QStringLiteral("sign"), _sign(params, q)});
    return q;
}
