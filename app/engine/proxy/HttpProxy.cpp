#include "proxy/HttpProxy.h"

#include "proxy/GnomeProxyStore.h"
#include "proxy/server/PacServer.h"
#include "proxy/server/ProxyServer.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"
#include "util/Paths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Set on a client process that this controller stops, so its end is no crash.
constexpr const char *kKilledByUs = "tiroKilledByUs";
const QString kLoopback = QStringLiteral("127.0.0.1");

QString failure(const QString &code)
{
    return QString::fromUtf8(HttpProxy::kFailurePrefix) + code;
}

QStringList lines(const QString &text)
{
    QStringList result = text.split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// Profile values are one character per byte; as arguments they go out as
// UTF-8, which gives back the very bytes whenever they were UTF-8 text.
QString argument(const QString &value)
{
    return QString::fromUtf8(value.toLatin1());
}

QString currentUser()
{
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

void detach(QCoro::Task<bool> task)
{
    // The coroutine runs on by itself; the task object is not needed.
    Q_UNUSED(task);
}

void detach(QCoro::Task<int> task)
{
    Q_UNUSED(task);
}

ShellCommand listeningPortsCommand()
{
    ShellCommand command;
    command.program = QStringLiteral("lsof");
    command.arguments = QStringList{QStringLiteral("-i4TCP"), QStringLiteral("-P"), QStringLiteral("-n"), QStringLiteral("-s"),
                                    QStringLiteral("TCP:LISTEN"), QStringLiteral("-Fn")};
    return command;
}

// Starts a listener; false when it cannot bind.
template <class Server>
QCoro::Task<bool> tryStart(Server *server, const char *what)
{
    try {
        co_await server->start();
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcProxy).noquote() << what << "could not listen:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> portAccepts(quint16 port)
{
    QTcpSocket socket;
    const bool connected = co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port,
                                                                QIODevice::ReadWrite, std::chrono::seconds(2));
    socket.abort();
    co_return connected;
}

} // namespace

HttpProxy::HttpProxy(StateCallback onStateChanged, QObject *parent)
    : Proxy(std::move(onStateChanged), parent)
    , helperPath(Paths::helperPath())
    , systemProxy(std::make_unique<GnomeProxyStore>())
{
    QTimer::singleShot(0, this, [this] { _startupCheck(QPointer<HttpProxy>(this)); });
}

QCoro::Task<void> HttpProxy::_startupCheck(QPointer<HttpProxy> self)
{
    try {
        co_await self->_clearStaleSystemProxy();
    } catch (const std::exception &error) {
        qCWarning(lcProxy) << "looking for stale proxy settings failed:" << error.what();
    }
    if (self)
        self->m_startupCheckPending = false;
}

HttpProxy::~HttpProxy()
{
    statusTimer.reset();
    if (ssrShell) {
        ssrShell->setProperty(kKilledByUs, true);
        ssrShell->terminate();
        ssrShell->waitForFinished(2000);
    }
    // Going away while connected must not leave the desktop pointing at a dead listener.
    if (state != ProxyState::disconnected && QFileInfo::exists(helperPath))
        QProcess::execute(helperPath, {QStringLiteral("-m"), QStringLiteral("off")});
}

// ---------------------------------------------------------------- state

void HttpProxy::_setState(ProxyState newState, const QString &text)
{
    if (newState != state) {
        state = newState;
        // Told in a later turn of the loop, with the state current then.
        QTimer::singleShot(0, this, [this] {
            const ProxyState current = state;
            if (onStateChanged)
                onStateChanged(current);
            Q_EMIT stateChanged(current);
        });
    }
    if (!text.isEmpty()) {
        qCInfo(lcProxy).noquote() << text;
        Q_EMIT message(text);
    }
}

QCoro::Task<ProxyState> HttpProxy::getState()
{
    co_return state;
}

// ---------------------------------------------------------------- shell

QCoro::Task<int> HttpProxy::_runShell(ShellCommand command)
{
    co_return co_await Shell::run(std::move(command));
}

QCoro::Task<QString> HttpProxy::_runShellRet(ShellCommand command)
{
    co_return co_await Shell::runRet(std::move(command));
}

QProcess *HttpProxy::_startShell(ShellCommand command, ShellCallback callback, Counter *counter)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, this, [this, process, command, callback, counter](int, QProcess::ExitStatus) {
        _onShellFinished(process, command, callback, counter);
    });
    Shell::start(*process, command);
    if (!Shell::started(*process)) {
        qCWarning(lcProxy).noquote() << "start shell failed. reason:" << process->errorString();
        process->deleteLater();
        return nullptr;
    }
    return process;
}

void HttpProxy::_onShellFinished(QProcess *process, ShellCommand command, ShellCallback callback, Counter *counter)
{
    if (process->property(kKilledByUs).toBool()) {
        qCInfo(lcProxy).noquote() << "shell terminated. reason: killed";
        process->deleteLater();
        return;
    }
    const bool crashed = process->exitStatus() == QProcess::CrashExit;
    // A clean exit is not noticed; the handle stays as it is.
    if (!crashed && process->exitCode() == 0)
        return;
    process->deleteLater();
    // Killed by someone else: the signal, negated, stands for the status.
    const int status = crashed ? -process->exitCode() : process->exitCode();
    qCInfo(lcProxy).noquote() << "shell terminated. exitCode:" << status;
    if (counter->value() < 1) {
        callback(nullptr);
        return;
    }
    counter->countdown();
    QProcess *next = _startShell(command, callback, counter);
    if (next)
        qCInfo(lcProxy).noquote() << "shell restarted.";
    callback(next);
}

ShellCommand HttpProxy::_killClients() const
{
    // Only this user's processes of our own client's name.
    return {QStringLiteral("killall"), {QStringLiteral("-q"), QStringLiteral("-u"), currentUser(), clientName}, {}};
}

// ---------------------------------------------------------------- local client

QCoro::Task<bool> HttpProxy::_startSsrLocal()
{
    if (!profile || !resourcePath) {
        qCWarning(lcProxy) << "start shell failed. reason: the resource folder is not known";
        co_return false;
    }
    ShellCommand command;
    command.program = *resourcePath + QLatin1Char('/') + clientName;
    command.arguments = {
        QStringLiteral("-s"), argument(profile->host),
        QStringLiteral("-p"), argument(profile->port),
        // The password travels in the environment: the command line is visible to every local user.
        QStringLiteral("-k"), QString(),
        QStringLiteral("-m"), argument(profile->method),
        QStringLiteral("-O"), argument(profile->protocol),
        QStringLiteral("-G"), argument(profile->protoparam),
        QStringLiteral("-o"), argument(profile->obfs),
        QStringLiteral("-g"), argument(profile->obfsparam),
        QStringLiteral("-b"), kLoopback,
        QStringLiteral("-l"), QString::number(socksPort),
    };
    command.privateEnvironment = {{QByteArrayLiteral("TR_SS_PASSWORD"), profile->password.toLatin1()}};

    QPointer<HttpProxy> self(this);
    ssrShell = _startShell(command, [self](QProcess *handle) {
        if (!self)
            return;
        if (self->ssrShell) {
            self->ssrShell = handle;
        } else if (handle) {
            // Torn down meanwhile: the fresh process has no connection to serve.
            handle->setProperty(kKilledByUs, true);
            handle->terminate();
        }
        if (!handle)
            detach(self->disconnect(failure(QStringLiteral("1022"))));
    }, &restartCounter);
    co_return !ssrShell.isNull();
}

QCoro::Task<void> HttpProxy::_stopSsrLocal()
{
    QPointer<QProcess> process = ssrShell;
    ssrShell = nullptr;
    if (process) {
        process->setProperty(kKilledByUs, true);
        process->terminate();
        // Give it a moment to let go of its port before the next start.
        QElapsedTimer waited;
        waited.start();
        while (process && process->state() != QProcess::NotRunning && waited.elapsed() < 3000)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    }
    restartCounter.reset();
    co_await _runShell(_killClients());
}

// ---------------------------------------------------------------- listeners

QCoro::Task<bool> HttpProxy::_startProxyServer()
{
    auto server = std::make_unique<ProxyServer>(quint16(httpPort), QHostAddress(QHostAddress::LocalHost), quint16(socksPort));
    if (!co_await tryStart(server.get(), "proxy server")) {
        // Taken: let the system choose, and point the settings there.
        server = std::make_unique<ProxyServer>(quint16(0), QHostAddress(QHostAddress::LocalHost), quint16(socksPort));
        if (!co_await tryStart(server.get(), "proxy server"))
            co_return false;
        httpPort = server->port();
    }
    proxyServer = std::move(server);
    co_return true;
}

void HttpProxy::_stopProxyServer()
{
    if (proxyServer)
        proxyServer->stop();
    proxyServer.reset();
}

QCoro::Task<bool> HttpProxy::_startPacServer()
{
    if (pacServer)
        co_return true;
    auto server = std::make_unique<PacServer>(quint16(pacPort), quint16(socksPort));
    if (!co_await tryStart(server.get(), "pac server")) {
        // pacPort stays; the address is always taken from the running server.
        server = std::make_unique<PacServer>(quint16(0), quint16(socksPort));
        if (!co_await tryStart(server.get(), "pac server"))
            co_return false;
    }
    // Started twice over meanwhile: keep the first.
    if (pacServer) {
        server->stop();
        co_return true;
    }
    pacServer = std::move(server);
    co_return true;
}

void HttpProxy::_stopPacServer()
{
    if (pacServer)
        pacServer->stop();
    pacServer.reset();
}

// ---------------------------------------------------------------- ports

std::optional<HttpProxy::Ports> HttpProxy::choosePorts(const QString &listing, int userHttpPort, int userSocksPort)
{
    // Slots in order HTTP, PAC, SOCKS; 0 is empty. User ports are taken as they are.
    int chosen[3] = {userHttpPort > 0 ? userHttpPort : 0, 0, userSocksPort > 0 ? userSocksPort : 0};
    const auto full = [&] { return chosen[0] && chosen[1] && chosen[2]; };
    int lastUsed = 0;
    for (int p = kFirstPort; p <= kLastPort && !full(); ++p) {
        if (listing.contains(QLatin1Char(':') + QString::number(p)))
            continue;
        if (p == chosen[0] || p == chosen[1] || p == chosen[2] || p == userHttpPort || p == userSocksPort)
            continue;
        for (int &slot : chosen) {
            if (slot == 0) {
                slot = p;
                break;
            }
        }
        lastUsed = p;
    }
    if (!full() || lastUsed >= kLastPort)
        return std::nullopt;
    return Ports{chosen[0], chosen[1], chosen[2]};
}

QCoro::Task<int> HttpProxy::_fetchPorts()
{
    const QString listing = co_await _runShellRet(listeningPortsCommand());
    if (listing.isEmpty())
        co_return 1;

    int userHttp = 0;
    int userSocks = 0;
    if (auto *settings = ServiceRegistry::instance().find<SettingService>()) {
        userHttp = int(settings->getInt(QLatin1String(SettingKeys::kHttpPort)).value_or(0));
        userSocks = int(settings->getInt(QLatin1String(SettingKeys::kSocksPort)).value_or(0));
    }
    const auto ports = choosePorts(listing, userHttp, userSocks);
    if (!ports)
        co_return -1;
    httpPort = ports->http;
    pacPort = ports->pac;
    socksPort = ports->socks;
    co_return 2;
}

QCoro::Task<bool> HttpProxy::prepare()
{
    if (!resourcePath) {
        if (auto *channel = ServiceRegistry::instance().find<PlatformChannelService>())
            resourcePath = co_await channel->resourcePath();
    }
    const int r = co_await _fetchPorts();
    if (r < 0) {
        const QString text = failure(QStringLiteral("101") + QString::number(-r));
        qCInfo(lcProxy).noquote() << text;
        Q_EMIT message(text);
    }
    co_return r > 0;
}

// ---------------------------------------------------------------- connect / disconnect

QCoro::Task<bool> HttpProxy::connect(QString uri, ProxyMode mode)
{
    if (state == ProxyState::connecting || state == ProxyState::disconnecting)
        co_return false;
    if (state == ProxyState::connected)
        co_await disconnect();
    _setState(ProxyState::connecting);
    // The start-up look at stale settings must not switch off what this connect sets.
    while (m_startupCheckPending)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));

    co_await _runShell(_killClients());

    // The same text keeps the same profile, and so its running clock.
    if (!profile || profile->uri != uri)
        profile = Profile::parse(uri);

    QString text;
    if (!profile) {
        text = failure(QStringLiteral("1030"));
    } else if (!co_await _startSsrLocal()) {
        text = failure(QStringLiteral("1031"));
    } else if (!co_await _startProxyServer()) {
        text = failure(QStringLiteral("1032"));
    } else if (const int a = co_await _setProxyMode(mode); a <= 0) {
        text = failure(QStringLiteral("1033") + QString::number(-a));
    } else if (const int b = co_await _checkProxyModeStatus(false); b <= 0) {
        text = failure(QStringLiteral("1034") + QString::number(-b));
    } else if (ssrShell) {
        _setState(ProxyState::connected);
        statusTimer = std::make_unique<QTimer>();
        statusTimer->setInterval(statusInterval);
        QObject::connect(statusTimer.get(), &QTimer::timeout, this, [this] { _statusCheck(); });
        statusTimer->start();
    } else {
        text = failure(QStringLiteral("1035"));
    }

    if (state != ProxyState::connected) {
        co_await _setProxyNone();
        _stopProxyServer();
        _stopPacServer();
        co_await _stopSsrLocal();
        _setState(ProxyState::disconnected, text);
    }
    co_return state == ProxyState::connected;
}

QCoro::Task<bool> HttpProxy::disconnect(QString text)
{
    if (state != ProxyState::connected)
        co_return true;
    _setState(ProxyState::disconnecting);
    statusTimer.reset();
    co_await _setProxyNone();
    _stopProxyServer();
    _stopPacServer();
    co_await _stopSsrLocal();
    _setState(ProxyState::disconnected, text);
    co_return true;
}

QCoro::Task<bool> HttpProxy::setMode(ProxyMode mode)
{
    if (state != ProxyState::connected)
        co_return true;
    const int a = co_await _setProxyMode(mode);
    if (a < 0) {
        co_await disconnect(failure(QStringLiteral("101") + QString::number(-a)));
        co_return false;
    }
    co_return true;
}

void HttpProxy::_statusCheck()
{
    const qint64 left = profile ? profile->duration() : 0;
    if (left == 0) {
        detach(disconnect());
    } else if (profile->reconnect()) {
        Q_EMIT reconnectRequested();
    } else {
        detach(_checkProxyModeStatus(true));
        restartCounter.reset();
    }
}

// ---------------------------------------------------------------- system proxy

ShellCommand HttpProxy::_helperCommand(const QStringList &arguments) const
{
    return {helperPath, arguments, {}};
}

ShellCommand HttpProxy::_offCommand() const
{
    return _helperCommand({QStringLiteral("-m"), QStringLiteral("off")});
}

ShellCommand HttpProxy::_globalCommand() const
{
    return _helperCommand({QStringLiteral("-m"), QStringLiteral("global"), QStringLiteral("-p"), QString::number(socksPort),
                           QStringLiteral("-r"), QString::number(httpPort)});
}

ShellCommand HttpProxy::_autoCommand(const QString &pacUrl) const
{
    return _helperCommand({QStringLiteral("-m"), QStringLiteral("auto"), QStringLiteral("-u"), pacUrl});
}

bool HttpProxy::_checkHelper()
{
    if (QFileInfo::exists(helperPath))
        return true;
    qCWarning(lcProxy).noquote() << "proxy settings helper missing at" << helperPath;
    Q_EMIT helperMissing();
    return false;
}

QCoro::Task<int> HttpProxy::_setProxyMode(ProxyMode mode)
{
    if (mode == ProxyMode::all) {
        _stopPacServer();
        if (!_checkHelper())
            co_return -1;
        co_return (co_await _runShell(_globalCommand())) != 0 ? -2 : 1;
    }
    if (!co_await _startPacServer())
        co_return -1;
    const QString pacUrl = pacServer->pacUrl();
    if (!_checkHelper())
        co_return -1;
    co_return (co_await _runShell(_autoCommand(pacUrl))) != 0 ? -2 : 1;
}

QCoro::Task<bool> HttpProxy::_setProxyNone()
{
    co_return (co_await _runShell(_offCommand())) == 0;
}

QCoro::Task<QString> HttpProxy::_proxyName()
{
    co_return co_await systemProxy->serviceName();
}

QCoro::Task<int> HttpProxy::_checkProxyModeStatus(bool repair)
{
    const QString service = co_await _proxyName();
    if (service.isEmpty())
        co_return 1;
    const SystemProxyReport report = co_await systemProxy->read(service);

    const QStringList socks = lines(report.socks);
    if (socks.size() < 4)
        co_return -1;
    const QStringList web = lines(report.web);
    if (web.size() < 4)
        co_return -2;
    const QStringList secure = lines(report.secureWeb);
    if (secure.size() < 4)
        co_return -3;
    const QString yes = QStringLiteral("Enabled: Yes");
    const int a = socks[0] == yes && web[0] == yes && secure[0] == yes ? 3 : 0;
    const QStringList automatic = lines(report.autoProxy);
    if (automatic.size() < 2)
        co_return -4;
    const int b = automatic[1] == yes ? a + 5 : a;

    int code;
    const bool fits = proxyServer && ((!pacServer && b == 3) || (pacServer && b == 5));
    if (!fits) {
        code = -6;
    } else if (b == 5) {
        code = automatic[0] == QStringLiteral("URL: ") + pacServer->pacUrl() ? 1 : -7;
    } else {
        const QString server = QStringLiteral("Server: ") + kLoopback;
        const QString socksPortLine = QStringLiteral("Port: ") + QString::number(socksPort);
        const QString httpPortLine = QStringLiteral("Port: ") + QString::number(httpPort);
        const bool right = socks[1] == server && socks[2] == socksPortLine && web[1] == server && web[2] == httpPortLine
            && secure[1] == server && secure[2] == httpPortLine;
        code = right ? 1 : -7;
    }

    if (state == ProxyState::disconnected)
        co_return -5;
    if (!repair || code > 0)
        co_return code;

    qCInfo(lcProxy) << "system proxy settings differ from the connection (" << code << "); writing them again";
    const ShellCommand command = !pacServer ? _globalCommand() : _autoCommand(pacServer->pacUrl());
    if (!_checkHelper())
        co_return -8;
    co_return (co_await _runShell(command)) != 0 ? -9 : 1;
}

QCoro::Task<bool> HttpProxy::_clearStaleSystemProxy()
{
    QPointer<HttpProxy> self(this);
    if (state != ProxyState::disconnected)
        co_return false;
    const QString service = co_await _proxyName();
    if (!self || service.isEmpty())
        co_return false;
    const SystemProxyReport report = co_await systemProxy->read(service);
    if (!self)
        co_return false;

    // Our own marks: the PAC address of our PAC server, or all three manual
    // proxies on loopback with web and secure web on one port.
    int port = 0;
    const QStringList automatic = lines(report.autoProxy);
    const QStringList socks = lines(report.socks);
    const QStringList web = lines(report.web);
    const QStringList secure = lines(report.secureWeb);
    static const QRegularExpression ourPac(QStringLiteral("^URL: http://127\\.0\\.0\\.1:(\\d+)/gfwlist\\.pac$"));
    const QString yes = QStringLiteral("Enabled: Yes");
    const QString server = QStringLiteral("Server: ") + kLoopback;
    if (automatic.size() >= 2 && automatic[1] == yes) {
        if (const auto match = ourPac.match(automatic[0]); match.hasMatch())
            port = match.captured(1).toInt();
    } else if (socks.size() >= 4 && web.size() >= 4 && secure.size() >= 4 && socks[0] == yes && web[0] == yes
               && secure[0] == yes && socks[1] == server && web[1] == server && secure[1] == server && web[2] == secure[2]) {
        port = web[2].mid(QStringLiteral("Port: ").size()).toInt();
    }
    if (port <= 0 || port > 65535)
        co_return false;
    // Something listens there: a running client (ours in another process, or
    // someone else's proxy) that these settings may well belong to.
    if (co_await portAccepts(quint16(port)) || !self || state != ProxyState::disconnected)
        co_return false;
    if (!QFileInfo::exists(helperPath)) {
        qCWarning(lcProxy).noquote() << "desktop proxy settings point at 127.0.0.1:" + QString::number(port)
                << "where nothing listens, and the helper to switch them off is missing";
        co_return false;
    }
    const bool done = (co_await _runShell(_offCommand())) == 0;
    qCWarning(lcProxy).noquote() << "desktop proxy settings pointed at 127.0.0.1:" + QString::number(port)
            << "where nothing listens (left by an earlier run);" << (done ? "switched them off." : "switching them off failed.");
    co_return done;
}
