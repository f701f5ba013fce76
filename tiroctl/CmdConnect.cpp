// tiroctl connect: the whole connect sequence without a window, through the
// VPN service; stays connected until interrupted, then disconnects cleanly.
// With --uri the profile is given; otherwise it comes from the backend for
// --node ID, the current node, or the node the backend recommends.
#include "ApiSession.h"
#include "Command.h"

#include "proxy/ConnectionLock.h"
#include "proxy/HttpProxy.h"
#include "rpc/NodeProxy.h"
#include "runtime/ServiceRegistry.h"
#include "runtime/TerminationSignals.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "util/HelperInstall.h"
#include "util/Paths.h"

#include <QFileInfo>
#include <QJsonObject>

#include <QCoro/QCoroTimer>

#include <cstdio>

namespace {

constexpr char kUsage[] = "usage: tiroctl connect [--uri ssr://... | --node ID] [--mode all|smart] [--client PATH]\n";

struct Profile {
    QString uri;
    bool udp = false;
};

// The node to use: the one asked for, else the current one, else (smart
// line) the one the backend recommends, which becomes the current node.
QCoro::Task<std::optional<Node>> chooseNode(std::optional<qint64> wanted)
{
    auto &nodes = NodeService::instance();
    if (wanted) {
        const QList<NodeGroup> groups = co_await NodeProxy::instance().list(true);
        for (const NodeGroup &group : groups) {
            for (const Node &node : group.items) {
                if (node.id == *wanted) {
                    co_await nodes.setCurrent(node);
                    co_return node;
                }
            }
        }
        std::fprintf(stderr, "tiroctl connect: no node %lld in the node list\n", static_cast<long long>(*wanted));
        co_return std::nullopt;
    }
    if (!nodes.isSmartLine())
        co_return nodes.current();
    const std::optional<Node> recommended = co_await NodeProxy::instance().recommended();
    if (!recommended) {
        std::fprintf(stderr, "tiroctl connect: the backend recommends no node\n");
        co_return std::nullopt;
    }
    co_await nodes.setCurrent(*recommended);
    co_return recommended;
}

QCoro::Task<std::optional<Profile>> profileFromBackend(std::optional<qint64> wanted)
{
    co_await ApiSession::start();
    auto &users = UserService::instance();
    // A user without a plan, or on trial, may have a new one by now.
    if (const auto plan = users.currentPlan(); !plan || plan->type == 4)
        co_await users.updatePlans();
    const std::optional<Node> node = co_await chooseNode(wanted);
    if (!node)
        co_return std::nullopt;
    if (!checkNodePermission(node))
        co_return std::nullopt;
    std::fprintf(stderr, "node %lld: %s\n", static_cast<long long>(node->id), qPrintable(node->name));
    const QJsonObject answer = co_await NodeProxy::instance().acquire(node->id, node->nodeId);
    Profile profile;
    profile.uri = answer.value(QStringLiteral("uri")).toString();
    profile.udp = answer.value(QStringLiteral("udp")).toBool();
    if (profile.uri.isEmpty()) {
        std::fprintf(stderr, "tiroctl connect: the backend gave no profile for node %lld\n", static_cast<long long>(node->id));
        co_return std::nullopt;
    }
    co_return profile;
}

QCoro::Task<int> connectCommand(QStringList args)
{
    QString uri;
    QString client;
    std::optional<qint64> nodeId;
    std::optional<ProxyMode> mode;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--uri") && i + 1 < args.size()) {
            uri = args[++i];
        } else if (arg == QLatin1String("--node") && i + 1 < args.size()) {
            bool ok = false;
            nodeId = args[++i].toLongLong(&ok);
            if (!ok) {
                std::fputs(kUsage, stderr);
                co_return 2;
            }
        } else if (arg == QLatin1String("--client") && i + 1 < args.size()) {
            client = QFileInfo(args[++i]).absoluteFilePath();
        } else if (arg == QLatin1String("--mode") && i + 1 < args.size()) {
            const QString value = args[++i];
            if (value == QLatin1String("all")) {
                mode = ProxyMode::all;
            } else if (value == QLatin1String("smart")) {
                mode = ProxyMode::smart;
            } else {
                std::fprintf(stderr, "tiroctl connect: --mode is all or smart\n");
                co_return 2;
            }
        } else {
            std::fprintf(stderr, "tiroctl connect: unexpected argument \"%s\"\n", qPrintable(arg));
            std::fputs(kUsage, stderr);
            co_return 2;
        }
    }
    if (!uri.isEmpty() && nodeId) {
        std::fputs(kUsage, stderr);
        co_return 2;
    }
    if (ConnectionLock::heldElsewhere()) {
        std::fprintf(stderr, "tiroctl connect: the Tiro application (or another tiroctl) is connected; "
                             "disconnect it first\n");
        co_return 1;
    }

    // SIGTERM, SIGINT and SIGHUP from here on: a connect under way is undone,
    // a connection disconnected, before the process ends.
    TerminationSignals signalWatch;
    QObject::connect(&signalWatch, &TerminationSignals::received, &signalWatch, [] {
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>()) {
            if (HttpProxy *proxy = vpn->httpProxy())
                proxy->shutdown();
        }
    });
    const auto interrupted = [&signalWatch] { return signalWatch.count() > 0; };

    bool udp = false;
    if (uri.isEmpty()) {
        const std::optional<Profile> profile = co_await profileFromBackend(nodeId);
        if (!profile || interrupted())
            co_return 1;
        uri = profile->uri;
        udp = profile->udp;
    } else {
        ApiSession::installConsolePresenter();
        ServiceRegistry::instance().put(std::make_unique<VpnService>());
    }

    auto &vpn = VpnService::instance();
    HttpProxy *proxy = vpn.httpProxy();
    if (!proxy) {
        std::fprintf(stderr, "tiroctl connect: wintun mode is on; nothing to connect with\n");
        co_return 1;
    }
    QObject::connect(&vpn, &VpnService::stateChanged, &vpn,
                     [&vpn] { std::fprintf(stderr, "state: %s\n", toString(vpn.state())); });
    // Without a host window the resource folder comes from the environment or the install layout.
    proxy->setResourcePath(Paths::resourceDir());
    // As the host does at start: a missing or older helper (without the
    // watchdog this build needs) is (re)installed first.
    if (HelperInstall::ensureCurrent(Paths::resourceDir(), proxy->helperPath()) == HelperInstall::Result::Failed)
        std::fprintf(stderr, "tiroctl connect: the proxy-settings helper could not be installed from %s\n",
                     qPrintable(Paths::resourceDir()));
    // Another build of the local client (development, tests).
    if (!client.isEmpty()) {
        proxy->setResourcePath(QFileInfo(client).absolutePath());
        proxy->setClientName(QFileInfo(client).fileName());
    }
    const ProxyMode connectMode = mode.value_or(vpn.mode());

    if (!co_await vpn.prepare() || interrupted())
        co_return 1;
    if (!co_await vpn.connect(uri, connectMode, udp)) {
        if (interrupted())
            std::fprintf(stderr, "tiroctl connect: interrupted while connecting; nothing left switched\n");
        co_return 1;
    }
    std::printf("connected: listener 127.0.0.1:%d, client SOCKS 127.0.0.1:%d%s\n", proxy->ports().http, proxy->ports().socks,
                connectMode == ProxyMode::smart ? qPrintable(QStringLiteral(", PAC on port %1").arg(proxy->ports().pac)) : "");
    std::fflush(stdout);

    // A renewal takes the connection down and up again; only a drop that stays counts.
    while (!interrupted() && (proxy->state() != ProxyState::disconnected || vpn.renewing()))
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));

    if (!interrupted()) {
        // Dropped on its own (client lost, profile expired); the reason is already printed.
        co_return 1;
    }
    co_await proxy->shutdown();
    // Let the last state notification through before the service goes.
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("connect",
                "connect [--uri ssr://... | --node ID] [--mode all|smart] [--client PATH]   connect headless until interrupted "
                "(no --uri: the profile of the node, the current node or the recommended one, from the backend)",
                connectCommand);
