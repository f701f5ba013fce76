// tiroctl as a scripted user drives it: register or log in from a fresh
// settings store, then signed calls with the stored session.
#include "support/DevStack.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the program named by the TIROCTL environment variable as a child process and judges it by
// exit status, standard output and standard error. One development server serves the whole suite,
// while each test gets a new home whose config.json points at that server. Runs within one test
// therefore share a stored session, and separate tests do not. The tiroctl helper gathers a run
// into an Outcome, whose json() parses what was printed. Signed calls have to follow the register
// or login that stores their session.
struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
    // The brackets make a bare value parse too: a printed string "abc" becomes the array ["abc"],
    // whose first element is returned. Output that is empty or not JSON yields an undefined value,
    // so the type checks in the tests fail instead of crashing.
    QJsonValue json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson("[" + out + "]");
        return doc.array().at(0);
    }
};

class Tiroctl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<test::DevServices>();
        ASSERT_TRUE(server->start(QStringLiteral("tiroctl-devserver"))) << server->output().toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    // A user of their own: a fresh home (so a fresh settings store) and a
    // configuration that points the API at the development server.
    void SetUp() override
    {
        home = test::freshDir(QStringLiteral("tiroctl-home"));
        QFile config(home + QStringLiteral("/config.json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when config goes out of scope at the end of SetUp,
        // before a test starts its first child process.
        config.write(QJsonDocument(QJsonObject{{"apiBases", QJsonArray{server->baseUrl()}},
                                               {"dohProviders", QJsonArray{}},
                                               {"dohBackupProviders", QJsonArray{}}})
                         .toJson());
    }

    Outcome tiroctl(const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // The XDG variables override HOME, so values inherited from the runner's environment would
        // lead the child to the runner's own settings. Each is set to a path below the test's
        // home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("TIRO_CONFIG"), home + QStringLiteral("/config.json"));
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("TIROCTL"), args);
        p.write(input);
        // Closing the channel lets the child see end of input once the buffered bytes are written.
        // With the default empty input it meets the end at once and does not wait for typing.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
        Outcome r;
        // An exit code has meaning only after a normal exit. A crash is reported as -1, which
        // matches none of the statuses 0, 1 and 2 the tests expect.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    QString home;
    static std::unique_ptr<test::DevServices> server;
};

std::unique_ptr<test::DevServices> Tiroctl::server;

TEST_F(Tiroctl, RegisterThenListNodes)
{
    const Outcome reg = tiroctl({"register"});
    ASSERT_EQ(reg.status, 0) << reg.err.toStdString();
    EXPECT_GT(reg.json()["id"].toInteger(), 0);
    EXPECT_EQ(reg.json()["isNew"].toInt(), 1) << reg.out.toStdString();
    EXPECT_FALSE(reg.out.contains("token")) << "the session token is never printed";

    const Outcome nodes = tiroctl({"call", "nodes", "list", "--ver", "v2"});
    ASSERT_EQ(nodes.status, 0) << nodes.err.toStdString();
    ASSERT_TRUE(nodes.json().isArray()) << nodes.out.toStdString();
    EXPECT_FALSE(nodes.json()[0]["items"].toArray().isEmpty());

    // Registering again on this device gives the same account back.
    const Outcome again = tiroctl({"register"});
    EXPECT_EQ(again.json()["id"].toInteger(), reg.json()["id"].toInteger());
    EXPECT_EQ(again.json()["isNew"].toInt(), 0);
}

TEST_F(Tiroctl, LoginReadsThePasswordFromStandardInput)
{
    const Outcome wrong = tiroctl({"login", "demo@tiro.test"}, "not-it\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains("JrpcError [-401]")) << wrong.err.toStdString();

    const Outcome login = tiroctl({"login", "demo@tiro.test"}, "secret123\n");
    ASSERT_EQ(login.status, 0) << login.err.toStdString();
    // This is a new process given no credentials, so it succeeds only with the session that the
    // login before it stored.
    const Outcome info = tiroctl({"call", "users", "info"});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_EQ(info.json()["email"].toString(), "demo@tiro.test");

    // Parameters, a bare result, and a call without the session.
    const Outcome plans = tiroctl({"call", "coupons", "list", "unfilter=0"});
    ASSERT_EQ(plans.status, 0) << plans.err.toStdString();
    EXPECT_TRUE(plans.json().isArray());
    const Outcome udid = tiroctl({"call", "users", "udid", "fingerprint=fp-tiroctl", "--no-auth"});
    ASSERT_EQ(udid.status, 0) << udid.err.toStdString();
    EXPECT_TRUE(udid.json().isString()) << udid.out.toStdString();
    // The login's session is still in the store here. The -401 shows that --no-auth really leaves
    // it out of the call.
    const Outcome anonymous = tiroctl({"call", "users", "info", "--no-auth"});
    EXPECT_EQ(anonymous.status, 1);
    EXPECT_TRUE(anonymous.err.contains("JrpcError [-401]")) << anonymous.err.toStdString();
}

TEST_F(Tiroctl, UsageErrors)
{
    // In turn: no method name, a parameter without "=", an option without its value, and a login
    // without an account. Status 2 sets these apart from a call the backend refuses, which ends
    // with 1.
    for (const QStringList &args : {QStringList{"call", "users"}, QStringList{"call", "users", "info", "oops"},
                                    QStringList{"call", "users", "info", "--ver"}, QStringList{"login"}}) {
        const Outcome r = tiroctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    }
    // The input is empty, so the password read meets the end of input at once.
    EXPECT_EQ(tiroctl({"login", "demo@tiro.test"}).status, 2) << "no password";
}

} // namespace
