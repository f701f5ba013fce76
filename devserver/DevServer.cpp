/*
 * Answers the HTTP requests of a development backend: signed API calls, DNS lookups, payment
 * pages, pictures, installers and helpers for tests. handleRequest picks the branch by path and
 * turns exceptions into JSON errors, so the code below it reports failure by throwing. An API call
 * passes the signature check, the method lookup and the session check before its handler gets an
 * ApiCall. The constructor fills the method map that handleApi searches. The database and the
 * switches in the settings are shared, so what a helper changes shows in later requests.
 */
#include "DevServer.h"

#include "DohResolver.h"
#include "FormCodec.h"
#include "Orders.h"
#include "Signature.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcDevServer, "devserver")

namespace {

using Status = QHttpServerResponder::StatusCode;

// Upper limit for one /__down answer, 268435456 bytes. The body is built in memory in one piece,
// so this also bounds what a single request allocates.
constexpr qint64 kMaxDownload = 256LL * 1024 * 1024;

void writeJson(QHttpServerResponder &responder, const QJsonObject &object, int status = 200)
{
    responder.write(QJsonDocument(object).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json; charset=utf-8"}},
                    Status(status));
}

// The body keeps the negative code while the HTTP status is derived from it: -404 is sent with
// status 404, and a code outside the usual range, such as -1000, with 400.
void writeError(QHttpServerResponder &responder, const ApiError &error)
{
    writeJson(responder, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), error.code},
                                                                          {QStringLiteral("message"), error.message}}}},
              error.httpStatus());
}

// The title is escaped here but the body goes in as HTML, so callers must escape the values they
// put into it. Passing both to one arg call fills them in a single pass, and a "%1" inside either
// stays as it is.
void writeHtml(QHttpServerResponder &responder, const QString &title, const QString &body, int status = 200)
{
    const QString page = QStringLiteral("<!DOCTYPE html><html lang=\"zh-Hant-HK\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>"
                                        "<body style=\"font-family:sans-serif;max-width:32em;margin:2em auto\">%2</body></html>")
                             .arg(title.toHtmlEscaped(), body);
    responder.write(page.toUtf8(), {{"Content-Type", "text/html; charset=utf-8"}}, Status(status));
}

// The padding to two digits matters for small remainders: 1905 gives ¥19.05, where plain numbers
// would give ¥19.5.
QString money(qint64 hundredths)
{
    return QStringLiteral("¥%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// The picture drawn for a name (pictures/ of the sources), else a small one
// made up for it, so icons and banners always have something to show.
QByteArray pictureOf(const QString &name)
{
    // The ":/" prefix reads from the resources built into the program, not from the disk. A name
    // with ".." in it skips this lookup and gets the made-up picture.
    QFile drawn(QStringLiteral(":/static/") + name);
    if (!name.contains(QLatin1String("..")) && drawn.open(QIODevice::ReadOnly))
        return drawn.readAll();
    // Takes the part after the last slash up to its first dot, in capitals and cut to twelve
    // characters so that it fits the picture: "icons/hk.svg" becomes "HK".
    const QString label = name.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toUpper().left(12);
    // The hue, 0 to 359, comes from the name, so different pictures can be told apart and a
    // repeated request gets the same colour.
    const uint hue = qHash(name) % 360;
    // The label is filled in last, so a "%1" or "%2" within it is not taken for a placeholder. It
    // comes from the URL and is escaped because it lands in XML text.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"160\" viewBox=\"0 0 320 160\">"
                          "<rect width=\"320\" height=\"160\" rx=\"12\" fill=\"hsl(%1,55%,45%)\"/>"
                          "<text x=\"160\" y=\"96\" font-family=\"sans-serif\" font-size=\"40\" fill=\"#fff\" text-anchor=\"middle\">%2</text></svg>")
        .arg(hue)
        .arg(label.toHtmlEscaped())
        .toUtf8();
}

} // namespace

// Joins the four method tables into one map with keys such as "v1/orders/create", the same text
// handleApi cuts out of the path. Keys have to be unique across the tables, as a later entry takes
// the place of an earlier one.
DevServer::DevServer(Database &db, ServerSettings settings, QObject *parent)
    : QAbstractHttpServer(parent), m_db(db), m_settings(std::move(settings))
{
    for (const auto &table : {userMethods(), nodeMethods(), commerceMethods(), supportMethods()}) {
        for (const ApiMethod &method : table)
            m_methods.insert(method.version + QLatin1Char('/') + method.module + QLatin1Char('/') + method.name, method);
    }
}

// Returns true in every case, which tells the base class that the request has been answered;
// unknown paths get their -404 here too. The order of the branches matters little, as they test
// for different paths or numbers of segments.
bool DevServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString path = request.url().path();
    // Empty parts are dropped, so "/pay//X/" reaches the same branch as "/pay/X". The branches
    // that compare the whole path need it letter for letter.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    try {
        if (path == QLatin1String("/")) {
            // The home page of the stand-in for a public web site.
            writeHtml(responder, QStringLiteral("Tiro"), QStringLiteral("<h1>Tiro</h1><p>開發環境</p>"));
        } else if (path == QLatin1String("/api/status")) {
            writeJson(responder, QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}});
        } else if (segments.size() == 4 && segments[0] == QLatin1String("api")) {
            // The four parts are "api", version, module and method, as in /api/v1/orders/create.
            handleApi(request, responder, segments);
        } else if (path == QLatin1String("/dns-query") || path == QLatin1String("/resolve")) {
            handleDoh(request, responder);
        } else if (segments.size() == 2 && segments[0] == QLatin1String("pay")) {
            handlePayment(request, responder, segments[1]);
        } else if (path == QLatin1String("/__down")) {
            // A missing or unreadable number becomes 0 and gives an empty body. The clamp matters
            // on both sides: -5 turns into 0, and anything above the limit into the limit.
            const qint64 bytes = std::clamp<qint64>(request.query().queryItemValue(QStringLiteral("bytes")).toLongLong(), 0, kMaxDownload);
            responder.write(QByteArray(bytes, '\0'), "application/octet-stream");
        } else if (segments.size() >= 2 && segments[0] == QLatin1String("static")) {
            // Joining the rest again keeps subfolders: /static/icons/hk.svg asks for
            // "icons/hk.svg".
            const QString name = segments.mid(1).join(QLatin1Char('/'));
            responder.write(pictureOf(name), "image/svg+xml");
        } else if (segments.size() >= 2 && segments.size() <= 3 && segments[0] == QLatin1String("installers")) {
            // Two shapes are accepted, /installers/name and /installers/held/name; any other
            // middle part ends in a -404.
            const bool held = segments.size() == 3 && segments[1] == QLatin1String("held");
            // The wrong shape is tested first, so the responder is not handed over in that case.
            // After a false result the catch below answers through this same responder, so serve
            // may return false only if it has left it unused.
            if ((segments.size() == 3 && !held) || !m_installers.serve(segments.last(), held, std::move(responder), socket))
                throw ApiError{-404, QStringLiteral("no installer ") + path};
        } else if (segments.size() == 2 && segments[0] == QLatin1String("__dev")) {
            handleDev(request, responder, segments[1]);
        } else if (path == QLatin1String("/download")) {
            writeHtml(responder, QStringLiteral("Tiro"), QStringLiteral("<h1>Tiro</h1><p>下載安裝包（開發環境）</p>"));
        } else {
            writeError(responder, ApiError{-404, QStringLiteral("not found: ") + path});
        }
    } catch (const ApiError &error) {
        // ApiError does not derive from std::exception, so it needs a handler of its own; without
        // it a thrown ApiError would leave the function unanswered.
        writeError(responder, error);
    } catch (const std::exception &error) {
        // SQL errors thrown by Database arrive here. They are logged with the path and answered as
        // -500, and the server goes on with the next request.
        qCWarning(lcDevServer) << "request failed:" << path << error.what();
        writeError(responder, ApiError{-500, QString::fromUtf8(error.what())});
    }
    return true;
}

// The base class calls this when handleRequest returns false. The answer has the same JSON shape
// as other errors, so clients need one parser.
void DevServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    writeError(responder, ApiError{-404, QStringLiteral("not found")});
}

// Looks at the query alone, so "id" and "token" in the form do not sign anybody in. A failed check
// gives a Caller with userId 0 instead of an error, because whether a session is needed depends on
// the method.
Caller DevServer::callerOf(const QMap<QString, QString> &query)
{
    Caller caller;
    const qint64 id = query.value(QStringLiteral("id")).toLongLong();
    const QString token = query.value(QStringLiteral("token"));
    // A token of "0" counts as none, like an empty one, and spares the database lookup.
    if (id <= 0 || token.isEmpty() || token == QLatin1String("0"))
        return caller;
    // The token has to belong to the given user and still be running. The comparison is strict, so
    // a session whose expires_at equals the current second has already ended.
    auto row = m_db.one(QStringLiteral("SELECT device_id FROM tokens WHERE token = ? AND user_id = ? AND expires_at > ?"),
                        {token, id, api::now()});
    if (!row)
        return caller;
    caller.userId = id;
    caller.deviceId = row->value(QStringLiteral("device_id")).toLongLong();
    caller.token = token;
    return caller;
}

void DevServer::handleApi(const QHttpServerRequest &request, QHttpServerResponder &responder, const QStringList &segments)
{
    // Drops "api" and leaves version/module/method, the form of the keys the constructor built.
    const QString name = segments.mid(1).join(QLatin1Char('/'));
    if (request.method() != QHttpServerRequest::Method::Post)
        throw ApiError{-405, QStringLiteral("calls are POST requests")};
    // The query is taken still encoded and decoded once by decodeForm. Decoding it earlier would
    // turn a %26 inside a value into a separator and split the value in two.
    const QMap<QString, QString> query = decodeForm(request.url().query(QUrl::FullyEncoded).toUtf8());
    const QMap<QString, QString> form = decodeForm(request.body());
    // Form and query stay apart up to this point because the signature check takes them
    // separately. It comes before the method lookup, so a badly signed call to an unknown method
    // gets -400, not -404.
    if (!Signature::verify(form, query, query.value(QStringLiteral("sign"))))
        throw ApiError{-400, QStringLiteral("invalid signature")};
    const auto found = m_methods.constFind(name);
    if (found == m_methods.constEnd())
        throw ApiError{-404, QStringLiteral("unknown method: ") + name};

    // Open and Optional methods go on with an invalid caller; such a handler can ask
    // caller().valid(), while userId() would end the call with -401.
    const Caller caller = callerOf(query);
    if (found->access == Access::Session && !caller.valid())
        throw ApiError{-401, QStringLiteral("session expired")};

    // The query is written over the form, so plan_id=1 in the form and plan_id=2 in the query give
    // 2. It also means the "id" and "token" a handler sees are the ones callerOf checked whenever
    // the query has them.
    QMap<QString, QString> params = form;
    for (auto it = query.begin(); it != query.end(); ++it)
        params.insert(it.key(), it.value());
    ApiCall call(m_db, m_settings, params, caller);
    // The catch logs the refusal and passes it on, and handleRequest writes the answer. Handlers
    // return their value and do not touch the responder, so a failed call has sent nothing yet.
    try {
        const QJsonValue result = found->handler(call);
        qCInfo(lcDevServer).noquote() << "call" << name << "user" << caller.userId << "-> ok";
        writeJson(responder, QJsonObject{{QStringLiteral("result"), result}});
    } catch (const ApiError &error) {
        qCInfo(lcDevServer).noquote() << "call" << name << "user" << caller.userId << "->" << error.code << error.message;
        throw;
    }
}

// Failures here are plain text with an HTTP status, written directly and not thrown, so they do
// not take the JSON error form of the API.
void DevServer::handleDoh(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    // Tested before the parameters, so that with the switch on even a request without a name gets
    // the 503 of a resolver that is down.
    if (m_settings.switches->dohDown) {
        responder.write(QByteArray("resolver switched off"), "text/plain", Status::ServiceUnavailable);
        return;
    }
    const QUrlQuery query = request.query();
    const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    if (name.isEmpty()) {
        responder.write(QByteArray("missing name"), "text/plain", Status::BadRequest);
        return;
    }
    // The resolver is built for each request from the stored "dns" content, and it holds no state
    // from one lookup to the next.
    const DohResolver resolver(api::contentOf(m_db, QStringLiteral("dns")).toArray());
    const QJsonObject answer = resolver.resolve(name, query.queryItemValue(QStringLiteral("type")));
    responder.write(QJsonDocument(answer).toJson(QJsonDocument::Compact), {{"Content-Type", "application/dns-json"}});
}

// A POST pays and then runs on into the code for a GET, so both show the same page. The order has
// to be read after Orders::complete, or the page would show the state from before the payment.
void DevServer::handlePayment(const QHttpServerRequest &request, QHttpServerResponder &responder, const QString &outTradeNo)
{
    if (request.method() == QHttpServerRequest::Method::Post) {
        const bool paid = Orders::complete(m_db, outTradeNo);
        qCInfo(lcDevServer).noquote() << "payment of" << outTradeNo << (paid ? "accepted" : "refused");
    }
    auto order = m_db.one(QStringLiteral("SELECT * FROM orders WHERE out_trade_no = ?"), {outTradeNo});
    // A person sees this in a browser, so the missing order gets an HTML page with status 404 and
    // not the JSON error.
    if (!order) {
        writeHtml(responder, QStringLiteral("支付"), QStringLiteral("<h1>訂單不存在</h1>"), 404);
        return;
    }
    const int state = order->value(QStringLiteral("state")).toInt();
    // All four values go into one arg call, so a percent sign in a plan's name cannot act as a
    // placeholder. The texts are escaped here because writeHtml takes the body as finished HTML.
    QString body = QStringLiteral("<h1>%1</h1><p>訂單號碼：%2</p><p>金額：%3</p><p>支付方式：%4</p>")
                       .arg(order->value(QStringLiteral("name")).toString().toHtmlEscaped(), outTradeNo.toHtmlEscaped(),
                            money(order->value(QStringLiteral("amount")).toLongLong()),
                            order->value(QStringLiteral("payment_channel")).toString().toHtmlEscaped());
    // The form has no action, so the browser posts to the page's own address and comes back into
    // the POST branch above.
    if (state == 1)
        body += QStringLiteral("<form method=\"post\"><button type=\"submit\" style=\"font-size:1.4em\">確認付款</button></form>");
    // Like the real page, an unpaid Alipay order hands itself to the payment app.
    if (state == 1 && order->value(QStringLiteral("payment_channel")).toString() == QLatin1String("alipay")) {
        const QString page = m_settings.publicUrl + QStringLiteral("/pay/") + outTradeNo;
        // The page's address travels as the value of qrcode inside another address, so its colons,
        // slashes and the like have to be percent-encoded.
        const QString app = QStringLiteral("alipays://platformapi/startapp?saId=10000007&qrcode=")
                            + QString::fromLatin1(QUrl::toPercentEncoding(page));
        // No further arg call may follow on this text: the escapes in the link, such as %3A and
        // %2F, would be read as placeholders 3 and 2.
        body += QStringLiteral("<script>window.location.href = \"%1\";</script>").arg(app);
    }
    else if (state == 2)
        body += QStringLiteral("<p id=\"state\">支付成功</p>");
    else
        body += QStringLiteral("<p id=\"state\">此訂單無法支付</p>");
    writeHtml(responder, QStringLiteral("支付"), body);
}

// Lets tests put the server into a wanted state, with parameters read from the query whatever the
// request method. Changes to content, tickets, orders and tokens go into the database and outlive
// a restart, while the switches are held in the settings object.
void DevServer::handleDev(const QHttpServerRequest &request, QHttpServerResponder &responder, const QString &name)
{
    const QUrlQuery query = request.query();
    // An absent parameter and an empty one both give an empty text, so a helper that must tell
    // them apart asks hasQueryItem. QUrlQuery leaves a plus sign as it is; a space has to be sent
    // as %20.
    const auto value = [&](const char *key) { return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    if (name == QLatin1String("switch")) {
        // ?api=refuse|open&doh=fail|ok; answers the switches as they stand.
        DevSwitches &switches = *m_settings.switches;
        // An absent parameter leaves its switch alone, so ?doh=fail keeps the api setting and a
        // call without parameters just reports both. Any api value other than "refuse" turns the
        // refusal off.
        if (!value("api").isEmpty())
            switches.refuseApiNames = value("api") == QLatin1String("refuse");
        if (!value("doh").isEmpty())
            switches.dohDown = value("doh") == QLatin1String("fail");
        writeJson(responder, QJsonObject{{QStringLiteral("api"), switches.refuseApiNames ? QStringLiteral("refuse") : QStringLiteral("open")},
                                         {QStringLiteral("doh"), switches.dohDown ? QStringLiteral("fail") : QStringLiteral("ok")}});
        return;
    }
    if (name == QLatin1String("ads")) {
        // ?json=[...]: the banners "ads" answers from now on.
        const QJsonDocument banners = QJsonDocument::fromJson(value("json").toUtf8());
        // Text that does not parse gives a null document, which is no array either, so this one
        // test keeps both kinds of bad input out of the table.
        if (!banners.isArray())
            throw ApiError{-400, QStringLiteral("json must be an array")};
        // An UPDATE does not create the row, so the 'ads' content must have been stored
        // beforehand.
        m_db.run(QStringLiteral("UPDATE content SET json = ? WHERE kind = 'ads'"),
                 {QString::fromUtf8(banners.toJson(QJsonDocument::Compact))});
        writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
        return;
    }
    if (name == QLatin1String("mailbox")) {
        // The codes "sent" to an address, newest first.
        QJsonArray codes;
        // SQLite compares text case-sensitively by default, so the lower-cased address finds codes
        // that were stored in lower case. The id gives the order, which also holds for codes from
        // the same second.
        for (const QVariantMap &row : m_db.all(QStringLiteral("SELECT * FROM mail_codes WHERE email = ? ORDER BY id DESC LIMIT 20"),
                                               {value("email").toLower()})) {
            codes.append(QJsonObject{{QStringLiteral("code"), row.value(QStringLiteral("code")).toString()},
                                     {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
                                     {QStringLiteral("sentAt"), api::isoTime(row.value(QStringLiteral("created_at")).toLongLong())}});
        }
        writeJson(responder, QJsonObject{{QStringLiteral("email"), value("email").toLower()}, {QStringLiteral("codes"), codes}});
    } else if (name == QLatin1String("pay")) {
        // Goes through the same Orders::complete as the button on the payment page, so a test can
        // pay without a browser.
        writeJson(responder, QJsonObject{{QStringLiteral("paid"), Orders::complete(m_db, value("out_trade_no"))}});
    } else if (name == QLatin1String("ticket_reply")) {
        // Support staff answering a ticket.
        const qint64 ticket = value("ticket_id").toLongLong();
        // The schema has no foreign keys, so the insert below would accept a reply to a ticket
        // that does not exist. A missing or unreadable ticket_id is looked up as 0.
        if (!m_db.one(QStringLiteral("SELECT id FROM tickets WHERE id = ?"), {ticket}))
            throw ApiError{-404, QStringLiteral("ticket not found")};
        m_db.run(QStringLiteral("INSERT INTO ticket_resps(ticket_id, type, content, created_at) VALUES(?, 1, ?, ?)"),
                 {ticket, value("content"), api::now()});
        // A ticket in state 2 keeps its state and its updated_at, though the reply itself has been
        // added by then.
        m_db.run(QStringLiteral("UPDATE tickets SET state = 1, updated_at = ? WHERE id = ? AND state != 2"), {api::now(), ticket});
        writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
    } else if (name == QLatin1String("version")) {
        // What "check_version" answers from now on: "none=1" no newer
        // version, "reset=1" the seeded releases again, otherwise the
        // release given by name, notes, uri, type, level and force.
        m_db.run(QStringLiteral("DELETE FROM content WHERE kind = 'version_offer'"));
        // The old offer is already gone here. It has to be, because kind is the primary key and a
        // second 'version_offer' row would be refused. With reset=1 no new row follows, and the
        // absence of one is what brings the seeded releases back.
        if (value("reset") != QLatin1String("1")) {
            QJsonObject offer;
            if (value("none") == QLatin1String("1")) {
                offer.insert(QStringLiteral("none"), true);
            } else {
                offer = QJsonObject{{QStringLiteral("name"), value("name")},
                                    {QStringLiteral("notes"), value("notes")},
                                    {QStringLiteral("uri"), value("uri")},
                                    {QStringLiteral("type"), value("type").toInt()},
                                    {QStringLiteral("level"), value("level").toInt()}};
                // The field is left out unless the parameter was sent, which keeps three cases
                // apart: no force, force=0 stored as false and force=1 stored as true.
                if (query.hasQueryItem(QStringLiteral("force")))
                    offer.insert(QStringLiteral("force"), value("force") == QLatin1String("1"));
            }
            m_db.run(QStringLiteral("INSERT INTO content(kind, json) VALUES('version_offer', ?)"),
                     {QString::fromUtf8(QJsonDocument(offer).toJson(QJsonDocument::Compact))});
        }
        writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
    } else if (name == QLatin1String("release_installers")) {
        writeJson(responder, QJsonObject{{QStringLiteral("released"), m_installers.release()}});
    } else if (name == QLatin1String("expire_sessions")) {
        // callerOf wants expires_at to lie after the current time, so one second in the past ends
        // all the user's sessions from the next call on. The token rows stay in the table.
        m_db.run(QStringLiteral("UPDATE tokens SET expires_at = ? WHERE user_id = ?"), {api::now() - 1, value("user_id").toLongLong()});
        writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
    } else {
        throw ApiError{-404, QStringLiteral("unknown development helper")};
    }
}
