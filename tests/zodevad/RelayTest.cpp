// The loopback relay: wrapping, pass-through and its own answers.
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/HTTP.h"
#include "http/HttpClient.h"

#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Runs the loopback relay in front of a local upstream whose answers include headers and markup
// that must not get through. Tests obtain a keyed address from wrap(), then request it either
// through HttpClient or as hand-written bytes on a socket, and compare status, headers and body.
// The relay is one shared instance, so its port, key and limits outlive a single test; limits are
// put back after each one.
class Relay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fx::useFreshTransportState();
    }
    // Without this, a test that lowers maxClients or maxBody would leave the next one with a relay
    // that turns its requests away.
    void TearDown() override { HTTP::instance().setLimits({}); }

    fx::MiniServer upstream{[](const fx::MiniServer::Request &r) {
        fx::MiniServer::Reply reply;
        const QString path = r.url.path();
        if (path == QLatin1String("/gone")) {
            reply.status = 404;
            reply.headers = {{"X-Upstream", "yes"}, {"Content-Type", "text/html"}};
            reply.body = "<h1>nope</h1>";
        } else if (path == QLatin1String("/page.html")) {
            // The status stays 200, so the content type is the only reason the relay has to refuse
            // this answer.
            reply.headers = {{"Content-Type", "text/html"}};
            reply.body = "<script>steal()</script>";
        } else {
            // Content-Type and Cache-Control are expected to reach the client; the cookie, the
            // redirect target and the CORS header are expected to be dropped.
            reply.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=60"},
                             {"Set-Cookie", "session=upstream"}, {"Location", "http://127.0.0.1:1/"},
                             {"Access-Control-Allow-Origin", "*"}};
            // Echoes path and query, so a test can tell which address was fetched: a request for
            // /logo.png gives "PNG:/logo.png".
            reply.body = "PNG:" + r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        }
        return reply;
    }};

    static HttpResponse fetch(const QString &url, QByteArray method = "GET")
    {
        HttpClient client;
        RequestOptions options;
        options.method = method;
        // Refusals and upstream errors come back as ordinary responses to compare; otherwise the
        // client would throw a TransportError for them.
        options.statusMustSucceed = false;
        return test::await(client.request(url, options));
    }

    struct Raw {
        int status = 0;
        QByteArray head;
        QByteArray body;
        // A search without regard to case over the whole head, not a parsed lookup. A prefix is
        // enough: "access-control" finds any header that starts with it.
        bool hasHeader(const char *line) const { return head.toLower().contains(QByteArray(line).toLower()); }
    };
    // One request with exactly the given head lines; the relay closes after answering.
    static Raw send(const QByteArray &requestHead)
    {
        // A bare socket lets a case leave out Host, send it twice or add a malformed line.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, HTTP::instance().serverPort());
        EXPECT_TRUE(socket.waitForConnected(3000));
        // Adds the end of the last line and the blank line, so callers pass the head without a
        // trailing line break.
        socket.write(requestHead + "\r\n\r\n");
        QByteArray data;
        // The end of the answer is recognised by the connection closing, not by a length, so a
        // relay that kept the connection open would fail here.
        EXPECT_TRUE(test::waitUntil([&] {
            data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        data += socket.readAll();
        Raw raw;
        const qsizetype end = data.indexOf("\r\n\r\n");
        // "HTTP/1.1 403 Forbidden" split at spaces has "403" at index 1. With no answer at all the
        // value is empty and the status becomes 0.
        raw.status = data.split(' ').value(1).toInt();
        raw.head = data.left(end);
        // If the blank line never came, end is -1 and the body stays empty rather than starting
        // inside the head.
        raw.body = end < 0 ? QByteArray() : data.mid(end + 4);
        return raw;
    }

    // The wrapped address's target (path and query) for an upstream path.
    QByteArray wrappedTarget(const QString &path)
    {
        const auto wrapped = test::await(HTTP::instance().wrap(upstream.url() + path));
        EXPECT_TRUE(wrapped);
        // value_or keeps a failed wrap from reading an empty optional, since EXPECT_TRUE does not
        // stop the function.
        return QUrl(wrapped.value_or(QString())).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }
    // The port is read on each call because a restart of the relay can change it.
    static QByteArray ownHost() { return "Host: 127.0.0.1:" + QByteArray::number(HTTP::instance().serverPort()); }
};

TEST_F(Relay, WrappedAddressesDecodeBackAndRoundTrip)
{
    // The space, "&" and "?" must survive being nested in the uri parameter. Left unescaped, the
    // "&" in "a b&c.png" would end the value after "a b".
    const QString address = upstream.url() + "/pics/a b&c.png?size=2&name=x y";
    const auto wrapped = test::await(HTTP::instance().wrap(address));
    ASSERT_TRUE(wrapped);
    EXPECT_TRUE(wrapped->startsWith("http://127.0.0.1:"));
    EXPECT_EQ(QUrlQuery(QUrl(*wrapped)).queryItemValue("uri", QUrl::FullyDecoded), address);

    const auto response = fetch(*wrapped);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.header("content-type"), "image/png");
    EXPECT_EQ(response.header("cache-control"), "max-age=60");
    ASSERT_FALSE(upstream.requests.isEmpty());
    // Checks the second leg: the relay must decode the parameter once and encode it again for the
    // upstream, leaving "&" in the path and "x y" in the query.
    EXPECT_EQ(upstream.requests.last().url.path(), "/pics/a b&c.png");
    EXPECT_EQ(QUrlQuery(upstream.requests.last().url).queryItemValue("name", QUrl::FullyDecoded), "x y");
    EXPECT_TRUE(response.body.startsWith("PNG:/pics/"));
}

// Any page in the user's browser can reach the relay: only the application's
// own image requests are served.
TEST_F(Relay, ServesOnlyTheApplicationsImageRequests)
{
    const QByteArray good = wrappedTarget("/logo.png");
    QByteArray wrongKey = good;
    // Changes only the first character of the key: "a" becomes "b", anything else becomes "a". The
    // result has the same length and is sure to differ.
    wrongKey.replace(wrongKey.indexOf("key=") + 4, 1, wrongKey.at(wrongKey.indexOf("key=") + 4) == 'a' ? "b" : "a");
    QByteArray noKey = good;
    // Cuts from "key=" through the next "&", so "?key=K&uri=U" becomes "?uri=U". This counts on
    // another parameter following the key.
    noKey.remove(noKey.indexOf("key="), noKey.indexOf('&', noKey.indexOf("key=")) - noKey.indexOf("key=") + 1);
    const QByteArray port = QByteArray::number(HTTP::instance().serverPort());
    struct Case {
        const char *what;
        QByteArray head;
        int status;
    } cases[] = {
        {"good image request", "GET " + good + " HTTP/1.1\r\n" + ownHost(), 200},
        {"good, by name", "GET " + good + " HTTP/1.1\r\nHost: localhost:" + port, 200},
        {"no key", "GET " + noKey + " HTTP/1.1\r\n" + ownHost(), 403},
        {"wrong key", "GET " + wrongKey + " HTTP/1.1\r\n" + ownHost(), 403},
        {"foreign Host (rebound DNS name)", "GET " + good + " HTTP/1.1\r\nHost: evil.test:" + port, 403},
        {"no Host", "GET " + good + " HTTP/1.1", 403},
        {"two Hosts", "GET " + good + " HTTP/1.1\r\n" + ownHost() + "\r\nHost: evil.test", 403},
        {"cross-site Origin", "GET " + good + " HTTP/1.1\r\n" + ownHost() + "\r\nOrigin: http://evil.test", 403},
        {"cross-site fetch", "GET " + good + " HTTP/1.1\r\n" + ownHost() + "\r\nSec-Fetch-Site: cross-site", 403},
        {"HTML answer", "GET " + wrappedTarget("/page.html") + " HTTP/1.1\r\n" + ownHost(), 415},
        {"upstream error keeps its status, not its body", "GET " + wrappedTarget("/gone") + " HTTP/1.1\r\n" + ownHost(), 404},
        {"malformed head", "GET " + good + " HTTP/1.1\r\n" + ownHost() + "\r\nno colon here", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Raw raw = send(c.head);
        EXPECT_EQ(raw.status, c.status);
        // Checked for each case, so refusals need the protective headers as much as images do.
        EXPECT_TRUE(raw.hasHeader("X-Content-Type-Options: nosniff"));
        EXPECT_TRUE(raw.hasHeader("Content-Security-Policy: sandbox"));
        for (const char *dropped : {"set-cookie", "location", "access-control", "x-upstream"})
            EXPECT_FALSE(raw.hasHeader(dropped)) << dropped;
        if (c.status == 200) {
            EXPECT_TRUE(raw.hasHeader("Content-Type: image/png"));
            EXPECT_TRUE(raw.body.startsWith("PNG:/logo.png"));
        } else {
            // The upstream's /gone and /page.html bodies both contain markup, so a "<" here would
            // mean that one was passed on.
            EXPECT_FALSE(raw.body.contains("<")) << raw.body.constData();
        }
    }
}

TEST_F(Relay, OwnAnswersAndUpstreamFailures)
{
    // The port is needed for the base address, so the relay has to be listening first.
    test::await(HTTP::instance().start());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(HTTP::instance().serverPort());
    // The key is read back out of a wrapped address; the path wrapped here does not matter.
    const QByteArray key = QUrlQuery(QUrl(QString::fromLatin1(wrappedTarget("/x")))).queryItemValue("key").toLatin1();
    const QString keyed = base + "/proxy?key=" + QString::fromLatin1(key) + "&uri=";
    // The first two cases carry no key yet expect 400 and 404, not 403: a missing uri and an
    // unknown path are decided before the key. In the last address arg() replaces only the
    // lowest-numbered marker, %1, so the "%2" and "%3" that begin the escapes %2F and %3A stay as
    // they are.
    struct Case {
        QByteArray method;
        QString url;
        int status;
        QByteArray body;
    } cases[] = {
        {"GET", base + "/proxy", 400, "Bad Request"},
        {"GET", base + "/other?uri=x", 404, "Not Found"},
        {"POST", keyed + "x", 405, "Method Not Allowed"},
        {"GET", keyed + "file%3A%2F%2F%2Fetc%2Fpasswd", 500, "Internal Server Error"},
        {"GET", keyed + QStringLiteral("http%3A%2F%2F127.0.0.1%3A%1%2F").arg(test::freePort()), 500,
         "Internal Server Error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto response = fetch(c.url, c.method);
        EXPECT_EQ(response.statusCode, c.status);
        // The exact text matters: a file address and a refused connection give the same body, so
        // the caller does not learn the cause.
        EXPECT_EQ(response.body, c.body);
    }
}

TEST_F(Relay, TheCapRefusesMoreClientsAndSilentOrTalkativeOnesAreDropped)
{
    test::await(HTTP::instance().start());
    HTTP::Limits limits;
    limits.maxClients = 1;
    HTTP::instance().setLimits(limits);
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, HTTP::instance().serverPort());
    ASSERT_TRUE(first.waitForConnected(3000));
    // The relay must have counted the first client before the second connects, or the second could
    // take the only place.
    ASSERT_TRUE(test::waitUntil([] { return HTTP::instance().clientCount() == 1; }));
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, HTTP::instance().serverPort());
    // The system may complete the connection before the relay turns it away, so the test waits for
    // the close instead of expecting the connect to fail.
    EXPECT_TRUE(test::waitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);
    first.abort();
    // The place must be free again before the next part, which also waits for a count of zero.
    ASSERT_TRUE(test::waitUntil([] { return HTTP::instance().clientCount() == 0; }));

    // A client that sends no head goes once its time is up.
    limits = {};
    limits.headTimeoutMs = 200;
    HTTP::instance().setLimits(limits);
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, HTTP::instance().serverPort());
    ASSERT_TRUE(silent.waitForConnected(3000));
    EXPECT_TRUE(test::waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(test::waitUntil([] { return HTTP::instance().clientCount() == 0; }));

    // A client that keeps sending after its head is cut off.
    limits = {};
    limits.maxBody = 1024;
    HTTP::instance().setLimits(limits);
    QTcpSocket talker;
    talker.connectToHost(QHostAddress::LocalHost, HTTP::instance().serverPort());
    ASSERT_TRUE(talker.waitForConnected(3000));
    // The head is complete and carries a good key; only the 4096 bytes after it, against a limit
    // of 1024, give a reason to refuse.
    talker.write("GET " + wrappedTarget("/big.png") + " HTTP/1.1\r\n" + ownHost() + "\r\n\r\n" + QByteArray(4096, 'x'));
    QByteArray answer;
    EXPECT_TRUE(test::waitUntil([&] {
        answer += talker.readAll();
        return talker.state() == QAbstractSocket::UnconnectedState;
    }));
    // An empty answer passes too: the client may be cut off before it reads any status line.
    EXPECT_FALSE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
}

TEST_F(Relay, BusyPortFallsBackToAFreeOne)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    // Started first so that setPort acts on a running relay.
    test::await(HTTP::instance().start());
    HTTP::instance().setPort(squatter.serverPort());   // restarts on the busy port
    // Wrapped after the port change because the address contains the port; one made earlier would
    // point at the old port.
    const auto wrapped = test::await(HTTP::instance().wrap(upstream.url() + "/x"));
    ASSERT_TRUE(wrapped);
    EXPECT_NE(HTTP::instance().serverPort(), squatter.serverPort());
    // A port of 0 would also differ from the busy one, so the check above alone would pass for a
    // relay that is not listening.
    EXPECT_GT(HTTP::instance().serverPort(), 0);
    EXPECT_EQ(fetch(*wrapped).statusCode, 200);
}

} // namespace
