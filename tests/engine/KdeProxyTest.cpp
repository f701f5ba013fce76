// KDE Plasma's desktop proxy settings: proxy_conf_helper writing kioslaverc
// through KDE's own tools (in this test's private configuration folder),
// KdeProxyStore reading them back as typed facts, and the switcher verifying
// and repairing them as it does on GNOME.
#include "proxy/KdeProxyStore.h"
#include "proxy/SystemProxySwitcher.h"

#include "ProxyFacts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using test::manual;
using test::settingsOf;

namespace {

// Gives the program's exit code, or -1 if it could not start, crashed or was still running after
// 20 seconds, so a check for 0 fails on any of these. The program has ended by the time a code
// comes back, so what it wrote is there for the next read.
int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The path of the helper comes from the environment. Without PROXY_CONF_HELPER the program name is
// empty, nothing starts and the result is -1.
int helper(const QStringList &arguments)
{
    return run(qEnvironmentVariable("PROXY_CONF_HELPER"), arguments);
}

int writeKey(const QString &key, const QString &value)
{
    return run(QStringLiteral("kwriteconfig5"), {"--file", "kioslaverc", "--group", "Proxy Settings", "--key", key, value});
}

class KdeProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This variable holds for the whole process, so TearDown removes it again. Otherwise later
        // tests in the same run would also find themselves on KDE.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        // Each test starts from KDE's default: no file, no proxy, nothing recorded.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kioslaverc"));
        // A record left by an earlier test could be what "off" puts back here. Removing a file
        // that does not exist just returns false, which is fine.
        QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tiro/proxy-settings-before"));
    }
    void TearDown() override { qunsetenv("XDG_CURRENT_DESKTOP"); }
};

} // namespace

TEST_F(KdeProxy, HelperWritesAndStoreReadsEachMode)
{
    KdeProxyStore store;
    const QString service = test::await(store.serviceName());
    ASSERT_EQ(service, QStringLiteral("kioslaverc"));
    // A part that is readable but off, which is not the same as an unset optional. The store has
    // to give this even when there is no file at all.
    const auto none = AutomaticProxy{false, QString()};
    EXPECT_EQ(test::await(store.read(service)), settingsOf(ManualProxy{}, ManualProxy{}, ManualProxy{}, none));

    // Rounds one after another: each read sees the helper's latest write.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The ports move with the round, 1080 and 8080 first, then 1081 and 8081, so a value kept
        // from the round before fails the comparison.
        const int socks = 1080 + round;
        const int http = 8080 + round;
        const QString pacUrl = QStringLiteral("http://127.0.0.1:%1/gfwlist.pac").arg(12344 + round);

        ASSERT_EQ(helper({"-m", "global", "-p", QString::number(socks), "-r", QString::number(http)}), 0);
        const auto global = test::await(KdeProxyStore::readSettings());
        ASSERT_TRUE(global.has_value());
        EXPECT_EQ(global->type, KdeProxySettings::Type::manual);
        // readSettings gives the raw entry, with a space before the port. The store's read turns
        // the same entry into host and port, and the one HTTP port must show up for both web and
        // secure web.
        EXPECT_EQ(global->httpProxy, QStringLiteral("http://127.0.0.1 %1").arg(http));
        EXPECT_EQ(test::await(store.read(service)),
                  settingsOf(manual(true, socks), manual(true, http), manual(true, http), none));

        // No ports are passed here, so those expected below can only come from the global switch
        // before.
        ASSERT_EQ(helper({"-m", "auto", "-u", pacUrl}), 0);
        // The manual entries stay, but are not in effect.
        EXPECT_EQ(test::await(store.read(service)),
                  settingsOf(manual(false, socks), manual(false, http), manual(false, http), AutomaticProxy{true, pacUrl}));

        // Off puts back what was there before the first switch: nothing.
        ASSERT_EQ(helper({"-m", "off"}), 0);
        // Two switches came before this one. What comes back must be the state before global, not
        // the state between global and auto.
        EXPECT_EQ(test::await(store.read(service)), settingsOf(ManualProxy{}, ManualProxy{}, ManualProxy{}, none));
    }
}

TEST_F(KdeProxy, TheUsersOwnSettingsComeBack)
{
    ASSERT_EQ(writeKey(QStringLiteral("httpProxy"), QStringLiteral("http://proxy.corp 3128")), 0);
    ASSERT_EQ(writeKey(QStringLiteral("NoProxyFor"), QStringLiteral("intranet,10.0.0.0/8")), 0);
    ASSERT_EQ(writeKey(QStringLiteral("ProxyType"), QStringLiteral("1")), 0);
    // Taken with the same reader as the final comparison, so the test does not depend on how each
    // key is represented.
    const auto before = test::await(KdeProxyStore::readSettings());
    ASSERT_TRUE(before.has_value());

    ASSERT_EQ(helper({"-m", "global", "-p", "1080", "-r", "8080"}), 0);
    // Shows that the user's entry really was replaced. Without this check, a helper that changed
    // nothing would pass the test.
    EXPECT_EQ(test::await(KdeProxyStore::readSettings())->httpProxy, QStringLiteral("http://127.0.0.1 8080"));
    ASSERT_EQ(helper({"-m", "off"}), 0);
    EXPECT_EQ(test::await(KdeProxyStore::readSettings()), before);
}

TEST_F(KdeProxy, ParsesBothFormsOfAProxyEntry)
{
    // The scheme may be missing, the port may follow a space or a colon, and an IPv6 host keeps
    // its brackets. Ports 0 and 70000 are out of range, and an entry without a port is no proxy.
    // The parsed rows expect "off" because an entry alone does not say whether it is in effect;
    // ProxyType does.
    const struct {
        const char *text;
        std::optional<ManualProxy> proxy;
    } cases[] = {
        {"http://127.0.0.1 8080", manual(false, 8080)},
        {"http://127.0.0.1:8080", manual(false, 8080)},
        {"socks://127.0.0.1 1080", manual(false, 1080)},
        {"127.0.0.1 3128", manual(false, 3128)},
        {"http://[::1] 8080", manual(false, 8080, QStringLiteral("[::1]"))},
        {"http://proxy.example 0", std::nullopt},
        {"http://proxy.example 70000", std::nullopt},
        {"http://proxy.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KdeProxyStore::parseProxy(QString::fromUtf8(c.text)), c.proxy);
    }
}

TEST_F(KdeProxy, SwitcherVerifiesAndRepairsKioslaverc)
{
    // No PAC address means global mode is expected. The HTTP port stands before the SOCKS port
    // here, while setGlobal takes SOCKS first. The switcher's callback refers to this object, so
    // it must be declared before the switcher and outlive it.
    const SystemProxyTarget target{true, true, std::nullopt, 8080, 1080};
    // The desktop says KDE: the switcher reads kioslaverc.
    SystemProxySwitcher switcher([&] { return target; });
    switcher.setHelperPath(qEnvironmentVariable("PROXY_CONF_HELPER"));
    ASSERT_EQ(test::await(switcher.setGlobal(1080, 8080)), SwitchResult::done);
    EXPECT_EQ(test::await(switcher.verify(false)), Verification::right);
    // A disconnect puts back what was there: no proxy.
    EXPECT_TRUE(test::await(switcher.setNone()));
    EXPECT_EQ(test::await(KdeProxyStore::readSettings())->type, KdeProxySettings::Type::none);

    ASSERT_EQ(test::await(switcher.setGlobal(1080, 8080)), SwitchResult::done);
    // Another program switches the proxy off behind our back.
    ASSERT_EQ(writeKey(QStringLiteral("ProxyType"), QStringLiteral("0")), 0);
    // The addresses are still right but the proxy is off, which is a mismatch of flags.
    // verify(false) only reports; verify(true) repairs and reports the state after that. The last
    // verify(false) shows that the repair lasted.
    EXPECT_EQ(test::await(switcher.verify(false)), Verification::flagsMismatch);
    EXPECT_EQ(test::await(switcher.verify(true)), Verification::right);
    EXPECT_EQ(test::await(switcher.verify(false)), Verification::right);

    // Or points it elsewhere.
    ASSERT_EQ(writeKey(QStringLiteral("httpProxy"), QStringLiteral("http://127.0.0.1 9999")), 0);
    // The proxy is still on, so the flags agree and the difference in port, 9999 against 8080, is
    // what gets reported.
    EXPECT_EQ(test::await(switcher.verify(false)), Verification::valuesDiffer);
    EXPECT_EQ(test::await(switcher.verify(true)), Verification::right);
    const auto repaired = test::await(KdeProxyStore::readSettings());
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->httpProxy, QStringLiteral("http://127.0.0.1 8080"));
}
