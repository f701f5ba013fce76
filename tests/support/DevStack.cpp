/*
 * Sets up what the tests run against: a devserver or the whole stack, a signed-in account, a
 * folder of client programs and ss-server nodes. DevServices keeps its server as an object and
 * redirects this process's API client to it, while DevStack leaves the work to a shell script and
 * hands the resulting configuration to other programs through TIRO_CONFIG. signIn() talks to the
 * backend the current endpoints name, so with DevServices useFromThisProcess() has to come first.
 */
#include "support/DevStack.h"

#include "../zodevad/Fixtures.h"
#include "support/TestSupport.h"

#include "proxy/Profile.h"
#include "rpc/RpcSession.h"
#include "rpc/TiroDio.h"
#include "rpc/UserProxy.h"
#include "settings/AppInfo.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/Zodevad.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace test {

bool DevServices::start(const QString &name)
{
    // Assigning the new object destroys an earlier server before this one starts. A server that
    // fails to start is kept, so that output() can still read from it.
    m_server = std::make_unique<devtest::DevServerProcess>(freshDir(name));
    return m_server->start();
}

void DevServices::stop()
{
    m_server.reset();
}

QString DevServices::baseUrl() const
{
    return m_server ? m_server->baseUrl() : QString();
}

devtest::Client DevServices::client() const
{
    return devtest::Client(baseUrl());
}

QByteArray DevServices::output() const
{
    return m_server && m_server->peer ? m_server->peer->output() : QByteArray("the devserver was not started");
}

// Call it after start(): without a server baseUrl() is empty, and that empty text would become the
// only API base.
void DevServices::useFromThisProcess() const
{
    renew<Cache>();
    fx::useFreshTransportState();
    Endpoints endpoints = Endpoints::current();
    endpoints.apiBases = {baseUrl()};
    Endpoints::setCurrent(endpoints);
    // Renewed after the endpoints are set, so that the next instances are made when the devserver
    // is already the API base.
    renew<TiroDio>();
    renew<Zodevad>();
}

namespace {

struct Ended {
    int exitCode = -1;  // -1: did not end normally within 90 s
    QByteArray out;
    QByteArray err;
};

Ended runToEnd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waiting on the event loop lets QProcess collect output and notice the exit. A child that
    // outlasts the limit is killed when the local QProcess is destroyed.
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 90000);
    Ended ended;
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit)
        ended.exitCode = process.exitCode();
    ended.out = process.readAllStandardOutput();
    ended.err = process.readAllStandardError();
    return ended;
}

Ended devstack(const QString &command, const QString &dir)
{
    return runToEnd(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/devstack.sh"), command, QStringLiteral("--dir"), dir});
}

} // namespace

DevStack::~DevStack()
{
    stop();
}

bool DevStack::start(const QString &name)
{
    // Stored before the script runs, so that stop() also cleans up after a start that failed
    // halfway.
    m_dir = freshDir(name);
    const Ended started = devstack(QStringLiteral("start"), m_dir);
    m_output = started.out + started.err;
    // Only standard output names the configuration file; messages on standard error go to m_output
    // alone. An exit code of 0 with nothing printed still counts as a failure.
    m_config = QString::fromUtf8(started.out).trimmed();
    return started.exitCode == 0 && !m_config.isEmpty();
}

void DevStack::stop()
{
    // An empty folder name means nothing was started or it was stopped already, so an explicit
    // stop() followed by the destructor runs the script once.
    if (m_dir.isEmpty())
        return;
    devstack(QStringLiteral("stop"), m_dir);
    m_dir.clear();
}

QProcessEnvironment DevStack::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIRO_CONFIG"), m_config);
    return environment;
}

QJsonObject signIn(const QString &account, const QString &password, const QString &fingerprint)
{
    // The device id must be in place before the login. await() rethrows, so a failed step leaves
    // before a session is adopted.
    AppInfo::_instance().udid = await(UserProxy::instance().udid(fingerprint));
    const QJsonObject answer = await(UserProxy::instance().login(account, password));
    await(RpcSession::adopt(answer));
    return answer;
}

std::optional<ClientResources> makeClientResources(const QString &folder, const QString &clientPrefix, bool installHelper)
{
    ClientResources resources;
    resources.dir = freshDir(folder);
    const QString helper = qEnvironmentVariable("PROXY_CONF_HELPER");
    if (installHelper) {
        // The installer is expected in the same folder as the helper.
        for (const QString &file : {helper, QFileInfo(helper).absolutePath() + QStringLiteral("/install_helper.sh")}) {
            if (!QFile::copy(file, resources.dir + QLatin1Char('/') + QFileInfo(file).fileName()))
                return std::nullopt;
        }
    }
    resources.clientName = clientPrefix + QString::number(QCoreApplication::applicationPid());
    if (!QFile::copy(qEnvironmentVariable("TR_SS_LOCAL"), resources.clientPath()))
        return std::nullopt;
    // Runs last, once the helper, the installer and the client are all in the folder.
    if (installHelper && QProcess::execute(QStringLiteral("sh"), {resources.dir + QStringLiteral("/install_helper.sh")}) != 0)
        return std::nullopt;
    return resources;
}

namespace {

// The URL-safe alphabet without padding: "a" becomes "YQ", not "YQ==".
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

NodeServer::NodeServer(const QString &password, const QString &method)
    : m_port(freePort()), m_password(password), m_method(method)
{
    m_peer = std::make_unique<Peer>(QStringLiteral("ss-server"),
                                    QStringList{QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                QString::number(m_port), QStringLiteral("-k"), m_password, QStringLiteral("-m"),
                                                m_method});
}

// The port must be a number from 1 to 65535: ss-server gets the text as it stands, while
// waitUntilUp() and uri() use the converted number.
NodeServer::NodeServer(const Profile &profile)
    : m_port(quint16(profile.port.toUInt())), m_password(profile.password), m_method(profile.method)
{
    m_peer = std::make_unique<Peer>(QStringLiteral("ss-server"),
                                    QStringList{QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), profile.port,
                                                QStringLiteral("-k"), m_password, QStringLiteral("-m"), m_method});
}

bool NodeServer::waitUntilUp()
{
    return m_peer->waitForPort(m_port);
}

QString NodeServer::uri() const
{
    const QString body = QStringLiteral("127.0.0.1:%1:origin:%2:plain:%3/?").arg(m_port).arg(m_method, base64(m_password.toUtf8()));
    return QStringLiteral("ssr://") + base64(body.toUtf8());
}

} // namespace test
