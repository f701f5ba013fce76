// The signed call envelope: query parameters and their order, the signature,
// the request itself, and how every kind of failure reaches the caller.
#include "Backend.h"

#include "BuildConfig.h"
#include "rpc/Jrpc.h"
#include "rpc/JrpcError.h"
#include "rpc/TiroModule.h"
#include "settings/SessionService.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"
#include "http/TransportError.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Keeps the query's order and any repeated names, so comparing the result with a list checks the
// order of the parameters as well as their presence.
QStringList keysOf(const QueryParams &query)
{
    QStringList keys;
    for (const auto &[key, value] : query)
        keys << key;
    return keys;
}

// Returns the first match. The marker "<absent>" keeps a parameter that was not sent apart from
// one sent with an empty value.
QString valueOf(const QueryParams &query, const QString &name)
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return QStringLiteral("<absent>");
}

// The digest is lowercase hex, 32 characters, over the UTF-8 bytes. It is computed with Qt
// directly, so the expectations below do not lean on the client's own signing code.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

constexpr std::string_view kDefaultSaltText = "tiro-api-signature-salt";

// The salt worked out apart from the client: for the default salt text with
// md5sum (3256fa1c...019db17f), for another one from its MD5 here.
QString expectedSalt()
{
    const std::string_view text = BuildConfig::kSaltText;
    if (text == kDefaultSaltText)
        return QStringLiteral("3256b17f");
    // The length is passed explicitly because a string_view does not promise a terminating null.
    const QString hex = md5(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return hex.left(4) + hex.right(4);
}

// What the backend checks: every parameter but the signature, by name, empty
// values left out, then the salt.
QString backendSignature(const QMap<QString, QString> &received)
{
    QStringList pairs;
    // QMap iterates in ascending key order, which gives the sorting by name without a separate
    // step. The salt is then appended to the joined text with no "&" before it.
    for (auto it = received.begin(); it != received.end(); ++it)
        if (it.key() != QLatin1String("sign") && !it.value().isEmpty())
            pairs << it.key() + QLatin1Char('=') + it.value();
    return md5(pairs.join(QLatin1Char('&')) + expectedSalt());
}

// Each test gets a new fixture, and "system" is constructed before SetUp() runs. freshInstall()
// therefore takes effect after the module exists, and the module has to pick up device and session
// state at call time.
class Envelope : public ::testing::Test {
protected:
    void TearDown() override { rpctest::cleanUp(); }
    void SetUp() override { rpctest::freshInstall(); }
    TiroModule system{QStringLiteral("system")};
};

TEST_F(Envelope, UnauthenticatedCallFromAFreshInstallCarriesNoIdentity)
{
    const QueryParams q = system.queryParams(false, std::nullopt);
    // The whole list is compared, so a parameter that is added, missing or moved fails here.
    // "udid", "id" and "token" must be left out entirely, not sent empty.
    EXPECT_EQ(keysOf(q), (QStringList{"version", "version_code", "os", "os_version", "manufacturer", "model", "channel",
                                      "channel_type", "nonce", "sign"}));
    EXPECT_EQ(valueOf(q, "version"), "1.2.3");
    EXPECT_EQ(valueOf(q, "channel"), "1");
    EXPECT_EQ(valueOf(q, "channel_type"), "0");
}

TEST_F(Envelope, AuthenticatedCallWhileLoggedOutSendsZeros)
{
    const QueryParams q = system.queryParams(true, std::nullopt);
    // Authentication adds "udid", "id" and "token" between "channel_type" and "nonce". The nonce
    // and the signature stay last.
    EXPECT_EQ(keysOf(q), (QStringList{"version", "version_code", "os", "os_version", "manufacturer", "model", "channel",
                                      "channel_type", "udid", "id", "token", "nonce", "sign"}));
    // The placeholder is the text "0", not an empty string. Empty values are dropped from the
    // signed text, whereas "0" is signed like any other value.
    EXPECT_EQ(valueOf(q, "udid"), "0");
    EXPECT_EQ(valueOf(q, "id"), "0");
    EXPECT_EQ(valueOf(q, "token"), "0");
}

TEST_F(Envelope, LoggedInCallCarriesDeviceUserAndToken)
{
    AppInfo::_instance().udid = QStringLiteral("abc123");
    // The wait matters: the session must be stored before queryParams() reads it. The numeric user
    // id 42 then appears in the query as the text "42".
    test::await(rpctest::session().setToken(QStringLiteral("tok"), 42));
    const QueryParams auth = system.queryParams(true, std::nullopt);
    EXPECT_EQ(valueOf(auth, "udid"), "abc123");
    EXPECT_EQ(valueOf(auth, "id"), "42");
    EXPECT_EQ(valueOf(auth, "token"), "tok");
    // A known device id travels on unauthenticated calls too, the session does not.
    const QueryParams open = system.queryParams(false, std::nullopt);
    EXPECT_EQ(valueOf(open, "udid"), "abc123");
    EXPECT_EQ(valueOf(open, "id"), "<absent>");
}

TEST_F(Envelope, NonceIsFreshHexAndSignCoversEverything)
{
    // Both calls get identical input, so only the nonce can make their signatures differ.
    const QueryParams a = system.queryParams(true, QVariantMap{{"x", 1}});
    const QueryParams b = system.queryParams(true, QVariantMap{{"x", 1}});
    // The patterns are anchored at both ends, so a longer value or uppercase hex fails.
    const QRegularExpression hex8(QStringLiteral("^[0-9a-f]{8}$")), hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex8.match(valueOf(a, "nonce")).hasMatch());
    EXPECT_TRUE(hex32.match(valueOf(a, "sign")).hasMatch());
    EXPECT_NE(valueOf(a, "nonce"), valueOf(b, "nonce"));
    // Every query parameter and the body's, by name, then the salt.
    const QString text = QStringLiteral("channel=1&channel_type=0&id=0&manufacturer=Acme&model=Box&nonce=%1&os=linux"
                                        "&os_version=12&token=0&udid=0&version=1.2.3&version_code=123&x=1")
                             .arg(valueOf(a, "nonce"));
    // The body parameter x=1 takes part in the signature even though it is not in the query; here
    // it sorts last, after "version_code". The nonce is taken from the result because it cannot be
    // predicted.
    EXPECT_EQ(valueOf(a, "sign"), md5(text + expectedSalt()));
    EXPECT_NE(valueOf(a, "sign"), valueOf(b, "sign"));
}

TEST_F(Envelope, SignatureOfTheDefaultSaltIsKnown)
{
    // The literals below hold only for the default salt text. GTEST_SKIP() leaves the test at
    // once, so they are not compared in a build with another one.
    if (BuildConfig::kSaltText != kDefaultSaltText)
        GTEST_SKIP() << "built with another salt text";
    EXPECT_EQ(TiroModule::salt(), QStringLiteral("3256b17f"));
    // printf %s 'nonce=0000abcd&os=linux&x=13256b17f' | md5sum
    const QueryParams query{{QStringLiteral("os"), QStringLiteral("linux")}, {QStringLiteral("nonce"), QStringLiteral("0000abcd")}};
    // The query lists "os" before "nonce", but the signed text is ordered by name: nonce, os, x.
    // The salt follows x=1 directly, which is why the text ends in "x=13256b17f".
    EXPECT_EQ(TiroModule::_sign(QVariantMap{{"x", 1}}, query), QStringLiteral("62baaf4c7f2134cadb35e0d98e3b516f"));
}

TEST_F(Envelope, SignedTextSortsKeysSkipsEmptyValuesAndLetsTheQueryWin)
{
    const std::string salt = TiroModule::salt().toStdString();
    EXPECT_EQ(TiroModule::salt().size(), 8);
    // Each row gives the body parameters, the query and the expected text without the salt.
    // Ordering is by character code: "B" (0x42), "_" (0x5F), "b" (0x62). In the row that empties
    // "token", the query's empty value first replaces "t" and is then dropped. Filtering before
    // merging would wrongly leave token=t in the text.
    struct Case {
        const char *what;
        QVariantMap params;
        QueryParams query;
        std::string text;
    } cases[] = {
        {"empty text left out, integer first", {{"b", QString()}, {"a", 1}}, {}, "a=1"},
        {"booleans and code-unit order", {{"b", true}, {"B", false}, {"_", 0}}, {}, "B=false&_=0&b=true"},
        {"query replaces a param", {{"id", 5}, {"name", "x"}}, {{"id", "7"}}, "id=7&name=x"},
        {"query may empty a param", {{"token", "t"}, {"z", "1"}}, {{"token", ""}}, "z=1"},
        {"no params at all", {}, {{"os", "linux"}, {"channel", "1"}}, "channel=1&os=linux"},
    };
    for (const Case &c : cases) {
        const QString text = TiroModule::_signText(c.params, c.query);
        EXPECT_EQ(text.toStdString(), c.text + salt) << c.what;
        // Ties the two functions together: the signature is the MD5 of exactly the text that
        // _signText() returns.
        EXPECT_EQ(TiroModule::_sign(c.params, c.query), md5(text)) << c.what;
    }
    // The salt is the first and last four characters of the salt text's MD5.
    EXPECT_EQ(TiroModule::_signText(std::nullopt, {}), expectedSalt());
}

TEST_F(Envelope, PostsTheFormBodyToTheVersionedPath)
{
    auto backend = rpctest::ScriptedBackend::withResult(QJsonValue(7));
    rpctest::useBase(backend.url());
    JrpcOptions o;
    // The space and the "@" check that form encoding survives the round trip. The number and the
    // boolean must arrive as the texts "3" and "true".
    o.params = QVariantMap{{"email", "a b@c.d"}, {"type", 3}, {"flag", true}};
    o.ver = QStringLiteral("v2");
    EXPECT_EQ(test::await(system.call(QStringLiteral("send_code"), o)), QJsonValue(7));
    EXPECT_EQ(backend.last().method, "POST");
    EXPECT_EQ(backend.last().url.path(), "/api/v2/system/send_code");
    EXPECT_EQ(backend.lastForm(), (QMap<QString, QString>{{"email", "a b@c.d"}, {"type", "3"}, {"flag", "true"}}));
    EXPECT_EQ(headerValue(backend.last().headers, "content-type"), "application/x-www-form-urlencoded");
    // The signature the backend can recompute from what it received.
    QMap<QString, QString> received = backend.lastForm();
    // The signature covers decoded values, so the query is decoded before it is merged. Inserting
    // it after the form lets a query value replace a form value of the same name, as _signText()
    // does. "sign" ends up in the map too, and backendSignature() skips it.
    for (const auto &[k, v] : backend.lastQuery().queryItems(QUrl::FullyDecoded))
        received.insert(k, v);
    EXPECT_EQ(backend.lastQuery().queryItemValue("sign"), backendSignature(received));

    // Without params: no body and no content type; default version "v1".
    test::await(system.call(QStringLiteral("config")));
    EXPECT_EQ(backend.last().url.path(), "/api/v1/system/config");
    // Leaving params unset differs from passing an empty map: an empty map still sends the form
    // content type, as the payment channel test in ModulesTest.cpp shows.
    EXPECT_TRUE(backend.last().body.isEmpty());
    EXPECT_TRUE(headerValue(backend.last().headers, "content-type").isEmpty());
}

TEST_F(Envelope, AnswersMapToResultsAndFailures)
{
    // An empty "result" marks a row that must throw, and "code" and "message" are compared only
    // then. The "absent result" row therefore spells out a JSON null, since {} would mean that an
    // error is expected.
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        std::optional<QJsonValue> result;   // none: a JrpcError
        qint64 code;
        std::optional<QString> message;
    } cases[] = {
        {"result", 200, R"({"result":{"a":1}})", QJsonObject{{"a", 1}}, 0, {}},
        {"64-bit result stays exact", 200, R"({"result":9007199254740993})", QJsonValue(qint64(9007199254740993LL)), 0, {}},
        {"absent result", 200, R"({})", QJsonValue(QJsonValue::Null), 0, {}},
        {"2xx with an error member is no error", 201, R"({"error":{"code":5,"message":"m"},"result":"ok"})", QJsonValue("ok"), 0, {}},
        {"error object", 401, R"({"error":{"code":1001,"message":"token expired"}})", {}, 1001, QStringLiteral("token expired")},
        {"error without message", 400, R"({"error":{"code":-400}})", {}, -400, {}},
        {"HTML error page", 502, "<html><body>Bad Gateway</body></html>", {}, -502, {}},
        {"JSON without error member", 404, R"({"detail":"x"})", {}, -404, {}},
        {"error of the wrong shape", 503, R"({"error":"down"})", {}, -503, {}},
    };
    QByteArray body;
    int status = 200;
    // The handler captures status and body by reference, so the loop scripts the next answer just
    // by assigning them. Both are declared before the backend and so outlive it.
    rpctest::ScriptedBackend backend([&](const fx::MiniServer::Request &) { return rpctest::json(status, body); });
    rpctest::useBase(backend.url());
    for (const Case &c : cases) {
        status = c.status;
        body = c.body;
        JrpcOptions o;
        // Every row makes the same call without params, so an answer kept from one row would be
        // wrong for the next.
        o.noCache = true;
        try {
            const QJsonValue result = test::await(system.call(QStringLiteral("x"), o));
            ASSERT_TRUE(c.result.has_value()) << c.what << ": no error";
            EXPECT_EQ(result, *c.result) << c.what;
            // 9007199254740993 is 2^53 + 1, which a double cannot hold; it would become
            // 9007199254740992. Comparing as 64-bit integers exposes that rounding, which a
            // comparison as doubles would miss.
            if (result.isDouble()) {
                EXPECT_EQ(result.toInteger(), c.result->toInteger()) << c.what;
            }
        } catch (const JrpcError &e) {
            ASSERT_FALSE(c.result.has_value()) << c.what << ": " << e.what();
            // A usable error object supplies its own code, so status 401 with code 1001 gives
            // 1001. Otherwise the code is the negated HTTP status: 502 with an HTML page gives
            // -502, without a message.
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
}

TEST_F(Envelope, NoAnswerIsTheTransportErrorUnchanged)
{
    // Nothing is expected to listen on a free port, so the connection fails before any HTTP status
    // exists and no JrpcError can be built from one.
    rpctest::useBase(QStringLiteral("http://127.0.0.1:%1").arg(test::freePort()));
    try {
        test::await(system.call(QStringLiteral("config")));
        FAIL() << "no error";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::ConnectionFailure);
    }

    auto backend = rpctest::ScriptedBackend([](const fx::MiniServer::Request &) {
        auto reply = rpctest::json(200, R"({"result":1})");
        // Five seconds is far beyond both the 50 ms cancellation and the 100 ms timeout below, so
        // each of them ends its call before the answer arrives.
        reply.delayMs = 5000;
        return reply;
    });
    rpctest::useBase(backend.url());
    JrpcOptions o;
    o.cancelToken = CancelToken::create();
    auto token = o.cancelToken;
    // The lambda holds its own copy of the token. The timer needs a running event loop, so it
    // fires while the call is being awaited.
    QTimer::singleShot(50, [token] { token->cancel(QStringLiteral("user left")); });
    try {
        test::await(system.call(QStringLiteral("slow"), o));
        FAIL() << "no error";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Cancelled);
        EXPECT_EQ(e.reason(), "user left");
    }

    JrpcOptions timed;
    // The delayed backend is still the base here. With no cancel token set, the receive timeout is
    // what ends the call.
    timed.recvTimeoutMs = 100;
    try {
        test::await(system.call(QStringLiteral("slow"), timed));
        FAIL() << "no error";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::ReceiveTimeout);
    }
}

TEST_F(Envelope, ErrorTextForm)
{
    // Without a message the text stops after the bracket, with no trailing colon.
    EXPECT_EQ(JrpcError(-502).toString(), "JrpcError [-502]");
    EXPECT_EQ(JrpcError(1001, QStringLiteral("token expired")).toString(), "JrpcError [1001]: token expired");
    EXPECT_STREQ(JrpcError(3, QStringLiteral("x")).what(), "JrpcError [3]: x");
}

// A message handler is a plain function pointer and cannot capture anything, so the lines are
// gathered in a global that the test clears first.
QStringList g_lines;
void collect(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    // Wrapping the category in a QByteArray compares the characters, not the pointers, and turns a
    // null category into an empty one.
    if (QByteArray(context.category) == "rpc")
        g_lines << text;
}

TEST_F(Envelope, DebugLineShowsOnlyHarmlessParameters)
{
    auto backend = rpctest::ScriptedBackend::withResult(QJsonValue(true));
    rpctest::useBase(backend.url());
    QLoggingCategory::setFilterRules(QStringLiteral("rpc.debug=true"));
    g_lines.clear();
    auto previous = qInstallMessageHandler(collect);
    JrpcOptions o;
    o.params = QVariantMap{{"username", "neo@example.test"}, {"password", "hunter22"}, {"new_password", "swordfish"},
                           {"trade_no", "T20260101"},       {"code", "654321"},       {"redeem_code", "RDM-XYZ"},
                           {"plan_id", 7}};
    o.noCache = true;
    test::await(TiroModule(QStringLiteral("users")).call(QStringLiteral("login"), o));
    // The handler and the filter rules are put back before the first ASSERT, because a failing
    // ASSERT returns at once and would leave them in place for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // This must stop the test on failure, since first() on an empty list is not allowed.
    ASSERT_EQ(g_lines.size(), 1);
    const QString line = g_lines.first();
    EXPECT_TRUE(line.startsWith("[JRPC] call /api/v1/users/login. params={")) << line.toStdString();
    EXPECT_TRUE(line.contains("plan_id: 7")) << line.toStdString();
    // Masking replaces the value but keeps the name, so the line still shows which parameters were
    // sent.
    EXPECT_TRUE(line.contains("username: ***")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(" extra={noCache: true}")) << line.toStdString();
    // Fragments are enough: "neo@" also catches an address that was only partly masked.
    for (const char *secret : {"neo@", "hunter22", "swordfish", "T20260101", "654321", "RDM-XYZ"})
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

} // namespace
