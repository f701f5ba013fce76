/*
 * Builds signed requests and form bodies for the devserver and carries them out one at a time,
 * blocking until the answer is in. A call flows from call() through query(), which adds a nonce
 * and then a signature over body params and query, to post(), which encodes both lists and hands
 * them to send(). The signer and the form encoder share textOf(), so the text that is signed is
 * also the text that is sent. The client's udid, id and token feed the query; adopt() sets the
 * last two, so it has to run before calls that should carry that session.
 */
#include "DevServerClient.h"

#include "BuildConfig.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace devtest {

namespace {

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray percent(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// A null body selects GET; any other body, even an empty one, selects POST. The answer is read
// whatever the HTTP status, so error objects reach the caller, and status becomes 0 when no HTTP
// answer came at all.
QByteArray send(const QNetworkRequest &request, const QByteArray *body, int *status, QByteArray *contentType)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = body ? manager.post(request, *body) : manager.get(request);
    QEventLoop loop;
    // The reply finishes through the event loop, so connecting after the request is issued but
    // before exec() does not miss the signal.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray data = reply->readAll();
    delete reply;
    return data;
}

} // namespace

QString textOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A variant without a value becomes the word null, which sign() keeps, whereas an empty string
    // is left out of the signed text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

QString salt()
{
    // The size is passed along because a string_view need not end in a null byte.
    const std::string_view text = BuildConfig::kSaltText;
    const QString hex = md5(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return hex.left(4) + hex.right(4);
}

// Example: params b=2, a=1 and query b=3, c="" merge to b=3, a=1, c="", and the hash is taken over
// "a=1&b=3" followed by the salt.
QString sign(const Params &params, const Params &query)
{
    // Params first, then the query; a query entry replaces a param of the same name.
    QList<QPair<QString, QString>> merged;
    auto put = [&](const QString &key, const QString &value) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto &pair) { return pair.first == key; });
        if (it != merged.end())
            it->second = value;
        else
            merged.append({key, value});
    };
    for (const auto &[key, value] : params)
        put(key, textOf(value));
    for (const auto &[key, value] : query)
        put(key, textOf(value));
    // Names are unique after the merge, so the sort has no ties and the result does not depend on
    // the order the caller used.
    std::sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text;
    for (const auto &[key, value] : merged) {
        // Empty values are skipped here, although encodeForm() still sends them as "key=".
        if (!value.isEmpty())
            text += QLatin1Char('&') + key + QLatin1Char('=') + value;
    }
    // mid(1) drops the leading '&'; with no values left, the salt alone is hashed.
    return md5(text.mid(1) + salt());
}

QByteArray encodeForm(const Params &params)
{
    QByteArray out;
    for (const auto &[key, value] : params) {
        if (!out.isEmpty())
            out += '&';
        out += percent(key) + '=' + percent(textOf(value));
    }
    return out;
}

Params Client::query(const Params &params, bool auth) const
{
    Params q{{QStringLiteral("version"), QStringLiteral("1.0.0")},
             {QStringLiteral("version_code"), 1},
             {QStringLiteral("os"), QStringLiteral("linux")},
             {QStringLiteral("os_version"), QStringLiteral("Debian 12")},
             {QStringLiteral("manufacturer"), QStringLiteral("Test")},
             {QStringLiteral("model"), QStringLiteral("Bench PC")},
             {QStringLiteral("channel"), 1},
             {QStringLiteral("channel_type"), 0}};
    // A known udid is sent in either mode; without one, only an authorised call sends the
    // placeholder "0".
    if (!udid.isEmpty())
        q.append({QStringLiteral("udid"), udid});
    else if (auth)
        q.append({QStringLiteral("udid"), QStringLiteral("0")});
    if (auth) {
        q.append({QStringLiteral("id"), id});
        q.append({QStringLiteral("token"), token.isEmpty() ? QStringLiteral("0") : token});
    }
    const double random = QRandomGenerator::global()->generateDouble();
    q.append({QStringLiteral("nonce"), md5(QString::number(random, 'g', 17)).left(8)});
    // The signature is computed before it is appended, so it covers every earlier entry, the nonce
    // included, but not itself. It must stay last: the stack test replaces the last entry to break
    // it.
    q.append({QStringLiteral("sign"), sign(params, q)});
    return q;
}

Reply Client::call(const QString &version, const QString &module, const QString &method, const Params &params, bool auth) const
{
    return post(QStringLiteral("/api/%1/%2/%3").arg(version, module, method), query(params, auth), params);
}

Reply Client::post(const QString &path, const Params &query, const Params &params) const
{
    QUrl url(m_base + path);
    // The query is already percent-encoded, so strict mode takes it as it is.
    url.setQuery(QString::fromLatin1(encodeForm(query)), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = encodeForm(params);
    Reply reply;
    // An answer that is not a JSON object leaves an empty body, and then code() is 0 as on
    // success; the status has to tell the two apart.
    reply.body = QJsonDocument::fromJson(send(request, &body, &reply.status, nullptr)).object();
    return reply;
}

Reply Client::get(const QString &path) const
{
    Reply reply;
    reply.body = QJsonDocument::fromJson(getRaw(path, nullptr, &reply.status)).object();
    return reply;
}

QByteArray Client::getRaw(const QString &path, QByteArray *contentType, int *status) const
{
    return send(QNetworkRequest(QUrl(m_base + path)), nullptr, status, contentType);
}

void Client::adopt(const Reply &reply)
{
    // A reply without a token or id resets the field to empty or 0 rather than keeping the old
    // session.
    token = reply.result().toObject().value(QStringLiteral("token")).toString();
    id = reply.result().toObject().value(QStringLiteral("id")).toInteger();
}

} // namespace devtest
