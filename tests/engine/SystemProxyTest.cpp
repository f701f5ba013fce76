// The desktop proxy settings as typed facts: GnomeProxyStore reading what
// proxy_conf_helper wrote (GSettings keyfile backend in this test's private
// configuration folder, written by other processes), and the comparisons that
// SystemProxySwitcher makes on such facts.
#include "proxy/GnomeProxyStore.h"
#include "proxy/SystemProxySwitcher.h"

#include "ProxyFacts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using test::manual;
using test::settingsOf;

namespace {

using Mode = GnomeProxySettings::Mode;
using Endpoint = GnomeProxySettings::Endpoint;

// Waits for the other process to end, so its write is complete before the next read. Failing to
// start, crashing and taking over 20 seconds all give -1, which no check for 0 accepts.
int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The helper inherits this process's environment, so it writes to the same backend and folder that
// the store reads.
int helper(const QStringList &arguments)
{
    return run(qEnvironmentVariable("PROXY_CONF_HELPER"), arguments);
}

} // namespace

TEST(GnomeProxyStore, ReadsWhatTheHelperWroteAsTypedFacts)
{
    // Checked before anything is written: with another backend the helper and gsettings could
    // change the settings of the real desktop.
    ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    GnomeProxyStore store;
    const QString service = test::await(store.serviceName());
    ASSERT_EQ(service, QStringLiteral("keyfile"));

    // The schema's own defaults for the keys the helper never writes.
    const auto initial = GnomeProxyStore::readSettings();
    // These first values also serve the rounds below, where the list of ignored hosts must come
    // through each switch unchanged.
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->mode, Mode::none);
    EXPECT_EQ(initial->ignoreHosts, (QStringList{"localhost", "127.0.0.0/8", "::1"}));
    EXPECT_TRUE(initial->useSameProxy);
    EXPECT_FALSE(initial->httpAuthentication);

    // Rounds one after another, without the event loop turning in between:
    // each read sees the helper's latest write.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // New ports in each round, 1080 to 1082 for SOCKS and 8080 to 8082 for HTTP, so a stale
        // read cannot match.
        const int socks = 1080 + round;
        const int http = 8080 + round;
        const QString pacUrl = QStringLiteral("http://127.0.0.1:%1/gfwlist.pac").arg(12344 + round);

        ASSERT_EQ(helper({"-m", "global", "-p", QString::number(socks), "-r", QString::number(http)}), 0);
        auto settings = GnomeProxyStore::readSettings();
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->mode, Mode::manual);
        EXPECT_EQ(settings->socks, (Endpoint{"127.0.0.1", socks}));
        EXPECT_EQ(settings->http, (Endpoint{"127.0.0.1", http}));
        // The helper is given one HTTP port, and it must land in both the http and the https
        // endpoint.
        EXPECT_EQ(settings->https, (Endpoint{"127.0.0.1", http}));
        // The PAC address may still hold something while automatic mode is off. The test does not
        // fix what that is, so the expected value takes it from the raw read.
        EXPECT_EQ(test::await(store.read(service)),
                  settingsOf(manual(true, socks), manual(true, http), manual(true, http), AutomaticProxy{false, settings->autoconfigUrl},
                             initial->ignoreHosts));

        // No ports are passed, so the manual entries expected below must be those of the global
        // switch before.
        ASSERT_EQ(helper({"-m", "auto", "-u", pacUrl}), 0);
        settings = GnomeProxyStore::readSettings();
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->mode, Mode::automatic);
        EXPECT_EQ(settings->autoconfigUrl, pacUrl);
        // The manual entries stay, but are not in effect.
        EXPECT_EQ(test::await(store.read(service)),
                  settingsOf(manual(false, socks), manual(false, http), manual(false, http), AutomaticProxy{true, pacUrl}, initial->ignoreHosts));

        ASSERT_EQ(helper({"-m", "off"}), 0);
        settings = GnomeProxyStore::readSettings();
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->mode, Mode::none);
        const SystemProxySettings off = test::await(store.read(service));
        // All four parts must be readable before the next check looks inside them. Only their
        // flags count after "off"; the hosts and ports left behind are not compared.
        ASSERT_TRUE(off.automatic && off.socks && off.web && off.secureWeb);
        EXPECT_FALSE(off.automatic->enabled || off.socks->enabled || off.web->enabled || off.secureWeb->enabled);
    }

    // Keys written by other programs: a list, a flag, a host, an empty host.
    ASSERT_EQ(run("gsettings", {"set", "org.gnome.system.proxy", "ignore-hosts", "['intranet.example', '10.0.0.0/8']"}), 0);
    ASSERT_EQ(run("gsettings", {"set", "org.gnome.system.proxy.http", "host", "cache.lan"}), 0);
    ASSERT_EQ(run("gsettings", {"set", "org.gnome.system.proxy.http", "use-authentication", "true"}), 0);
    // The quotes belong to the argument. No shell removes them, and gsettings reads them as an
    // empty string in its own value syntax.
    ASSERT_EQ(run("gsettings", {"set", "org.gnome.system.proxy.socks", "host", "''"}), 0);
    // The rounds ended with the mode off. Without manual mode the web proxy would not be in
    // effect, and the check on the SOCKS proxy without a host would pass for the wrong reason.
    ASSERT_EQ(run("gsettings", {"set", "org.gnome.system.proxy", "mode", "manual"}), 0);
    const auto settings = GnomeProxyStore::readSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->ignoreHosts, (QStringList{"intranet.example", "10.0.0.0/8"}));
    EXPECT_TRUE(settings->httpAuthentication);
    // Converts the values already read instead of reading again, so both sides of the comparisons
    // below come from the same moment.
    const SystemProxySettings facts = GnomeProxyStore::toSystemSettings(*settings);
    EXPECT_EQ(facts.ignoreHosts, settings->ignoreHosts);
    EXPECT_TRUE(facts.web->authenticated);
    EXPECT_TRUE(facts.web->enabled);
    // A manual proxy without a host is not in effect.
    EXPECT_FALSE(facts.socks->enabled);
}

TEST(SystemProxySwitcher, ComparesTheSettingsWithTheConnection)
{
    const QString pacUrl = QStringLiteral("http://127.0.0.1:12344/gfwlist.pac");
    // The other two targets are copies of this one with a single change each: a PAC address asks
    // for automatic mode, and the last has no listener.
    SystemProxyTarget global;
    global.active = true;
    global.listening = true;
    global.httpPort = 12343;
    global.socksPort = 12345;
    SystemProxyTarget automatic = global;
    automatic.pacUrl = pacUrl;
    SystemProxyTarget noListener = global;
    noListener.listening = false;

    const AutomaticProxy autoOff{false, QString()};
    const AutomaticProxy autoOn{true, pacUrl};
    // Leaves the automatic part unreadable. The next lambda fills it in, and one row uses the
    // settings without it for just that case.
    const auto allManual = [](bool enabled) { return settingsOf(manual(enabled, 12345), manual(enabled, 12343), manual(enabled, 12343), {}); };
    const auto with = [](SystemProxySettings settings, AutomaticProxy automatic) {
        settings.automatic = std::move(automatic);
        return settings;
    };
    struct Case {
        const char *name;
        SystemProxySettings settings;
        SystemProxyTarget target;
        Verification result;
    };
    // Unreadable parts are reported before anything else, SOCKS ahead of web, then wrong flags,
    // then wrong values. A secure web port of 1 has the right flags and ends as valuesDiffer.
    // Without a listener even correct settings are a flags mismatch. In automatic mode a web proxy
    // switched on by hand is accepted, whatever its port, but all three manual proxies on at once
    // are not.
    const Case cases[] = {
        {"global, right", with(allManual(true), autoOff), global, Verification::right},
        {"global, listener not running", with(allManual(true), autoOff), noListener, Verification::flagsMismatch},
        {"global, secure web on another port", with(settingsOf(manual(true, 12345), manual(true, 12343), manual(true, 1), {}), autoOff),
         global, Verification::valuesDiffer},
        {"automatic, right", with(allManual(false), autoOn), automatic, Verification::right},
        {"automatic with the web proxy switched on by hand",
         with(settingsOf(manual(false, 12345), manual(true, 8080), manual(false, 12343), {}), autoOn), automatic, Verification::right},
        {"automatic, another PAC address", with(allManual(false), AutomaticProxy{true, "http://127.0.0.1:1/gfwlist.pac"}), automatic,
         Verification::valuesDiffer},
        {"automatic expected, global found", with(allManual(true), autoOff), automatic, Verification::flagsMismatch},
        {"all on at once", with(allManual(true), autoOn), automatic, Verification::flagsMismatch},
        {"nothing on", with(allManual(false), autoOff), global, Verification::flagsMismatch},
        {"automatic part unreadable", allManual(true), global, Verification::automaticUnreadable},
        {"the first unreadable part counts", settingsOf({}, {}, manual(true, 1), {}), global, Verification::socksUnreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemProxySwitcher::compare(c.settings, c.target), c.result) << toString(SystemProxySwitcher::compare(c.settings, c.target));
    }
}

TEST(SystemProxySwitcher, RecognisesItsOwnSettings)
{
    const AutomaticProxy autoOff{false, QString()};
    // The host applies to the web proxy alone. SOCKS and secure web stay on loopback, so one
    // foreign address must be enough to disown the settings.
    const auto global = [&](int socks, int web, int secureWeb, const QString &host = QStringLiteral("127.0.0.1")) {
        return settingsOf(manual(true, socks), manual(true, web, host), manual(true, secureWeb), autoOff);
    };
    struct Case {
        const char *name;
        SystemProxySettings settings;
        // 0 means that the settings are not ours.
        int port;
    };
    // A PAC address counts if automatic mode is on, the host is loopback and the file is
    // gfwlist.pac; the port then comes from the address, and manual entries that are off do not
    // matter. Global settings count if all three proxies are on and on loopback, with web and
    // secure web sharing a port. The answer is that shared port, 40003, not the SOCKS port 40002.
    const Case cases[] = {
        {"our PAC address", settingsOf(manual(false, 1), manual(false, 1), manual(false, 1), AutomaticProxy{true, "http://127.0.0.1:40001/gfwlist.pac"}), 40001},
        {"someone else's PAC file", settingsOf({}, {}, {}, AutomaticProxy{true, "http://127.0.0.1:40001/proxy.pac"}), 0},
        {"a PAC address elsewhere", settingsOf({}, {}, {}, AutomaticProxy{true, "http://10.1.1.1:40001/gfwlist.pac"}), 0},
        {"automatic off, its address ours", settingsOf({}, {}, {}, AutomaticProxy{false, "http://127.0.0.1:40001/gfwlist.pac"}), 0},
        {"global on loopback", global(40002, 40003, 40003), 40003},
        {"web and secure web on different ports", global(40002, 40003, 40004), 0},
        {"web proxy elsewhere", global(40002, 40003, 40003, QStringLiteral("10.1.1.1")), 0},
        {"one manual proxy off", settingsOf(manual(true, 40002), manual(false, 40003), manual(true, 40003), autoOff), 0},
        {"nothing readable", SystemProxySettings{}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Unreadable parts must lead to 0 and not to an error, as in the last row, where nothing
        // is set.
        EXPECT_EQ(SystemProxySwitcher::ourPort(c.settings), c.port);
    }
}
