// proxy_conf_helper against real GSettings storage (keyfile backend in this
// test's private configuration folder), read back with the gsettings tool.
#include "proxy/ClientRecord.h"
#include "support/TestSupport.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include <array>
#include <csignal>
#include <vector>

namespace {

QString helper()
{
    return qEnvironmentVariable("PROXY_CONF_HELPER");
}

// Errors are added to the output because the tests look for the helper's messages there. -1 stands
// for a program that did not start, did not finish in time or was ended by a signal.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString get(const QString &schema, const QString &key)
{
    QByteArray out;
    EXPECT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key}, &out), 0);
    return QString::fromUtf8(out).trimmed();
}

// The facts the client reads back, in one line.
QString snapshot()
{
    // Mode and PAC address come first, then host and port for HTTP, HTTPS and SOCKS. After a reset
    // the line is 'none' '' '' 8080 '' 0 '' 0, where 8080 is the schema's default HTTP port.
    const QString base = QStringLiteral("org.gnome.system.proxy");
    return QStringList{get(base, QStringLiteral("mode")), get(base, QStringLiteral("autoconfig-url")),
                       get(base + QStringLiteral(".http"), QStringLiteral("host")),
                       get(base + QStringLiteral(".http"), QStringLiteral("port")),
                       get(base + QStringLiteral(".https"), QStringLiteral("host")),
                       get(base + QStringLiteral(".https"), QStringLiteral("port")),
                       get(base + QStringLiteral(".socks"), QStringLiteral("host")),
                       get(base + QStringLiteral(".socks"), QStringLiteral("port"))}
        .join(QLatin1Char(' '));
}

const QString kProxy = QStringLiteral("org.gnome.system.proxy");

// An empty child means the proxy schema itself. Values are written as gsettings reads them, so
// strings bring their own quotes, as in "'auto'", and numbers have none.
void set(const QString &child, const QString &key, const QString &value)
{
    const QString schema = child.isEmpty() ? kProxy : kProxy + QLatin1Char('.') + child;
    // A failed assertion leaves only this function. The test is marked as failed, but its caller
    // goes on.
    ASSERT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value}), 0);
}

void resetAll()
{
    ASSERT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("reset-recursively"), kProxy}), 0);
}

// Every key of the proxy settings and their children, as the desktop has them.
QString all()
{
    QByteArray out;
    EXPECT_EQ(run(QStringLiteral("gsettings"), {QStringLiteral("list-recursively"), kProxy}, &out), 0);
    return QString::fromUtf8(out);
}

// The user's own settings before the client ever switched them.
struct Earlier {
    const char *name;
    // Applied in the order given, on top of the defaults. An empty list therefore means the plain
    // defaults.
    std::vector<std::array<QString, 3>> keys; // child, key, value
};

// Some tests pick an entry by index, 1 for the PAC file and 2 for the manual proxy, so new entries
// belong at the end.
const Earlier kEarlier[] = {
    {"none (the schema's defaults)", {}},
    {"their own PAC file",
     {{"", "mode", "'auto'"}, {"", "autoconfig-url", "'http://wpad.lan/wpad.dat'"}, {"", "ignore-hosts", "['localhost', '*.lan']"}}},
    {"their own manual proxy",
     {{"http", "host", "'cache.lan'"}, {"http", "port", "3128"}, {"https", "host", "'cache.lan'"}, {"https", "port", "3129"},
      {"", "ignore-hosts", "['10.0.0.0/8']"}, {"", "mode", "'manual'"}}},
};

void applyEarlier(const Earlier &earlier)
{
    // Without the reset, keys set by an earlier entry or test would stay and mix with this one.
    resetAll();
    for (const auto &[child, key, value] : earlier.keys)
        set(child, key, value);
}

// A process that stands in for the client application or its local client.
struct Stand {
    QProcess process;
    // Waits for the start, because the process id is handed to the helper and is 0 before that.
    Stand() { process.start(QStringLiteral("sleep"), {QStringLiteral("1000")}); process.waitForStarted(); }
    // Also runs when a test has already killed the process or stopped early, so no sleep outlives
    // its test.
    ~Stand()
    {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }
};

} // namespace

TEST(ProxyConfHelper, SwitchesTheDesktopProxySettings)
{
    ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    resetAll();
    // Each step starts from the settings the step before it left, so their order is part of the
    // test.
    struct Step {
        QStringList arguments;
        QString after;
    };
    // The first step shows which port goes where: -r 12343 becomes the HTTP and HTTPS port, -p
    // 12345 the SOCKS port. The last two steps check that a new switch after "off" can be undone
    // again.
    const Step steps[] = {
        {{"-m", "global", "-p", "12345", "-r", "12343"},
         "'manual' '' '127.0.0.1' 12343 '127.0.0.1' 12343 '127.0.0.1' 12345"},
        // Auto keeps the manual entries but they are no longer in effect.
        {{"-m", "auto", "-u", "http://127.0.0.1:12344/gfwlist.pac"},
         "'auto' 'http://127.0.0.1:12344/gfwlist.pac' '127.0.0.1' 12343 '127.0.0.1' 12343 '127.0.0.1' 12345"},
        // Off puts back what was there before the first switch: here the schema's defaults.
        {{"-m", "off"}, "'none' '' '' 8080 '' 0 '' 0"},
        // Options in any order.
        {{"-r", "8080", "-m", "global", "-p", "1080"}, "'manual' '' '127.0.0.1' 8080 '127.0.0.1' 8080 '127.0.0.1' 1080"},
        {{"-m", "off"}, "'none' '' '' 8080 '' 0 '' 0"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(qPrintable(step.arguments.join(QLatin1Char(' '))));
        QByteArray out;
        ASSERT_EQ(run(helper(), step.arguments, &out), 0) << out.constData();
        EXPECT_EQ(snapshot(), step.after);
    }
}

TEST(ProxyConfHelper, RefusesBadArgumentsWithoutTouchingAnything)
{
    // Starts from switched settings and not from the defaults, so that a refused call which resets
    // something would be noticed too.
    ASSERT_EQ(run(helper(), {"-m", "global", "-p", "2000", "-r", "3000"}), 0);
    const QString before = snapshot();

    // Covers missing, repeated, unknown and surplus options, and options that belong to another
    // mode. Ports 0 and 65536 lie just outside the valid range of 1 to 65535, and "20x0" must not
    // be read as 20.
    const QStringList refused[] = {
        {},
        {"-m"},
        {"-m", "manual"},
        {"-m", "global", "-p", "2000"},
        {"-m", "global", "-p", "0", "-r", "3000"},
        {"-m", "global", "-p", "65536", "-r", "3000"},
        {"-m", "global", "-p", "20x0", "-r", "3000"},
        {"-m", "global", "-p", "-1", "-r", "3000"},
        {"-m", "global", "-p", "2000", "-r", "3000", "-u", "http://127.0.0.1:1/gfwlist.pac"},
        {"-m", "global", "-p", "2000", "-p", "2001", "-r", "3000"},
        {"-m", "auto"},
        {"-m", "auto", "-u", ""},
        {"-m", "auto", "-u", "file:///etc/passwd"},
        {"-m", "auto", "-u", "http://127.0.0.1:1/a b.pac"},
        {"-m", "off", "-p", "2000"},
        {"-m", "off", "extra"},
        {"-x", "off"},
        {"-m", "watch"},
        {"-m", "watch", "-w", "12ab"},
        {"-m", "watch", "-w", "1"},
        {"-m", "off", "-w", "4242"},
        {"-m", "global", "-p", "2000", "-r", "3000", "-c", "/tmp/record"},
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(qPrintable(arguments.join(QLatin1Char(' '))));
        QByteArray out;
        EXPECT_NE(run(helper(), arguments, &out), 0);
        // run() also gives a value other than 0 for a crash or a timeout. The usage text proves
        // that the helper itself refused the arguments.
        EXPECT_TRUE(out.contains("usage:")) << out.constData();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST(ProxyConfHelper, FailsWhenNoSettingsStoreKeepsTheValues)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The memory backend keeps values only inside the process that set them, so the switch would
    // be lost when the helper exits. It has to report this and not claim success.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    process.setProcessEnvironment(environment);
    process.start(helper(), {"-m", "global", "-p", "2000", "-r", "3000"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("no settings store"));
}

TEST(ProxyConfHelper, InstallerPutsTheHelperWhereTheClientLooks)
{
    // The installer is expected in the same folder as the helper that was built.
    const QString installer = QFileInfo(helper()).absolutePath() + QStringLiteral("/install_helper.sh");
    ASSERT_TRUE(QFileInfo::exists(installer));
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("sh"), {installer}, &out), 0) << out.constData();

    const QFileInfo installed(Paths::helperPath());
    ASSERT_TRUE(installed.exists());
    EXPECT_TRUE(installed.isExecutable());
    // Equal size is a simple sign that this very helper was copied whole; the call of the
    // installed file further down shows that it works.
    EXPECT_EQ(installed.size(), QFileInfo(helper()).size());
    // Installing again over an existing helper works too.
    EXPECT_EQ(run(QStringLiteral("sh"), {installer}), 0);
    EXPECT_EQ(run(installed.absoluteFilePath(), {"-m", "off"}), 0);
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), QStringLiteral("'none'"));
}

TEST(ProxyConfHelper, OffPutsTheUsersOwnSettingsBack)
{
    for (const Earlier &earlier : kEarlier) {
        SCOPED_TRACE(earlier.name);
        applyEarlier(earlier);
        // Taken over all keys, so that ignore-hosts is compared too, which snapshot() does not
        // read.
        const QString before = all();
        // This first switch meets the user's own settings and must record them. The later switches
        // find the client's settings and must not record those over them.
        ASSERT_EQ(run(helper(), {"-m", "global", "-p", "12345", "-r", "12343"}), 0);
        EXPECT_EQ(get(kProxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
        // A mode switch while connected keeps the record of the user's settings.
        ASSERT_EQ(run(helper(), {"-m", "auto", "-u", "http://127.0.0.1:12344/gfwlist.pac"}), 0);
        ASSERT_EQ(run(helper(), {"-m", "global", "-p", "12345", "-r", "12343"}), 0);
        ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
        EXPECT_EQ(all(), before);
        // Nothing left to put back: a second off changes nothing.
        ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
        EXPECT_EQ(all(), before);
    }
}

TEST(ProxyConfHelper, SettingsChangedMeanwhileAreLeftAlone)
{
    // Entry 1, the PAC file, differs from the client's settings in both mode and address, so a
    // wrong restore would be visible.
    applyEarlier(kEarlier[1]);
    ASSERT_EQ(run(helper(), {"-m", "global", "-p", "12345", "-r", "12343"}), 0);
    // The user points the desktop somewhere else while connected.
    set(QStringLiteral("http"), QStringLiteral("host"), QStringLiteral("'office.lan'"));
    // A mixture of the client's values and the user's new host. One changed key is enough for
    // "off" to leave all of them as they are.
    const QString theirs = all();
    ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
    EXPECT_EQ(all(), theirs);

    // Their change is now what the next connection records and puts back.
    ASSERT_EQ(run(helper(), {"-m", "auto", "-u", "http://127.0.0.1:12344/gfwlist.pac"}), 0);
    ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
    EXPECT_EQ(all(), theirs);

    // Someone else's proxy on loopback, and no record: off leaves it too.
    set(QString(), QStringLiteral("autoconfig-url"), QStringLiteral("'http://127.0.0.1:9999/proxy.pac'"));
    set(QString(), QStringLiteral("mode"), QStringLiteral("'auto'"));
    // The earlier "off" has used up the record, so nothing but the loopback address could suggest
    // that these settings are the client's, and that must not be enough.
    const QString someoneElses = all();
    ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
    EXPECT_EQ(all(), someoneElses);
}

TEST(ProxyConfHelper, WatchdogPutsTheSettingsBackWhenTheApplicationDies)
{
    // The last case differs only in that the user changes a key before the application dies, which
    // turns the expected result from the old settings into the changed ones.
    struct Case {
        const char *name;
        QStringList switchTo;
        bool userChangesThem;
    };
    const Case cases[] = {
        {"global", {"-m", "global", "-p", "12345", "-r", "12343"}, false},
        {"automatic", {"-m", "auto", "-u", "http://127.0.0.1:12344/gfwlist.pac"}, false},
        {"changed by the user meanwhile", {"-m", "global", "-p", "12345", "-r", "12343"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        applyEarlier(kEarlier[1]);
        const QString before = all();
        // Two separate processes: the watchdog follows the first and has to end the second, which
        // it knows only through the record.
        Stand application;
        Stand client;
        // A fresh folder in each round keeps process ids of the round before out of the record.
        ClientRecord record(test::freshDir(QStringLiteral("clients")) + QStringLiteral("/record"));
        record.add(client.pid());

        QProcess watch;
        // Armed before the switch, so there is no moment in which the settings are changed and
        // nobody watches.
        watch.start(helper(), {"-m", "watch", "-w", QString::number(application.pid()), "-c", record.path()});
        ASSERT_TRUE(watch.waitForStarted());
        ASSERT_EQ(run(helper(), c.switchTo), 0);
        // Unless the user steps in, the settings from before the switch must return. SOCKS port
        // 1080 differs from the 12345 just written, so in that case everything stays, the client's
        // own entries included.
        QString expected = before;
        if (c.userChangesThem) {
            set(QStringLiteral("socks"), QStringLiteral("port"), QStringLiteral("1080"));
            expected = all();
        }

        ::kill(pid_t(application.pid()), SIGKILL);
        EXPECT_TRUE(test::waitUntil([&] { return watch.state() == QProcess::NotRunning; }, 2000));
        EXPECT_EQ(watch.exitCode(), 0) << watch.readAllStandardError().constData();
        EXPECT_EQ(all(), expected);
        EXPECT_TRUE(test::waitUntil([&] { return client.process.state() == QProcess::NotRunning; }, 2000));
        EXPECT_FALSE(QFileInfo::exists(record.path()));
    }
}

TEST(ProxyConfHelper, DisarmedWatchdogLeavesEverything)
{
    applyEarlier(kEarlier[2]);
    Stand application;
    Stand client;
    ClientRecord record(test::freshDir(QStringLiteral("clients")) + QStringLiteral("/record"));
    record.add(client.pid());
    QProcess watch;
    watch.start(helper(), {"-m", "watch", "-w", QString::number(application.pid()), "-c", record.path()});
    ASSERT_TRUE(watch.waitForStarted());
    ASSERT_EQ(run(helper(), {"-m", "global", "-p", "12345", "-r", "12343"}), 0);
    const QString ours = all();

    // On Unix this sends SIGTERM, the way to call the watchdog off. The application is killed only
    // after the watchdog has exited, so its death finds nobody watching.
    watch.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return watch.state() == QProcess::NotRunning; }, 5000));
    ::kill(pid_t(application.pid()), SIGKILL);
    EXPECT_EQ(all(), ours);
    // The recorded client must live on as well, although its process id is still in the record.
    EXPECT_EQ(client.process.state(), QProcess::Running);
    // Nobody else puts the settings back here, so the test does it itself and uses up the record.
    ASSERT_EQ(run(helper(), {"-m", "off"}), 0);
}
