// Base-address racing: which address wins, what is remembered, when nothing happens.
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/Zodevad.h"

#include <gtest/gtest.h>

namespace {

// Races a refusing port against a local server that answers any request with an empty 200. The
// settings store and the cache on it last for the whole suite, while each test gets a new Zodevad
// and a cache without a stored winner, so no earlier race decides the outcome. Tests pass
// candidate addresses to init or update, then read the address in use and the number of status
// probes the server saw.
class Race : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fx::useFreshTransportState();
    }
    void SetUp() override
    {
        test::renew<Zodevad>();
        test::await(Cache::instance().remove("baseUrl"));
    }

    static int statusRequests(const fx::MiniServer &server)
    {
        // Only /api/status counts as a probe; each comparison adds 0 or 1.
        int n = 0;
        for (const auto &r : server.requests)
            n += r.url.path() == QLatin1String("/api/status");
        return n;
    }
    // Nothing listens on the port, so connecting fails at once instead of timing out. Another call
    // may give another port, so tests read the address back from their options.
    static QString refusing() { return QStringLiteral("http://127.0.0.1:%1").arg(test::freePort()); }

    fx::MiniServer good{[](const fx::MiniServer::Request &) { return fx::MiniServer::Reply{}; }};
};

TEST_F(Race, OneBaseAddressIsNeverTested)
{
    ZodevadOptions options;
    options.baseUrls = {good.url()};
    test::await(Zodevad::instance().init(options));
    auto client = test::await(Zodevad::instance().fastDio()->asyncGet());
    EXPECT_EQ(client->options().baseUrl, good.url());
    EXPECT_EQ(Zodevad::instance().fastDio()->currentBaseUrl(), good.url());
    EXPECT_EQ(statusRequests(good), 0);
}

TEST_F(Race, AnAddressThatAnswersBeatsOneThatFailsAtOnce)
{
    ZodevadOptions options;
    // The failing address comes first: its failure arrives before any answer, and the fallback to
    // the first address differs from the expected winner.
    options.baseUrls = {refusing(), good.url()};
    test::await(Zodevad::instance().init(options));
    // Before any race the first address is handed out; the race runs in the background.
    EXPECT_EQ(Zodevad::instance().get()->options().baseUrl, options.baseUrls.first());
    EXPECT_TRUE(test::waitUntil([] { return Zodevad::instance().fastDio()->currentBaseUrl().has_value(); }));
    EXPECT_EQ(Zodevad::instance().fastDio()->currentBaseUrl(), good.url());
    EXPECT_EQ(Zodevad::instance().get()->options().baseUrl, good.url());
    EXPECT_EQ(statusRequests(good), 1);
    // The winner is remembered for the next run.
    EXPECT_TRUE(test::waitUntil([&] { return Cache::instance().getSync("baseUrl") == good.url(); }));

    // Within the result's lifetime no new race starts.
    test::await(Zodevad::instance().fastDio()->asyncGet());
    EXPECT_EQ(statusRequests(good), 1);
}

TEST_F(Race, RememberedWinnerIsUsedOnlyWhileItIsStillACandidate)
{
    const QString second = good.url();
    struct Case {
        QString remembered;
        QString expected;
    } cases[] = {
        {"http://127.0.0.1:1", "http://127.0.0.1:2"},   // no longer listed: the first address
        {second, second},
    };
    for (const auto &c : cases) {
        // A new instance for each case, so the first case's address cannot carry over into the
        // second.
        test::renew<Zodevad>();
        test::await(Cache::instance().set("baseUrl", c.remembered));
        ZodevadOptions options;
        options.baseUrls = {"http://127.0.0.1:2", second};
        options.durationMs = 600000;
        test::await(Zodevad::instance().update(options, true));
        // Read straight after the update, with no wait for a race: the remembered address must
        // already be in use by then.
        EXPECT_EQ(Zodevad::instance().get()->options().baseUrl, c.expected);
    }
}

TEST_F(Race, UpdateWithTheSameAddressesInAnotherOrderDoesNothing)
{
    ZodevadOptions options;
    options.baseUrls = {"http://127.0.0.1:2", good.url()};
    test::await(Zodevad::instance().init(options));
    const auto before = Zodevad::instance().fastDio();

    ZodevadOptions reordered = options;
    reordered.baseUrls = {good.url(), "http://127.0.0.1:2"};
    test::await(Zodevad::instance().update(reordered));
    // Comparing the object itself shows that nothing was rebuilt, which comparing addresses could
    // not.
    EXPECT_EQ(Zodevad::instance().fastDio(), before);

    ZodevadOptions withSecure = reordered;
    // The path has the 40 hex digits of a SHA-1 fingerprint. The addresses stay the same, so the
    // new object comes from secureUri alone.
    withSecure.secureUri = QUrl("http://front.test/" + QString(40, 'a'));
    test::await(Zodevad::instance().update(withSecure));
    EXPECT_NE(Zodevad::instance().fastDio(), before);
}

TEST(ZodevadOptionsTest, Equality)
{
    auto timeouts = std::make_shared<const ClientOptions>();
    ZodevadOptions a;
    a.baseUrls = {"https://a", "https://b"};
    a.options = timeouts;
    ZodevadOptions b = a;
    // Order and duplicates do not count: {b, a, a} equals {a, b}.
    b.baseUrls = {"https://b", "https://a", "https://a"};
    EXPECT_TRUE(a == b);
    b.options = std::make_shared<const ClientOptions>();   // equal values, another object
    EXPECT_FALSE(a == b);
    b = a;
    b.durationMs = 1000;
    EXPECT_FALSE(a == b);
    // Starting again from a copy keeps each check down to one difference.
    b = a;
    b.testPath = "/elsewhere";   // not part of equality
    EXPECT_TRUE(a == b);
}

} // namespace
