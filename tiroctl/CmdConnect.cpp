// tiroctl connect: the whole connect sequence without a window; stays
// connected until interrupted, then disconnects cleanly.
#include "Command.h"

#include "proxy/HttpProxy.h"
#include "util/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int)
{
    g_interrupted = 1;
}

QCoro::Task<int> connectCommand(QStringList args)
{
    QString uri;
    QString client;
    ProxyMode mode = ProxyMode::all;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--uri") && i + 1 < args.size()) {
            uri = args[++i];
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
            co_return 2;
        }
    }
    if (uri.isEmpty()) {
        std::fprintf(stderr, "usage: tiroctl connect --uri ssr://... [--mode all|smart] [--client PATH]\n");
        co_return 2;
    }

    HttpProxy proxy([](ProxyState state) { std::fprintf(stderr, "state: %s\n", toString(state)); });
    QObject::connect(&proxy, &HttpProxy::message, [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    QObject::connect(&proxy, &HttpProxy::helperMissing, [] {
        std::fprintf(stderr, "%s: %s\n", HttpProxy::kHelperMissingTitle, HttpProxy::kHelperMissingText);
    });
    // Without a host window the resource folder comes from the environment or the install layout.
    proxy.resourcePath = Paths::resourceDir();
    // Another build of the local client; leftovers are then looked for under its name.
    if (!client.isEmpty()) {
        proxy.resourcePath = QFileInfo(client).absolutePath();
        proxy.clientName = QFileInfo(client).fileName();
    }

    if (!co_await proxy.prepare())
        co_return 1;
    if (!co_await proxy.connect(uri, mode))
        co_return 1;
    std::printf("connected: listener 127.0.0.1:%d, client SOCKS 127.0.0.1:%d%s\n", proxy.httpPort, proxy.socksPort,
                mode == ProxyMode::smart ? qPrintable(QStringLiteral(", PAC on port %1").arg(proxy.pacPort)) : "");
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_interrupted && proxy.state == ProxyState::connected)
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (proxy.state != ProxyState::connected) {
        // Dropped on its own (client lost, profile expired); the reason is already printed.
        co_return 1;
    }
    co_await proxy.disconnect();
    // Let the last state notification through before the controller goes.
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("connect", "connect --uri ssr://... [--mode all|smart] [--client PATH]   connect headless until interrupted", connectCommand);
