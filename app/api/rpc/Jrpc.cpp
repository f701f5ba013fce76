/*
 * Sends one backend call as a form POST and turns what comes back into a JSON value or an
 * exception. call builds the path, the cache options and the form, awaits the client, then gives a
 * success body to resultOf and a status failure to errorFor. valueText writes both the form fields
 * and the log text, so a change to it changes what the backend receives. A counter shared by the
 * calls tells how many are still running.
 */
#include "rpc/Jrpc.h"

#include "rpc/CallsInFlight.h"
#include "rpc/TiroDio.h"
#include "util/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <stdexcept>

namespace Jrpc {

namespace {

QString extraText(const QVariantMap &extra)
{
    QStringList parts;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + valueText(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Uses the fewest digits that read back as the same number, so 0.1 is sent as "0.1" and
        // not with rounding noise.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

QString paramsText(const std::optional<QVariantMap> &params)
{
    if (!params)
        return QStringLiteral("null");
    QStringList parts;
    // Only values known to be harmless reach the log: passwords, codes, order
    // numbers and addresses are enough to take over an account, and a new
    // parameter is hidden until someone decides it is not.
    static const QSet<QString> shown{
        QStringLiteral("coupon_id"),   QStringLiteral("device_id"),       QStringLiteral("force"),
        QStringLiteral("inode_id"),    QStringLiteral("node_id"),         QStringLiteral("order_id"),
        QStringLiteral("payment_channel"), QStringLiteral("plan_id"),     QStringLiteral("source"),
        QStringLiteral("ticket_id"),   QStringLiteral("type"),            QStringLiteral("unfilter"),
        QStringLiteral("upgrade_type"), QStringLiteral("user_coupon_id"), QStringLiteral("version_code"),
    };
    // The key is logged in either case and only the value is masked: coupon_id 7 with a password
    // gives "{coupon_id: 7, password: ***}".
    for (auto it = params->begin(); it != params->end(); ++it)
        parts << it.key() + QStringLiteral(": ") + (shown.contains(it.key()) ? valueText(it.value()) : QStringLiteral("***"));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Never throws for a bad body: one that is empty, not JSON or without an error object falls
// through to the status.
JrpcError errorFor(int status, const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue error = doc.isObject() ? doc.object().value(QStringLiteral("error")) : QJsonValue(QJsonValue::Undefined);
    if (error.isObject()) {
        const QJsonValue code = error.toObject().value(QStringLiteral("code"));
        const QJsonValue message = error.toObject().value(QStringLiteral("message"));
        // toInteger gives back its default when the number is not whole, so asking with two
        // defaults tells the cases apart: 12.5 yields 0 and 1 and is refused, while 12 yields 12
        // twice.
        if (code.isDouble() && code.toInteger(0) == code.toInteger(1)) {
            std::optional<QString> text;
            if (message.isString())
                text = message.toString();
            return JrpcError(code.toInteger(), text);
        }
    }
    // A bare 502 becomes -502 and a bare 401 becomes -401, the code that sessionGuard takes as an
    // expired session. A status of zero or below gives -500.
    return JrpcError(status > 0 ? -qint64(status) : -500);
}

QJsonValue resultOf(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // An array or a plain value at the top level is refused as well. The runtime_error is what
    // requestGuard reports as a service error.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("the API answer is not a JSON object");
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    // Callers get a JSON null for a missing member, so they need not tell it from an explicit
    // null.
    return result.isUndefined() ? QJsonValue(QJsonValue::Null) : result;
}

namespace {

// A plain int without locking, so calls have to start and end on the same thread.
int g_callsInFlight = 0;

// Counts one call for as long as it runs, however it ends.
struct InFlight {
    InFlight() { ++g_callsInFlight; }
    ~InFlight() { --g_callsInFlight; }
    // A copy would count down a second time without having counted up.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
};

} // namespace

int callsInFlight()
{
    return g_callsInFlight;
}

QCoro::Task<QJsonValue> call(QString module, QString method, QueryParams query, JrpcOptions options)
{
    // Declared first so that it is destroyed last, and so that the early throw for a missing
    // client is counted down too.
    const InFlight counted;
    const QString path = QStringLiteral("/api/") + options.ver.value_or(QStringLiteral("v1")) + QLatin1Char('/') + module +
                         QLatin1Char('/') + method;
    // The frame holds its own shared pointer, so the client outlives the wait even if TiroDio
    // changes to another one meanwhile.
    std::shared_ptr<HttpClient> client = TiroDio::instance().get();
    if (!client)
        throw std::runtime_error("no API base address");

    // Only options that were set are entered, because the cache tells "maxAge" absent (its default
    // applies) from "maxAge" 0 (expired at once).
    QVariantMap extra;
    if (options.noCache)
        extra.insert(QStringLiteral("noCache"), *options.noCache);
    if (options.maxAgeMs)
        extra.insert(QStringLiteral("maxAge"), *options.maxAgeMs);
    if (options.forceRefresh)
        extra.insert(QStringLiteral("forceRefresh"), *options.forceRefresh);
    qCDebug(lcRpc).noquote() << QStringLiteral("[JRPC] call ") + path + QStringLiteral(". params=") + paramsText(options.params) +
                                    QStringLiteral(" extra=") + (extra.isEmpty() ? QStringLiteral("null") : extraText(extra));

    RequestOptions request;
    request.query = std::move(query);
    if (options.params) {
        QueryParams form;
        // The map iterates in key order, so equal params always give the same field order. The
        // cache key contains the body and relies on this.
        for (auto it = options.params->begin(); it != options.params->end(); ++it)
            form.append({it.key(), valueText(it.value())});
        request.form(form);
    }
    request.cancelToken = options.cancelToken;
    request.receiveTimeoutMs = options.recvTimeoutMs;
    request.sendTimeoutMs = options.sendTimeoutMs;
    // Not part of the form or query built here; the cache interceptor reads it from the request.
    request.extra = extra;

    HttpResponse response;
    try {
        response = co_await client->post(path, std::move(request));
    } catch (const TransportError &error) {
        // Only an answer with a status is the backend's failure; anything
        // else (refused, timed out, cancelled) reaches the caller unchanged.
        if (error.kind() != TransportError::Kind::BadResponse)
            throw;
        // The status and body are read out of the transport error here, so callers see a JrpcError
        // for every status failure.
        JrpcError failure = errorFor(error.statusCode(), error.body());
        if (failure.message())
            qCCritical(lcRpc).noquote() << QStringLiteral("[JRPC] call error. reason=") + *failure.message();
        throw failure;
    }
    co_return resultOf(response.body);
}

} // namespace Jrpc
