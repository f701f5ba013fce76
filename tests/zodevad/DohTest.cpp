// DNS-over-HTTPS resolution, the answer cache and the transport's encrypted cache.
#include "Fixtures.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"

#include <QDateTime>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace {

// At file scope because a Qt message handler is a plain function and cannot capture anything.
// SetUp empties it, so a test sees only its own messages.
QStringList capturedLogs;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLogs.append(message);
}

// The settings store and the Cache are shared by the whole suite, and answers saved by one test
// are still there in the next. Tests therefore ask for host names of their own or write the "dns"
// value before loading it.
class Resolver : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The setting service has to be registered before the Cache is initialised, because the
        // Cache keeps its values in that service's preferences.
        ServiceRegistry::instance().put(test::await(SettingService::init(test::freshDir("prefs") + "/p.db")));
        test::await(Cache::instance().init());
    }
    void SetUp() override { capturedLogs.clear(); }

    static QUrl provider(const fx::MiniServer &server) { return QUrl(server.url() + "/resolve"); }
    // A port with no listener refuses the connection at once, so the provider fails without
    // waiting for a timeout.
    static QUrl deadProvider() { return QUrl(QStringLiteral("http://127.0.0.1:%1/resolve").arg(test::freePort())); }
    // Counts by the name in the query, so requests for other hosts on the same server do not
    // disturb the number.
    static int requestsFor(const fx::MiniServer &server, const QString &name)
    {
        int n = 0;
        for (const auto &r : server.requests)
            n += QUrlQuery(r.url).queryItemValue("name") == name;
        return n;
    }
};

TEST_F(Resolver, AnswersAreMatchedToTheNameAsked)
{
    // The handler sees the name as it arrives in the request. The caller asks for "UPPER.Test",
    // the comparison here is with "upper.test" and the record says "UPPER.TEST", so that case
    // passes only if the match ignores case.
    fx::MiniServer server(fx::dohHandler([](const QString &name) -> QByteArray {
        if (name == "cdn.test")   // a CNAME, then the address of the canonical name
            return R"({"Status":0,"Answer":[{"name":"cdn.test.","type":5,"TTL":60,"data":"edge.cdn.example."},
                       {"name":"edge.cdn.example.","type":1,"TTL":60,"data":"127.0.0.7"}]})";
        if (name == "dot.test")
            return fx::aAnswer("dot.test", "127.0.0.8");   // owner written with a trailing dot
        if (name == "upper.test")
            return R"({"Answer":[{"name":"UPPER.TEST","type":1,"TTL":60,"data":"127.0.0.9"}]})";
        if (name == "other.test")   // only records for some other name
            return R"({"Answer":[{"name":"elsewhere.test","type":5,"TTL":60,"data":"x."}]})";
        if (name == "broken.test")
            return "not json";
        // dohHandler turns an empty body into a well-formed reply without answers, so unknown.test
        // covers a valid negative answer while broken.test covers one that cannot be parsed.
        return {};
    }));
    DNS dns({provider(server)}, {});
    struct Case {
        QString host;
        std::optional<QString> address;
    } cases[] = {
        {"cdn.test", "127.0.0.7"},
        {"dot.test", "127.0.0.8"},
        {"UPPER.Test", "127.0.0.9"},
        {"other.test", std::nullopt},
        {"broken.test", std::nullopt},
        {"unknown.test", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(test::await(dns.lookupAsync(c.host)), c.address);
    }
    // Providers are asked in lower case; DNS keeps the caller's spelling.
    EXPECT_EQ(requestsFor(server, "upper.test"), 1);
    // The key is the host as the caller wrote it, followed by ":A" for the record type.
    EXPECT_EQ(dns.freshAnswers().value("UPPER.Test:A"), "127.0.0.9");

    // The relabelled copy is what the resolver cached for the name asked.
    const auto cached = dns.doh().answerCache().lookup("cdn.test");
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached.first().data, "127.0.0.7");
    EXPECT_EQ(cached.first().provider, provider(server));
}

TEST_F(Resolver, ConcurrentLookupsOfOneNameSendOneSetOfRequests)
{
    auto handler = fx::dohHandler([](const QString &name) { return fx::aAnswer(name, "127.0.0.5"); });
    fx::MiniServer a(handler), b(handler);
    DNS dns({provider(a), provider(b)}, {});
    // Both lookups are started before either is awaited, so the second finds the first still
    // running. Awaiting the first here would test the fresh answers instead.
    auto first = dns.lookupAsync("join.test");
    auto second = dns.lookupAsync("join.test");
    EXPECT_EQ(test::await(std::move(first)), "127.0.0.5");
    EXPECT_EQ(test::await(std::move(second)), "127.0.0.5");
    // One lookup asks both providers, which makes 2 requests. Two independent lookups would have
    // made 4.
    EXPECT_EQ(requestsFor(a, "join.test") + requestsFor(b, "join.test"), 2);
    // Later lookups in the run come from the fresh answers.
    EXPECT_EQ(test::await(dns.lookupAsync("join.test")), "127.0.0.5");
    EXPECT_EQ(requestsFor(a, "join.test") + requestsFor(b, "join.test"), 2);
}

TEST_F(Resolver, BackupGroupAnswersWhenEveryPrimaryProviderFails)
{
    // The handler is process-wide, so it is removed again before the log is checked and before
    // other tests run.
    qInstallMessageHandler(capture);
    fx::MiniServer empty(fx::dohHandler([](const QString &) { return QByteArray(); }));
    fx::MiniServer backup(fx::dohHandler([](const QString &name) { return fx::aAnswer(name, "127.0.0.6"); }));
    // The primary providers fail in two ways, one with an empty answer and one with a refused
    // connection. Both have to be over before the backup is asked.
    DNS dns({provider(empty), deadProvider()}, {provider(backup)});
    EXPECT_EQ(test::await(dns.lookupAsync("backup.test")), "127.0.0.6");
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(capturedLogs.join('\n').contains("retry with backup providers. domain: backup.test"));
    EXPECT_TRUE(capturedLogs.join('\n').contains("; provider: " + provider(backup).toString()));
}

TEST_F(Resolver, PersistedAnswerServesAtOnceWithNoProviderUp)
{
    // The saved form is a JSON object from "name:A" to the address. With only a dead provider
    // configured, the address can come from nowhere else, and fresh.test confirms that the
    // provider gives nothing.
    test::await(Cache::instance().set("dns", R"({"saved.test:A":"127.0.0.4"})"));
    DNS dns({deadProvider()}, {});
    test::await(dns._load());
    EXPECT_EQ(test::await(dns.lookupAsync("saved.test")), "127.0.0.4");
    EXPECT_EQ(test::await(dns.lookupAsync("fresh.test")), std::nullopt);

    // A corrupt value is ignored.
    test::await(Cache::instance().set("dns", R"({"saved.test:A":7})"));
    test::await(dns._load());
    // The number 7 stands where a string is expected. The map is empty although the earlier load
    // had filled it, so a load replaces what was there.
    EXPECT_TRUE(dns.loadedAnswers().isEmpty());

    // New answers are persisted next to the loaded ones; clear forgets both.
    test::await(Cache::instance().set("dns", R"({"saved.test:A":"127.0.0.4"})"));
    fx::MiniServer server(fx::dohHandler([](const QString &name) { return fx::aAnswer(name, "127.0.0.3"); }));
    DNS live({provider(server)}, {});
    test::await(live._load());
    EXPECT_EQ(test::await(live.lookupAsync("new.test")), "127.0.0.3");
    // The lookup returns before its answer is necessarily stored, so the test waits for the save.
    // The next check shows that saving kept the older entry.
    EXPECT_TRUE(test::waitUntil([] { return Cache::instance().getSync("dns").contains("new.test:A"); }));
    EXPECT_TRUE(Cache::instance().getSync("dns").contains("saved.test:A"));
    test::await(live.clear());
    // "{}" is also the default passed in, so a removed value and a stored empty object both pass.
    EXPECT_EQ(test::await(Cache::instance().get("dns", "{}")), "{}");
}

TEST_F(Resolver, ProviderGroups)
{
    Endpoints e = Endpoints::builtIn();
    e.dohProviders = QStringList{"https://127.0.0.1:1/dns-query", "https://127.0.0.1:2/dns-query"};
    e.dohBackupProviders = QStringList{"https://127.0.0.1:3/resolve"};
    // Replaces the endpoints for the whole process. It has to come before the DNS objects are
    // made, since they are given only the groups and take the addresses from here.
    Endpoints::setCurrent(e);
    const QList<QUrl> overseas{QUrl(e.dohProviders[0]), QUrl(e.dohProviders[1])}, china{QUrl(e.dohBackupProviders[0])};
    // The first flag selects the china list and the second the overseas list. With both set,
    // overseas is primary and china the backup; china alone moves up to primary, with no backup.
    struct Case {
        DNS::Groups groups;
        QList<QUrl> primary, backup;
    } cases[] = {
        {{true, true}, overseas, china},
        {{false, true}, overseas, {}},
        {{true, false}, china, {}},
    };
    for (const auto &c : cases) {
        DNS dns(c.groups);
        EXPECT_EQ(dns.doh().providers(), c.primary);
        EXPECT_EQ(dns.doh().backupProviders(), c.backup);
    }
}

// Takes the addresses by value because the coroutine is suspended while the timer runs, and a
// reference to a temporary list would be dangling by then. A QCoro task starts when it is called,
// so several of them wait side by side.
QCoro::Task<QList<DoHAnswer>> after(int ms, QList<QString> addresses, bool fails = false)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (fails)
        throw std::runtime_error("failed after " + std::to_string(ms));
    QList<DoHAnswer> answers;
    for (const auto &a : addresses)
        answers.append(DoHAnswer{"x", 60, 1, a, 0, std::nullopt});
    co_return answers;
}

TEST(DohAny, FirstNonEmptyWinsElseTheLastDecides)
{
    // Folds the three outcomes into one string: the first address, "empty" for a list without
    // answers, or the text of the exception.
    auto run = [](std::vector<QCoro::Task<QList<DoHAnswer>>> tasks) -> QString {
        try {
            const auto answers = test::await(_any(std::move(tasks)));
            return answers.isEmpty() ? "empty" : answers.first().data;
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    // By time the outcomes are a failure at 10 ms, an empty list at 20 and an address at 30.
    // Neither of the first two ends the wait, so "slow" wins.
    std::vector<QCoro::Task<QList<DoHAnswer>>> t1;
    t1.push_back(after(10, {}, true));
    t1.push_back(after(30, {"slow"}));
    t1.push_back(after(20, {}));
    EXPECT_EQ(run(std::move(t1)), "slow");

    std::vector<QCoro::Task<QList<DoHAnswer>>> t2;
    t2.push_back(after(10, {}));
    t2.push_back(after(30, {}, true));
    EXPECT_EQ(run(std::move(t2)), "failed after 30");

    // The failure comes first by time though last in the vector, and the empty list at 30 ms
    // decides. Order of completion counts, not position.
    std::vector<QCoro::Task<QList<DoHAnswer>>> t3;
    t3.push_back(after(30, {}));
    t3.push_back(after(10, {}, true));
    EXPECT_EQ(run(std::move(t3)), "empty");

    EXPECT_EQ(run({}), "futures is empty");
}

TEST(DohAnswerCacheTest, ExpiredAnswersAreDroppedAndUpdatesReplacePerName)
{
    DohAnswerCache cache;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    cache.updateRecords({DoHAnswer{"a.test", 60, 1, "127.0.0.1", now + 60000, std::nullopt},
                         DoHAnswer{"a.test", 60, 1, "127.0.0.2", now - 1, std::nullopt},
                         DoHAnswer{"b.test", 60, 1, "127.0.0.3", now + 60000, std::nullopt}});
    ASSERT_EQ(cache.lookup("a.test").size(), 1);
    EXPECT_EQ(cache.lookup("a.test").first().data, "127.0.0.1");
    // Replaces everything held for a.test instead of adding to it, and leaves b.test alone.
    cache.updateRecords({DoHAnswer{"a.test", 60, 1, "127.0.0.9", now + 60000, std::nullopt}});
    ASSERT_EQ(cache.lookup("a.test").size(), 1);
    EXPECT_EQ(cache.lookup("a.test").first().data, "127.0.0.9");
    EXPECT_EQ(cache.lookup("b.test").size(), 1);
    EXPECT_TRUE(cache.lookup("c.test").isEmpty());
}

TEST(CacheTest, EncipheredValuesUnderTheirOwnKeys)
{
    // Before the store is open every read is the default.
    test::renew<Cache>();
    // Taken after the renewal, so it refers to the new instance, which has not been initialised
    // even if other tests ran before.
    Cache &cache = Cache::instance();
    EXPECT_EQ(cache.getSync("dns", "{}"), "{}");
    // Run alone, this test has no setting service yet; after the Resolver suite there is one, and
    // it is used as it is. That is also why "dns" is removed before the default is checked.
    if (!ServiceRegistry::instance().find<SettingService>())
        ServiceRegistry::instance().put(test::await(SettingService::init(test::freshDir("prefs2") + "/p.db")));
    test::await(cache.init());
    test::await(cache.remove("dns"));
    EXPECT_EQ(test::await(cache.get("dns", "{}")), "{}");

    auto &prefs = SettingService::instance().preferences();
    test::await(cache.set("baseUrl", "https://api.test"));
    // Reads the raw preference under its prefixed key, going round the Cache, to see the
    // enciphered text and not the value.
    const auto firstStored = prefs.value("__cache__:baseUrl");
    test::await(cache.set("baseUrl", "https://api.test"));
    const auto secondStored = prefs.value("__cache__:baseUrl");
    EXPECT_EQ(test::await(cache.get("baseUrl")), "https://api.test");
    ASSERT_TRUE(firstStored && secondStored);
    // The same address was stored twice and gave two different texts, so equal values cannot be
    // recognised by comparing what is stored.
    EXPECT_NE(std::get<QString>(*firstStored), std::get<QString>(*secondStored));
    EXPECT_FALSE(std::get<QString>(*secondStored).contains("api.test"));

    // A value that does not decipher reads as the default.
    test::await(prefs.set("__cache__:apis", QStringLiteral("garbage")));
    EXPECT_EQ(cache.getSync("apis", "fallback"), "fallback");
}

} // namespace
