// The whole development stack as scripts and other tests use it: start, a
// signed call over TLS + HTTP/2 through nghttpx, the pinned front name, a node
// that relays traffic, and a clean stop, twice in a row.
#include "DevServerClient.h"
#include "support/Peer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace devtest;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
};

// Runs a program to its end, waiting at most timeoutMs milliseconds. Standard output is kept apart
// from the error output so that tests can compare it exactly; the error output is added only after
// a failure, where it serves the assertion message.
Outcome run(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    process.waitForFinished(timeoutMs);
    Outcome r;
    // An exit code means something only after a normal exit, so a crash is reported as -1.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput();
    if (r.exitCode != 0)
        r.out += process.readAllStandardError();
    return r;
}

// The folder is what ties start, status and stop to the same stack, so all three must be given the
// same one.
Outcome devstack(const QString &command, const QString &dir)
{
    return run(QStringLiteral("bash"), {test::sourceDir() + QStringLiteral("/scripts/devstack.sh"), command, QStringLiteral("--dir"), dir});
}

// Splits each line at its first '=', so "A=b=c" gives A the value "b=c". Lines without '=' or
// without a name are skipped, a repeated name keeps its last value, and a file that cannot be
// opened gives an empty map. Quotes and spaces are not stripped.
QMap<QString, QString> readEnv(const QString &path)
{
    QMap<QString, QString> env;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    return env;
}

// Collects one process id from each .pid file in the folder; text that is not a number gives 0.
QList<qint64> pidsOf(const QString &runDir)
{
    QList<qint64> pids;
    for (const QString &name : QDir(runDir).entryList({QStringLiteral("*.pid")})) {
        QFile file(runDir + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            pids << file.readAll().trimmed().toLongLong();
    }
    return pids;
}

// A process without a /proc entry is gone. A zombie (Z) counts as stopped too: it has exited and
// only waits for its parent to collect it.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The state follows the command name, which stands in parentheses and may itself hold spaces
    // or parentheses, so the search goes for the last one. "12 (a) b) S 1" gives "S": +2 steps
    // over the parenthesis and the space.
    const QByteArray state = text.mid(text.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

// A signed call through the TLS front, over HTTP/2, checked against the dev CA.
QJsonObject frontCall(const QMap<QString, QString> &env, const QString &method, const Params &params, const Client &signer, QByteArray *httpVersion)
{
    const QString port = env.value(QStringLiteral("DEVSTACK_FRONT_PORT"));
    const QString url = env.value(QStringLiteral("DEVSTACK_API_URL")) + QStringLiteral("/api/v1/") + method + QLatin1Char('?')
                        + QString::fromLatin1(encodeForm(signer.query(params, false)));
    // --resolve sends the name to loopback without DNS, while curl still checks the certificate
    // against that name. --data-binary makes the call a POST, and -w appends a line break and the
    // HTTP version to the answer.
    const Outcome r = run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--http2"), QStringLiteral("--cacert"), env.value(QStringLiteral("DEVSTACK_CA")),
                                               QStringLiteral("--resolve"), QStringLiteral("api1.tiro.test:%1:127.0.0.1").arg(port),
                                               QStringLiteral("-w"), QStringLiteral("\n%{http_version}"), QStringLiteral("--data-binary"),
                                               QString::fromLatin1(encodeForm(params)), url});
    // The last line break is the one -w wrote, so line breaks inside the JSON do no harm: an
    // answer of {"result":"x"} followed by a line with 2 splits into that object and the version
    // "2".
    const qsizetype cut = r.out.lastIndexOf('\n');
    *httpVersion = r.out.mid(cut + 1);
    return QJsonDocument::fromJson(r.out.left(cut)).object();
}

TEST(DevStack, StartsServesAndStopsCleanlyTwice)
{
    const QString dir = test::freshDir(QStringLiteral("devstack"));
    // Both rounds use the same folder, so the second start has to cope with whatever the first run
    // and its stop left there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Outcome started = devstack(QStringLiteral("start"), dir);
        ASSERT_EQ(started.exitCode, 0) << started.out.toStdString();
        // The path of the client configuration must be all that start prints on standard output,
        // apart from surrounding white space.
        EXPECT_EQ(started.out.trimmed(), (dir + QStringLiteral("/config.json")).toUtf8());
        EXPECT_EQ(devstack(QStringLiteral("status"), dir).exitCode, 0);
        // Read after start in each round, so the ports and the pin are those of the stack now
        // running.
        const QMap<QString, QString> env = readEnv(dir + QStringLiteral("/stack.env"));

        // The client configuration points every endpoint at the stack.
        QFile configFile(dir + QStringLiteral("/config.json"));
        ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
        const QJsonObject config = QJsonDocument::fromJson(configFile.readAll()).object();
        for (const char *member : {"apiBases", "secureUris", "dohProviders", "dohBackupProviders", "netTestUrls"}) {
            // A missing member also reads as an empty array, and the loop below would then check
            // nothing and pass.
            EXPECT_FALSE(config.value(QLatin1String(member)).toArray().isEmpty()) << member;
            // Nothing but loopback: addresses, "localhost" or names the stack's DoH maps to 127.0.0.1.
            for (const QJsonValue &address : config.value(QLatin1String(member)).toArray()) {
                const QString text = address.toString();
                const QString host = text.contains(QLatin1String("://")) ? QUrl(text).host() : text;
                EXPECT_TRUE(host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".tiro.test"))) << member << ": " << text.toStdString();
            }
        }
        EXPECT_TRUE(QFile::exists(config.value(QStringLiteral("extraCaFile")).toString()));
        const QString secure = config.value(QStringLiteral("secureUris")).toArray().first().toString();
        // The secure address carries the pin as its path, so mid(1) cuts the leading slash before
        // the comparison.
        EXPECT_EQ(QUrl(secure).path().mid(1), env.value(QStringLiteral("DEVSTACK_PIN")));

        // A signed call through nghttpx, over HTTP/2 with normal validation.
        Client signer(QString{});
        QByteArray version;
        // The signer has an empty base address because it only builds the query here; curl does
        // the sending.
        const QJsonObject udid = frontCall(env, QStringLiteral("users/udid"), {{QStringLiteral("fingerprint"), QStringLiteral("fp-stack")}}, signer, &version);
        // curl may settle for HTTP/1.1 even when given --http2, so a good answer alone would not
        // prove the version.
        EXPECT_EQ(version, QByteArray("2"));
        EXPECT_TRUE(udid.value(QStringLiteral("result")).isString()) << QJsonDocument(udid).toJson().toStdString();
        Params tampered{{QStringLiteral("fingerprint"), QStringLiteral("fp-stack")}};
        // frontCall() always signs correctly, so the call with a changed signature is put together
        // here.
        const QJsonObject refused = [&] {
            const QString port = env.value(QStringLiteral("DEVSTACK_FRONT_PORT"));
            Params query = signer.query(tampered, false);
            // query() puts the signature last. Only that value is replaced, with text as long as
            // an MD5 in hex, so the rest of the request stays well formed and the signature is the
            // one thing to refuse.
            query.last().second = QStringLiteral("00000000000000000000000000000000");
            const Outcome r = run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--http2"), QStringLiteral("--cacert"), env.value(QStringLiteral("DEVSTACK_CA")),
                                                       QStringLiteral("--resolve"), QStringLiteral("api1.tiro.test:%1:127.0.0.1").arg(port),
                                                       QStringLiteral("--data-binary"), QString::fromLatin1(encodeForm(tampered)),
                                                       env.value(QStringLiteral("DEVSTACK_API_URL")) + QStringLiteral("/api/v1/users/udid?") + QString::fromLatin1(encodeForm(query))});
            return QJsonDocument::fromJson(r.out).object();
        }();
        EXPECT_TRUE(refused.contains(QStringLiteral("error")));

        // The fronted name presents the certificate whose SHA-1 is published.
        QSslSocket socket;
        QList<QSslError> errors;
        // Connected before the handshake starts, because the errors must be ignored from within
        // this signal for the handshake to go on. They are kept so the test can check below that
        // there were some.
        QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError> &found) {
            errors = found;
            socket.ignoreSslErrors();
        });
        // The connection goes to loopback, but the certificate is checked against the name in the
        // third argument.
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(env.value(QStringLiteral("DEVSTACK_FRONT_PORT")).toUInt()),
                                      env.value(QStringLiteral("DEVSTACK_SECURE_HOST")));
        ASSERT_TRUE(socket.waitForEncrypted(5000)) << socket.errorString().toStdString();
        // The digest is 40 lower-case hex digits, and the published pin must be spelled the same
        // way.
        EXPECT_EQ(QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha1).toHex()), env.value(QStringLiteral("DEVSTACK_PIN")));
        EXPECT_FALSE(errors.isEmpty()) << "the front certificate must not pass normal validation";
        socket.disconnectFromHost();

        // DoH by address, validated with the dev CA.
        const Outcome doh = run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"), env.value(QStringLiteral("DEVSTACK_CA")),
                                                     QStringLiteral("-H"), QStringLiteral("Accept: application/dns-json"),
                                                     config.value(QStringLiteral("dohProviders")).toArray().first().toString() + QStringLiteral("?name=api2.tiro.test&type=A")});
        // A missing part anywhere along this path reads as an empty value, so an unexpected answer
        // fails the comparison instead of crashing.
        EXPECT_EQ(QJsonDocument::fromJson(doh.out).object().value(QStringLiteral("Answer")).toArray().first().toObject().value(QStringLiteral("data")).toString(),
                  QStringLiteral("127.0.0.1"))
            << doh.out.toStdString();

        // A node relays traffic: ss-local with the profile's parameters, then curl through it.
        QFile servers(dir + QStringLiteral("/run/servers.json"));
        ASSERT_TRUE(servers.open(QIODevice::ReadOnly));
        // The file maps node ids to ports, and "1" is the node whose password and cipher are given
        // to ss-local below. A missing entry would give port 0.
        const int nodePort = QJsonDocument::fromJson(servers.readAll()).object().value(QStringLiteral("1")).toInt();
        const quint16 socksPort = test::freePort();
        {
            // The enclosing block ends the life of this object before the stack is stopped and its
            // processes are checked.
            test::Peer local(QStringLiteral("ss-local"), {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(nodePort),
                                                          QStringLiteral("-l"), QString::number(socksPort), QStringLiteral("-k"), QStringLiteral("hk01-dev-pass"),
                                                          QStringLiteral("-m"), QStringLiteral("aes-256-cfb")});
            // Without this wait curl could try the SOCKS port before ss-local listens on it and be
            // refused.
            ASSERT_TRUE(local.waitForPort(socksPort)) << local.output().toStdString();
            // The body goes to /dev/null, so standard output holds only the download size, which
            // must equal the 4096 bytes asked for.
            const Outcome relayed = run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(socksPort),
                                                             QStringLiteral("http://127.0.0.1:%1/__down?bytes=4096").arg(env.value(QStringLiteral("DEVSTACK_HTTP_PORT"))),
                                                             QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{size_download}")});
            EXPECT_EQ(relayed.out, QByteArray("4096")) << relayed.out.toStdString();
        }

        // Taken while the stack is up, since the check after stop needs the ids even if the files
        // are gone by then.
        const QList<qint64> pids = pidsOf(dir + QStringLiteral("/run"));
        // Guards the loop below, which would pass without checking anything if the list were
        // empty.
        EXPECT_GE(pids.size(), 3);
        const Outcome stopped = devstack(QStringLiteral("stop"), dir);
        EXPECT_EQ(stopped.exitCode, 0) << stopped.out.toStdString();
        for (qint64 pid : pids)
            EXPECT_FALSE(running(pid)) << "process " << pid << " left behind";
        // The counterpart of the check after start: status has to tell a stopped stack from a
        // running one by its exit code.
        EXPECT_NE(devstack(QStringLiteral("status"), dir).exitCode, 0);
    }
}

} // namespace
