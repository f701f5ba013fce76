// proxy_conf_helper against real GSettings storage (keyfile backend in this
// test's private configuration folder), read back with the gsettings tool.
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

namespace {

QString helper()
{
    return qEnvironmentVariable("PROXY_CONF_HELPER");
}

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

} // namespace

TEST(ProxyConfHelper, SwitchesTheDesktopProxySettings)
{
    ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    struct Step {
        QStringList arguments;
        QString after;
    };
    const Step steps[] = {
        {{"-m", "global", "-p", "12345", "-r", "12343"},
         "'manual' '' '127.0.0.1' 12343 '127.0.0.1' 12343 '127.0.0.1' 12345"},
        // Auto keeps the manual entries but they are no longer in effect.
        {{"-m", "auto", "-u", "http://127.0.0.1:12344/gfwlist.pac"},
         "'auto' 'http://127.0.0.1:12344/gfwlist.pac' '127.0.0.1' 12343 '127.0.0.1' 12343 '127.0.0.1' 12345"},
        {{"-m", "off"}, "'none' 'http://127.0.0.1:12344/gfwlist.pac' '127.0.0.1' 12343 '127.0.0.1' 12343 '127.0.0.1' 12345"},
        // Options in any order.
        {{"-r", "8080", "-m", "global", "-p", "1080"},
         "'manual' 'http://127.0.0.1:12344/gfwlist.pac' '127.0.0.1' 8080 '127.0.0.1' 8080 '127.0.0.1' 1080"},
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
    ASSERT_EQ(run(helper(), {"-m", "global", "-p", "2000", "-r", "3000"}), 0);
    const QString before = snapshot();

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
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(qPrintable(arguments.join(QLatin1Char(' '))));
        QByteArray out;
        EXPECT_NE(run(helper(), arguments, &out), 0);
        EXPECT_TRUE(out.contains("usage:")) << out.constData();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST(ProxyConfHelper, FailsWhenNoSettingsStoreKeepsTheValues)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    process.setProcessEnvironment(environment);
    process.start(helper(), {"-m", "global", "-p", "2000", "-r", "3000"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("no settings store"));
}

TEST(ProxyConfHelper, InstallerPutsTheHelperWhereTheClientLooks)
{
    const QString installer = QFileInfo(helper()).absolutePath() + QStringLiteral("/install_helper.sh");
    ASSERT_TRUE(QFileInfo::exists(installer));
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("sh"), {installer}, &out), 0) << out.constData();

    const QFileInfo installed(Paths::helperPath());
    ASSERT_TRUE(installed.exists());
    EXPECT_TRUE(installed.isExecutable());
    EXPECT_EQ(installed.size(), QFileInfo(helper()).size());
    // Installing again over an existing helper works too.
    EXPECT_EQ(run(QStringLiteral("sh"), {installer}), 0);
    EXPECT_EQ(run(installed.absoluteFilePath(), {"-m", "off"}), 0);
    EXPECT_EQ(get(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")), QStringLiteral("'none'"));
}
