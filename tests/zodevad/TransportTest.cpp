// The HTTP client over the transport's secure connections, against nghttpx.
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/DNS.h"
#include "zodevad/Http2Connection.h"
#include "zodevad/Http2Transport.h"
#include "http/HttpClient.h"
#include "http/SocketOpener.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// When "/together" answers: all of its requests at the same moment.
qint64 togetherAt = 0;   // ms since the epoch

// Echoes what the backend saw; "/slow" answers after 3 s, "/together" at
// togetherAt, "/missing" is a 404 with an error body, "/big" is 1 MiB.
fx::MiniServer::Reply backend(const fx::MiniServer::Request &r)
{
    fx::MiniServer::Reply reply;
    const QString path = r.url.path();
    if (path == QLatin1String("/missing")) {
        reply.status = 404;
        reply.headers = {{"Content-Type", "application/json"}, {"X-Why", "gone"}};
        reply.body = R"({"error":{"code":1001,"message":"no such thing"}})";
        return reply;
    }
    if (path == QLatin1String("/big")) {
        reply.body = QByteArray(1 << 20, 'x');
        return reply;
    }
    if (path == QLatin1String("/slow"))
        reply.delayMs = 3000;
    if (path == QLatin1String("/together"))
        reply.delayMs = int(std::max<qint64>(0, togetherAt - QDateTime::currentMSecsSinceEpoch()));
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = QJsonDocument(QJsonObject{
                                   {"method", QString::fromLatin1(r.method)},
                                   {"path", r.url.path(QUrl::FullyEncoded)},
                                   {"query", r.url.query(QUrl::FullyEncoded)},
                                   {"body", QString::fromUtf8(r.body)},
                                   {"type", QString::fromLatin1(headerValue(r.headers, "content-type"))},
                                   {"host", QString::fromLatin1(headerValue(r.headers, "host"))},
                               })
                     .toJson(QJsonDocument::Compact);
    return reply;
}

// One lane of requests, each sent from where the previous one resumed: the
// response's read, with the other lanes' responses of that read.
QCoro::Task<QStringList> lane(std::shared_ptr<HttpClient> http, int lane, int requests)
{
    QStringList bodies;
    // The next post goes out as soon as co_await resumes, without a return to the event loop in
    // between. That puts new streams on the connection while it may still be handling the read
    // that ended the previous ones.
    for (int i = 0; i < requests; ++i) {
        RequestOptions post;
        // Gives a body such as "lane=3&i=2", which is unique among all requests, so an answer
        // delivered to the wrong stream shows up.
        post.form({{"lane", QString::number(lane)}, {"i", QString::number(i)}});
        const auto response = co_await http->post("/api/v1/echo", post);
        bodies.append(response.json().toObject()["body"].toString());
    }
    co_return bodies;
}

// Sends one request on the connection; the waiter that resumes first drops
// the connection, from inside the read that ended its stream. Returns "ok" or
// the failure.
QCoro::Task<QString> sendAndDrop(std::shared_ptr<std::unique_ptr<Http2Connection>> owner, QUrl url)
{
    HttpRequest request;
    request.url = url;
    request.receiveTimeoutMs = 10000;
    int status = 0;
    ResponseSink sink;
    // The reference to status stays valid because it lives in the coroutine's frame, which lasts
    // until send() has finished.
    sink.head = [&status](int code, const HttpHeaders &) { status = code; };
    try {
        co_await (*owner)->send(std::move(request), std::move(sink));
    } catch (const TransportError &e) {
        // Waiters whose streams were still open when another one dropped the connection end here.
        co_return e.message();
    }
    // Several waiters may succeed; the later ones reset a pointer that is already null, which does
    // nothing.
    owner->reset();
    co_return status == 200 ? QStringLiteral("ok") : QString::number(status);
}

// GETs the address over the connection and returns what the backend saw.
QCoro::Task<QJsonObject> echoed(Http2Connection *connection, QUrl url)
{
    HttpRequest request;
    request.url = url;
    request.receiveTimeoutMs = 10000;
    QByteArray body;
    ResponseSink sink;
    sink.data = [&body](const QByteArray &chunk) { body += chunk; };
    co_await connection->send(std::move(request), std::move(sink));
    co_return QJsonDocument::fromJson(body).object();
}

class SecureTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Endpoints e = Endpoints::builtIn();
        // Makes the client trust the test CA that signed nghttpx's certificates; normal validation
        // would fail without it.
        e.extraCaFile = fx::certs().caCert;
        e.dohProviders.clear();
        e.dohBackupProviders.clear();
        Endpoints::setCurrent(e);
        ServiceRegistry::instance().put(test::await(SettingService::init(test::freshDir("prefs") + "/p.db")));

        doh = new fx::MiniServer(fx::dohHandler([](const QString &name) -> QByteArray {
            // Only api.test has an address; pin.test and front.test get none, so a connection for
            // them cannot depend on resolving those names here.
            return name == QLatin1String("api.test") ? fx::aAnswer(name, "127.0.0.1") : QByteArray();
        }));
        DNS::setInstance(std::make_unique<DNS>(QList<QUrl>{QUrl(doh->url() + "/resolve")}, QList<QUrl>{}));

        server = new fx::MiniServer(backend);
        frontPort = test::freePort();
        // nghttpx is given the backend's port, so the backend has to be listening first. release()
        // hands the process to the static pointer, which TearDownTestSuite deletes.
        nghttpx = fx::startNghttpx(frontPort, server->port()).release();
    }
    static void TearDownTestSuite()
    {
        // nghttpx goes before the backend it forwards to.
        delete nghttpx;
        delete server;
        delete doh;
    }

    // A TLS socket to nghttpx on which the server chose h2.
    static OpenedSocket openH2()
    {
        SocketParams params;
        params.host = QStringLiteral("127.0.0.1");
        params.port = frontPort;
        params.tls = true;
        params.serverName = QStringLiteral("api.test");
        params.alpn = {QByteArrayLiteral("h2")};
        params.connectTimeoutMs = 5000;
        auto opened = test::await(openSocket(std::move(params)));
        EXPECT_EQ(opened.alpn, "h2");
        return opened;
    }

    // A client of the transport's kind, reaching nghttpx through a counting forwarder.
    std::shared_ptr<HttpClient> client(fx::Forwarder &forwarder, std::optional<QUrl> secureUri = std::nullopt)
    {
        ClientOptions options;
        // The name goes through the DoH responder and is checked against the certificate, while
        // the port leads to the forwarder instead of straight to nghttpx.
        options.baseUrl = QStringLiteral("https://api.test:%1").arg(forwarder.port());
        options.connectTimeoutMs = 5000;
        options.receiveTimeoutMs = 10000;
        auto c = std::make_shared<HttpClient>(options);
        secureDio(*c, secureUri);
        return c;
    }

    static inline fx::MiniServer *doh = nullptr;
    static inline fx::MiniServer *server = nullptr;
    static inline test::Peer *nghttpx = nullptr;
    static inline quint16 frontPort = 0;
};

TEST_F(SecureTransport, ConcurrentRequestsShareOneConnectionThatClosesWhenIdle)
{
    fx::Forwarder forwarder(frontPort);
    auto http = client(forwarder);

    RequestOptions post;
    // Characters that have a meaning in a query or lie outside ASCII: without escaping, "a b&c=d"
    // would split into two parameters.
    post.query = {{"sign", "a b&c=d"}, {"nonce", "ü+"}};
    post.form({{"name", "Tiro VPN"}, {"note", "x&y=z+1"}});
    // Both requests are started before either is awaited. Awaiting the first at once would run
    // them one after the other and say nothing about sharing.
    auto first = http->post("/api/v1/users/login", post);
    auto second = http->get("/api/status");
    const auto a = test::await(std::move(first));
    const auto b = test::await(std::move(second));

    EXPECT_EQ(forwarder.accepted, 1);
    const QJsonObject echoed = a.json().toObject();
    EXPECT_EQ(echoed["method"].toString(), "POST");
    EXPECT_EQ(echoed["path"].toString(), "/api/v1/users/login");
    EXPECT_EQ(echoed["type"].toString(), "application/x-www-form-urlencoded");
    const QUrlQuery query(echoed["query"].toString());
    EXPECT_EQ(query.queryItemValue("sign", QUrl::FullyDecoded), "a b&c=d");
    EXPECT_EQ(query.queryItemValue("nonce", QUrl::FullyDecoded), QString::fromUtf8("ü+"));
    // Form encoding may write a space as "+", which QUrlQuery leaves alone, so it is turned back
    // before decoding. A real plus travels as %2B and is not touched: "x&y=z+1" comes back whole.
    QUrlQuery form(echoed["body"].toString().replace('+', ' '));
    EXPECT_EQ(form.queryItemValue("name", QUrl::FullyDecoded), "Tiro VPN");
    EXPECT_EQ(form.queryItemValue("note", QUrl::FullyDecoded), "x&y=z+1");
    EXPECT_EQ(b.json().toObject()["method"].toString(), "GET");

    // One idle timeout after the last stream the connection goes; the next request opens another.
    EXPECT_TRUE(test::waitUntil([&] { return forwarder.open == 0; }, 5000));
    test::await(http->get("/api/status"));
    EXPECT_EQ(forwarder.accepted, 2);
}

TEST_F(SecureTransport, WaitersResumedByOneReadSendTheirNextRequestsAtOnce)
{
    fx::Forwarder forwarder(frontPort);
    auto http = client(forwarder);
    constexpr int lanes = 30, requests = 4;
    std::vector<QCoro::Task<QStringList>> running;
    // A QCoro task runs up to its first suspension when it is created, so all 30 lanes have begun
    // before the first is awaited.
    for (int i = 0; i < lanes; ++i)
        running.push_back(lane(http, i, requests));
    for (int i = 0; i < lanes; ++i) {
        const QStringList bodies = test::await(std::move(running[size_t(i)]));
        ASSERT_EQ(bodies.size(), requests);
        for (int j = 0; j < requests; ++j)
            EXPECT_EQ(bodies[j], QStringLiteral("lane=%1&i=%2").arg(i).arg(j));
    }
    // 30 lanes of 4 make 120 requests on one connection.
    EXPECT_EQ(forwarder.accepted, 1);
}

TEST_F(SecureTransport, RequestTargetsAreWrittenFromTheAddress)
{
    Http2Connection connection(openH2().socket);
    struct Case {
        const char *url;
        const char *host, *path, *query;
    } cases[] = {
        {"https://api.test:4433/a/b?x=1&y=%20#part", "api.test:4433", "/a/b", "x=1&y=%20"},
        {"https://api.test", "api.test", "/", ""},
        {"https://api.test?x=1", "api.test", "/", "x=1"},
        {"https://user:secret@api.test/u", "api.test", "/u", ""},
        {"https://[::1]:8443/v6", "[::1]:8443", "/v6", ""},
        {"https://api.test/\xc3\xbc%2F?q=\xc3\xbc", "api.test", "/%C3%BC%2F", "q=%C3%BC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QJsonObject seen = test::await(echoed(&connection, QUrl(QString::fromUtf8(c.url))));
        EXPECT_EQ(seen["host"].toString(), c.host);
        EXPECT_EQ(seen["path"].toString(), c.path);
        EXPECT_EQ(seen["query"].toString(), c.query);
    }
}

TEST_F(SecureTransport, WaiterMayDropTheConnectionThatResumedIt)
{
    auto opened = openH2();
    ASSERT_TRUE(opened.socket);
    const QPointer<QSslSocket> socket = opened.socket.get();
    auto owner = std::make_shared<std::unique_ptr<Http2Connection>>(
        std::make_unique<Http2Connection>(std::move(opened.socket)));

    // Streams answered at one moment, so that several end in the read whose
    // first waiter drops the connection: every waiter still hears how its
    // request went.
    const QUrl url(QStringLiteral("https://api.test:%1/together").arg(frontPort));
    togetherAt = QDateTime::currentMSecsSinceEpoch() + 500;
    std::vector<QCoro::Task<QString>> sent;
    for (int i = 0; i < 20; ++i)
        sent.push_back(sendAndDrop(owner, url));
    int ok = 0;
    for (auto &outcome : sent) {
        const QString result = test::await(std::move(outcome));
        if (result == QLatin1String("ok"))
            ++ok;
        else
            EXPECT_EQ(result, "connection closed");
    }
    EXPECT_GE(ok, 1);
    EXPECT_EQ(*owner, nullptr);
    // The socket, kept until the read returned, goes too.
    EXPECT_TRUE(test::waitUntil([&] { return socket.isNull(); }));
}

TEST_F(SecureTransport, FailuresAreTypedAndBadStatusesCarryTheResponse)
{
    fx::Forwarder forwarder(frontPort);
    auto http = client(forwarder);

    auto missing = [&] { return http->get("/missing"); };
    try {
        test::await(missing());
        FAIL() << "a 404 must fail";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::BadResponse);
        EXPECT_EQ(e.statusCode(), 404);
        EXPECT_EQ(e.header("x-why"), "gone");
        EXPECT_TRUE(e.body().contains("1001"));
    }

    RequestOptions anyStatus;
    // The same 404 is now a normal result: this option alone decides whether a bad status throws.
    anyStatus.statusMustSucceed = false;
    EXPECT_EQ(test::await(http->get("/missing", anyStatus)).statusCode, 404);

    RequestOptions impatient;
    // Overrides the client's 10000 ms for this request; the answer takes 3000 ms, so 300 ms is
    // sure to run out.
    impatient.receiveTimeoutMs = 300;
    try {
        test::await(http->get("/slow", impatient));
        FAIL() << "must time out";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::ReceiveTimeout);
    }

    RequestOptions cancellable;
    cancellable.cancelToken = CancelToken::create();
    auto pending = http->get("/slow", cancellable);
    // The delay lets the request get under way, so this cancels a running stream and not one that
    // was never sent. The token is captured by value and stays alive for the timer.
    QTimer::singleShot(100, [token = cancellable.cancelToken] { token->cancel("UserCancel"); });
    try {
        test::await(std::move(pending));
        FAIL() << "must be cancelled";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Cancelled);
        EXPECT_EQ(e.reason(), "UserCancel");
    }
    // The connection survived its reset streams.
    EXPECT_EQ(test::await(http->get("/api/status")).statusCode, 200);
    // Still the first connection: an error status, a timeout and a cancellation each end one
    // stream only.
    EXPECT_EQ(forwarder.accepted, 1);

    ClientOptions nowhere;
    // The name resolves as usual and only the port has no listener, so the failure is one of
    // connecting, not of lookup.
    nowhere.baseUrl = QStringLiteral("https://api.test:%1").arg(test::freePort());
    HttpClient refused(nowhere);
    secureDio(refused, std::nullopt);
    try {
        test::await(refused.get("/"));
        FAIL() << "nothing listens there";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::ConnectionFailure);
    }
}

TEST_F(SecureTransport, PinnedSecureAddressesAndTheFallbackToTheRealName)
{
    const QString pin = fx::certs().serverSha1;
    struct Case {
        const char *what;
        QString secureUri;
        bool succeeds;
        int connections;
    } cases[] = {
        {"front name with the server's pinned certificate", "http://pin.test/" + pin, true, 1},
        {"front name that validates normally: second attempt with the real name", "http://front.test/" + pin, true, 2},
        {"wrong fingerprint: no fallback", "http://pin.test/" + QString(40, 'a'), false, 1},
        {"fingerprint in upper case does not match", "http://pin.test/" + pin.toUpper(), false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new forwarder and client for each case: a connection kept from an earlier case would
        // hide how many attempts this one made.
        fx::Forwarder forwarder(frontPort);
        auto http = client(forwarder, QUrl(c.secureUri));
        try {
            const auto response = test::await(http->get("/api/status"));
            EXPECT_TRUE(c.succeeds);
            EXPECT_EQ(response.statusCode, 200);
        } catch (const TransportError &e) {
            EXPECT_FALSE(c.succeeds) << e.message().toStdString();
            EXPECT_EQ(e.kind(), TransportError::Kind::TlsFailure);
        }
        // Checked after success and failure alike. The number tells the cases apart: 1 means that
        // the first handshake settled it, 2 that the real name was tried afterwards.
        EXPECT_EQ(forwarder.accepted, c.connections);
    }
}

TEST_F(SecureTransport, ServerWithoutHttp2GetsHttp11)
{
    const quint16 port = test::freePort();
    auto h1only = fx::startNghttpx(port, server->port(), true);
    fx::Forwarder forwarder(port);
    auto http = client(forwarder);
    RequestOptions post;
    post.form({{"a", "1"}});
    const auto echoed = test::await(http->post("/api/v1/x", post)).json().toObject();
    EXPECT_EQ(echoed["body"].toString(), "a=1");
    EXPECT_EQ(test::await(http->get("/api/status")).statusCode, 200);
    // An address with a query but no path still asks for "/".
    const auto rooted = test::await(http->get(QStringLiteral("https://api.test:%1?x=1").arg(forwarder.port())));
    EXPECT_EQ(rooted.json().toObject()["path"].toString(), "/");
    EXPECT_EQ(rooted.json().toObject()["query"].toString(), "x=1");
}

TEST_F(SecureTransport, DownloadStreamsToAFileWithProgress)
{
    fx::Forwarder forwarder(frontPort);
    auto http = client(forwarder);
    const QString file = test::freshDir("download") + "/big.bin";
    qint64 lastReceived = 0, lastTotal = 0;
    int reports = 0;
    RequestOptions options;
    // Captures locals by reference, which holds because the download is awaited before they go out
    // of scope.
    options.onReceiveProgress = [&](qint64 received, qint64 total) {
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
        ++reports;
    };
    const auto response = test::await(http->download("/big", file, options));
    EXPECT_EQ(response.statusCode, 200);
    // The bytes went to the file, so the response must not hold a second copy in memory.
    EXPECT_TRUE(response.body.isEmpty());
    // A single report would mean that the file arrived in one piece instead of being streamed.
    EXPECT_GT(reports, 1);
    EXPECT_EQ(lastReceived, 1 << 20);
    EXPECT_EQ(lastTotal, 1 << 20);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(1 << 20, 'x'));

    // A failed download leaves nothing behind.
    const QString none = test::freshDir("download") + "/missing.bin";
    EXPECT_THROW(test::await(http->download("/missing", none)), TransportError);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(SecureTransport, PlainClientThroughAnHttpProxy)
{
    fx::HttpProxy proxy;
    ClientOptions options;
    // secureDio is not applied here, so this is the client's ordinary path with a proxy set.
    options.proxy = proxy.address();
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 10000;
    HttpClient client(options);

    // https: a CONNECT tunnel, TLS end to end with the server.
    const auto tunnelled = test::await(client.get(QStringLiteral("https://127.0.0.1:%1/api/status").arg(frontPort)));
    EXPECT_EQ(tunnelled.json().toObject()["path"].toString(), "/api/status");
    // ASSERT stops the test here, since first() on an empty list is not allowed.
    ASSERT_FALSE(proxy.requestLines.isEmpty());
    EXPECT_EQ(proxy.requestLines.first(), QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(frontPort).toUtf8());

    // http: the full address goes to the proxy.
    const auto plain = test::await(client.get("http://example.test/a?b=1"));
    EXPECT_EQ(plain.body, "proxied GET http://example.test/a?b=1 HTTP/1.1");
}

} // namespace
