// The address lists: what init loads and throws away, what the backend's
// lists replace, the secure address switch, and what reaches the transport.
#include "Backend.h"

#include "rpc/TiroDio.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/Zodevad.h"

#include <gtest/gtest.h>

namespace {

// fresh installs these as the endpoints' API bases, so falling back to the built-in list means
// exactly these two, in this order.
const QStringList kBuiltIn{"https://api1.test", "https://api2.test"};
const QString kSecureA = QStringLiteral("http://front-a.test/0123456789abcdef0123456789abcdef01234567");
const QString kSecureB = QStringLiteral("http://front-b.test/89abcdef0123456789abcdef0123456789abcdef");

class Dio : public ::testing::Test {
protected:
    void TearDown() override { rpctest::cleanUp(); }
    void SetUp() override { fresh(); }
    // Kept apart from SetUp so that a test can start over in the middle. It stops short of init,
    // because the tests first plant stored values for init to find.
    static void fresh()
    {
        rpctest::freshInstall();
        Endpoints e = Endpoints::current();
        e.apiBases = kBuiltIn;
        e.secureUris.clear();
        Endpoints::setCurrent(e);
    }
    // The nullopt default keeps a key that was never stored apart from one stored as empty text.
    static std::optional<QString> cached(const char *key) { return Cache::instance().getSync(QLatin1String(key), std::nullopt); }
    static void setCached(const char *key, const QString &value) { test::await(Cache::instance().set(QLatin1String(key), value)); }
    static void init() { test::await(dio().init()); }
    static TiroDio &dio() { return TiroDio::instance(); }
    // Reads through options without checking it, so it may be called only after init has given the
    // transport its options.
    static std::optional<QUrl> transportSecureUri() { return Zodevad::instance().options()->secureUri; }
};

TEST_F(Dio, FreshInstallUsesTheBuiltInListsWithoutSecureAddress)
{
    init();
    EXPECT_EQ(dio().apis, kBuiltIn);
    // fresh cleared the endpoints' secure list, yet three addresses are there: the client has its
    // own to fall back on.
    EXPECT_EQ(dio().secureUris.size(), 3);
    for (const QString &uri : dio().secureUris)
        EXPECT_TRUE(TiroDio::isSecureUrl(uri)) << uri.toStdString();
    EXPECT_EQ(dio().secureUriIndex, 0);
    // Having secure addresses does not switch them on. Until useSecureUri is called, the transport
    // gets none.
    EXPECT_FALSE(dio().useSecure);
    ASSERT_TRUE(Zodevad::instance().options().has_value());
    EXPECT_EQ(Zodevad::instance().options()->baseUrls, kBuiltIn);
    EXPECT_EQ(Zodevad::instance().options()->testPath, "/api/status");
    EXPECT_EQ(transportSecureUri(), std::nullopt);
}

TEST_F(Dio, InitKeepsValidDistinctStoredAddresses)
{
    // An unset optional means the key is not written at all, which differs from the last row,
    // where the cache holds empty text. Both stored lists go through the same checks, and the
    // built-in list steps in only when no address survives them.
    struct Case {
        const char *what;
        std::optional<QString> cachedApis;
        std::optional<QString> legacyApis;
        QStringList apis;
    } cases[] = {
        {"cache, de-duplicated and validated; http only on loopback",
         "https://a.test https://a.test ftp://x.test nonsense http://b.test:8080 http://127.0.0.1:8080", {},
         {"https://a.test", "http://127.0.0.1:8080"}},
        {"only clear-text addresses: the built-in list", "http://b.test http://10.0.0.1", {}, kBuiltIn},
        {"older settings key when the cache has none", {}, "https://old.test", {"https://old.test"}},
        {"cache wins over the older key", "https://new.test", "https://old.test", {"https://new.test"}},
        {"nothing valid: the built-in list", "ftp://x.test mailto:a@b", {}, kBuiltIn},
        {"empty text: the built-in list", "", {}, kBuiltIn},
    };
    for (const Case &c : cases) {
        // Without a new start for each row, a list stored by one case would still win over the
        // older key in the next.
        fresh();
        if (c.cachedApis)
            setCached("apis", *c.cachedApis);
        if (c.legacyApis)
            test::await(SettingService::instance().setString(QLatin1String(SettingKeys::kLegacyApis), *c.legacyApis));
        init();
        EXPECT_EQ(dio().apis, c.apis) << c.what;
    }
}

TEST_F(Dio, InitLoadsSecureAddressesAndIndex)
{
    // The index counts in the list after clean-up. The stored text has A, A, a pathless address
    // and B; what remains is A, B, so index 1 means B, not the second A.
    setCached("secure_urls", kSecureA + " " + kSecureA + " http://nopath.test " + kSecureB);
    setCached("secure_url_index", "1");
    init();
    EXPECT_EQ(dio().secureUris, (QStringList{kSecureA, kSecureB}));
    EXPECT_EQ(dio().secureUriIndex, 1);

    fresh();
    setCached("secure_urls", "http://nopath.test");
    // Text that is not a number counts as index 0, and a list with nothing valid gives way to the
    // built-in secure addresses.
    setCached("secure_url_index", "x");
    init();
    EXPECT_EQ(dio().secureUris, TiroDio::_kSecureUris());
    EXPECT_EQ(dio().secureUriIndex, 0);
}

TEST_F(Dio, UpdateApisStoresTheBackendsListAndEmptyRestoresTheBuiltIns)
{
    // Planted to show that updateApis removes the older key. If it stayed, init would take it up
    // again as soon as the cache entry was gone.
    test::await(SettingService::instance().setString(QLatin1String(SettingKeys::kLegacyApis), QStringLiteral("https://old.test")));
    init();
    test::await(dio().updateApis({"https://c.test", "https://c.test", "https://d.test"}, {}));
    EXPECT_EQ(dio().apis, (QStringList{"https://c.test", "https://d.test"}));
    // The stored text is the backend's list as received, duplicate included; de-duplication
    // applies to the list in memory and again whenever init loads it.
    EXPECT_EQ(cached("apis"), QStringLiteral("https://c.test https://c.test https://d.test"));
    EXPECT_EQ(SettingService::instance().getString(QLatin1String(SettingKeys::kLegacyApis)), std::nullopt);
    EXPECT_EQ(Zodevad::instance().options()->baseUrls, dio().apis);

    test::await(dio().updateApis({}, {}));
    EXPECT_EQ(dio().apis, kBuiltIn);
    // The removal may finish after updateApis has returned, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(test::waitUntil([] { return !cached("apis").has_value(); }));
    EXPECT_EQ(Zodevad::instance().options()->baseUrls, kBuiltIn);

    // A list with nothing usable cannot leave the run without an address.
    test::await(dio().updateApis({"not an address"}, {}));
    EXPECT_EQ(dio().apis, kBuiltIn);

    // The password and token never go to a clear-text address from the backend.
    test::await(dio().updateApis({"http://e.test", "https://f.test"}, {}));
    // Entries are judged one by one: the http address is dropped while the https one beside it is
    // kept.
    EXPECT_EQ(dio().apis, QStringList{"https://f.test"});
}

TEST_F(Dio, SameSecureListKeepsTheIndexANewOneStartsAtZero)
{
    init();
    test::await(dio().updateApis({}, {kSecureA, kSecureB}));
    EXPECT_EQ(dio().secureUris, (QStringList{kSecureA, kSecureB}));
    EXPECT_EQ(cached("secure_urls"), kSecureA + " " + kSecureB);
    // Choosing index 1 moves it off its default, so the next update can show whether an identical
    // list leaves it alone.
    test::await(dio().useSecureUri(1));
    EXPECT_EQ(cached("secure_url_index"), QStringLiteral("1"));

    test::await(dio().updateApis({}, {kSecureA, kSecureB}));
    EXPECT_EQ(dio().secureUriIndex, 1);

    // The new list has a single entry, where the old index 1 would point past the end. The reset
    // to 0 is stored as well, so the next init does not bring the old index back.
    test::await(dio().updateApis({}, {kSecureB}));
    EXPECT_EQ(dio().secureUris, QStringList{kSecureB});
    EXPECT_EQ(dio().secureUriIndex, 0);
    EXPECT_EQ(cached("secure_url_index"), QStringLiteral("0"));

    // Nothing valid in the new list: the old one stays.
    test::await(dio().updateApis({}, {"http://nopath.test"}));
    EXPECT_EQ(dio().secureUris, QStringList{kSecureB});
}

TEST_F(Dio, UseSecureUriSwitchesWhatTheTransportGets)
{
    setCached("secure_urls", kSecureA + " " + kSecureB);
    init();
    test::await(dio().useSecureUri(1));
    EXPECT_EQ(transportSecureUri(), QUrl(kSecureB));
    // 7 is out of range for two addresses, so the first is used, but the number is stored as
    // given; the last check in this test finds it there.
    test::await(dio().useSecureUri(7));
    EXPECT_EQ(transportSecureUri(), QUrl(kSecureA)) << "out of range: the first";
    test::await(dio().useSecureUri(-1));
    EXPECT_FALSE(dio().useSecure);
    EXPECT_EQ(transportSecureUri(), std::nullopt);
    // Options built anew must agree with the switch, or the next rebuild would bring the secure
    // address back.
    EXPECT_EQ(dio()._buildOptions().secureUri, std::nullopt);
    EXPECT_EQ(cached("secure_url_index"), QStringLiteral("7")) << "turning it off keeps the stored choice";
}

TEST_F(Dio, ResetForgetsTheBackendsLists)
{
    init();
    test::await(dio().updateApis({"https://c.test"}, {}));
    test::await(dio().reset());
    EXPECT_EQ(dio().apis, kBuiltIn);
    EXPECT_TRUE(test::waitUntil([] { return !cached("apis").has_value(); }));
}

TEST_F(Dio, UpdateApiIpsResolvesBuiltInAndCurrentHosts)
{
    // Only two names have an answer. api2.test gets an empty reply, which must leave it out of the
    // result without failing the whole lookup.
    fx::MiniServer doh(fx::dohHandler([](const QString &name) {
        if (name == QLatin1String("api1.test"))
            return fx::aAnswer(name, QStringLiteral("127.0.0.11"));
        if (name == QLatin1String("c.test"))
            return fx::aAnswer(name, QStringLiteral("127.0.0.12"));
        return QByteArray();
    }));
    DNS::setInstance(std::make_unique<DNS>(QList<QUrl>{QUrl(doh.url() + "/resolve")}, QList<QUrl>{}));
    init();
    test::await(dio().updateApis({"https://c.test"}, {}));
    const QSet<QString> ips = test::await(dio().updateApiIps());
    EXPECT_EQ(ips, (QSet<QString>{"127.0.0.11", "127.0.0.12"}));
    EXPECT_EQ(dio().apiIps, ips);
    EXPECT_EQ(TiroDio::_kApis(), kBuiltIn) << "the built-in list is not changed";
    // The DNS instance outlives this test but the doh server does not, so the resolver pointing at
    // it is replaced before the server goes away.
    DNS::setInstance(std::make_unique<DNS>(QList<QUrl>{}, QList<QUrl>{}));
}

// These checks work on the text alone, so no fixture, client or stored state is needed.
TEST(Addresses, BaseAndSecureAddressTests)
{
    struct Case {
        const char *text;
        bool http;
        bool secure;
        bool apiBase;
    } cases[] = {
        {"https://api.test", true, false, true},
        {"http://api.test:8080/base", true, true, false},
        {"https://127.0.0.1:4443", true, false, true},
        {"http://127.0.0.1:4443", true, false, true},   // development builds only
        {"http://[::1]:4443", true, false, true},
        {"http://127.0.0.1.example.test", true, false, false},
        {"ftp://api.test", false, false, false},
        {"api.test", false, false, false},
        {"https://", false, false, false},
        {"", false, false, false},
        {"http://front.test/0123456789abcdef0123456789abcdef01234567", true, true, false},
        {"socks://front.test/abc", false, true, false},
        {"http://front.test", true, false, false},
        {"/just/a/path", false, false, false},
        {"http://bad host/", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TiroDio::isHttpUrl(QString::fromLatin1(c.text)), c.http) << c.text;
        EXPECT_EQ(TiroDio::isSecureUrl(QString::fromLatin1(c.text)), c.secure) << c.text;
        EXPECT_EQ(TiroDio::isApiBase(QString::fromLatin1(c.text)), c.apiBase) << c.text;
    }
}

} // namespace
