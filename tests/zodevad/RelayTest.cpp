// The loopback relay: wrapping, pass-through and its own answers.
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/HTTP.h"
#include "http/HttpClient.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class Relay : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fx::useFreshTransportState();
    }

    fx::MiniServer upstream{[](const fx::MiniServer::Request &r) {
        fx::MiniServer::Reply reply;
        if (r.url.path() == QLatin1String("/gone")) {
            reply.status = 404;
            reply.headers = {{"X-Upstream", "yes"}, {"Content-Type", "text/html"}};
            reply.body = "<h1>nope</h1>";
            return reply;
        }
        reply.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=60"}};
        reply.body = "PNG:" + r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        return reply;
    }};

    static HttpResponse fetch(const QString &url, QByteArray method = "GET")
    {
        HttpClient client;
        RequestOptions options;
        options.method = method;
        options.statusMustSucceed = false;
        return test::await(client.request(url, options));
    }
};

TEST_F(Relay, WrappedAddressesDecodeBackAndRoundTrip)
{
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
    EXPECT_EQ(upstream.requests.last().url.path(), "/pics/a b&c.png");
    EXPECT_EQ(QUrlQuery(upstream.requests.last().url).queryItemValue("name", QUrl::FullyDecoded), "x y");
    EXPECT_TRUE(response.body.startsWith("PNG:/pics/"));
}

TEST_F(Relay, OwnAnswersAndUpstreamStatusesPassThrough)
{
    test::await(HTTP::instance().start());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(HTTP::instance().serverPort());
    const QString gone = QString::fromLatin1(QUrl::toPercentEncoding(upstream.url() + "/gone"));
    struct Case {
        QByteArray method;
        QString url;
        int status;
        QByteArray body;
    } cases[] = {
        {"GET", base + "/proxy", 400, "Bad Request"},
        {"GET", base + "/other?uri=x", 404, "Not Found"},
        {"POST", base + "/proxy?uri=" + gone, 405, "Method Not Allowed"},
        {"GET", base + "/proxy?uri=" + gone, 404, "<h1>nope</h1>"},
        {"GET", base + "/proxy?uri=file%3A%2F%2F%2Fetc%2Fpasswd", 500, "Internal Server Error"},
        {"GET", base + QStringLiteral("/proxy?uri=http%3A%2F%2F127.0.0.1%3A%1%2F").arg(test::freePort()), 500,
         "Internal Server Error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto response = fetch(c.url, c.method);
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.body, c.body);
        if (c.status == 404 && c.body.startsWith("<h1>")) {
            EXPECT_EQ(response.header("x-upstream"), "yes");
        }
    }
}

TEST_F(Relay, BusyPortFallsBackToAFreeOne)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    test::await(HTTP::instance().start());
    HTTP::instance().setPort(squatter.serverPort());   // restarts on the busy port
    const auto wrapped = test::await(HTTP::instance().wrap(upstream.url() + "/x"));
    ASSERT_TRUE(wrapped);
    EXPECT_NE(HTTP::instance().serverPort(), squatter.serverPort());
    EXPECT_GT(HTTP::instance().serverPort(), 0);
    EXPECT_EQ(fetch(*wrapped).statusCode, 200);
}

} // namespace
