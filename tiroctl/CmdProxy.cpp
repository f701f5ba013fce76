// tiroctl proxy: the mixed SOCKS5/HTTP/CONNECT listener (and optionally the
// PAC server) on its own, until interrupted.
#include "Command.h"

#include "proxy/server/PacServer.h"
#include "proxy/server/ProxyServer.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QLoggingCategory>

#include <cstdio>
#include <stdexcept>

#include <sys/resource.h>

namespace {

// Port 0 passes; empty or non-numeric text throws, with the option's name in the message.
quint16 portArgument(const QString &text, const char *name)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // The range is checked before the cast, which would turn 65536 into 0.
    if (!ok || value > 65535)
        throw std::runtime_error(std::string("invalid ") + name + ": " + text.toStdString());
    return quint16(value);
}

// Every tunnel holds two descriptors: allow as many as the system lets us.
void raiseDescriptorLimit()
{
    // Raises the soft limit to the hard one, which needs no privileges. If either call fails, the
    // proxy runs on with the limit it has.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QCoro::Task<int> proxy(QStringList args)
{
    // -1 marks an option that was not given, since 0 is an accepted port number.
    int listenPort = -1;
    int pacPort = -1;
    int socksPort = -1;
    QString upstream;
    bool verbose = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Takes the next argument and moves the loop index past it, so a value is not parsed as an
        // option. Only branches that need a value may call it.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::runtime_error("missing value for " + arg.toStdString());
            return args[++i];
        };
        if (arg == QLatin1String("--listen"))
            listenPort = portArgument(value(), "--listen");
        else if (arg == QLatin1String("--upstream"))
            upstream = value();
        else if (arg == QLatin1String("--pac"))
            pacPort = portArgument(value(), "--pac");
        else if (arg == QLatin1String("--socks-port"))
            socksPort = portArgument(value(), "--socks-port");
        else if (arg == QLatin1String("--verbose"))
            verbose = true;
        else
            throw std::runtime_error("unknown argument " + arg.toStdString());
    }
    // The last colon separates the port, so an IPv6 host keeps its own: "[::1]:1080" splits at
    // index 5 into "[::1]" and "1080". A missing colon (-1) or an empty host (0) is refused.
    const qsizetype colon = upstream.lastIndexOf(QLatin1Char(':'));
    if (listenPort < 0 || colon <= 0)
        throw std::runtime_error("usage: proxy --listen PORT --upstream HOST:PORT [--pac PORT --socks-port P]");
    QString upstreamHost = upstream.left(colon);
    // QHostAddress parses a bare "::1", not the bracketed form.
    if (upstreamHost.startsWith(QLatin1Char('[')) && upstreamHost.endsWith(QLatin1Char(']')))
        upstreamHost = upstreamHost.mid(1, upstreamHost.size() - 2);
    // QHostAddress does not resolve names; localhost is mapped by hand, and other names give a
    // null address and are refused below.
    const QHostAddress upstreamAddress(upstreamHost == QLatin1String("localhost") ? QStringLiteral("127.0.0.1")
                                                                                   : upstreamHost);
    if (upstreamAddress.isNull())
        throw std::runtime_error("the upstream host must be an IP address: " + upstreamHost.toStdString());
    const quint16 upstreamPort = portArgument(upstream.mid(colon + 1), "upstream port");

    // Per-chunk diagnostics only on request: they cost more than the data path.
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("proxy.debug=false"));
    raiseDescriptorLimit();

    ProxyServer server(quint16(listenPort), upstreamAddress, upstreamPort);
    co_await server.start();
    std::printf("proxy listening on 127.0.0.1:%u, upstream %s:%u\n", server.port(),
                qPrintable(upstreamAddress.toString()), upstreamPort);

    // Declared outside the block so that the PAC server lives as long as the proxy.
    std::unique_ptr<PacServer> pac;
    if (pacPort >= 0) {
        pac = std::make_unique<PacServer>(quint16(pacPort), quint16(socksPort >= 0 ? socksPort : upstreamPort));
        co_await pac->start();
        std::printf("pac at %s\n", qPrintable(pac->pacUrl()));
    }
    // The coroutine does not get past the wait below, so buffered lines would otherwise stay
    // unseen when output is piped.
    std::fflush(stdout);

    // Until the process is interrupted.
    QObject never;
    // Nothing renames this object, so the signal does not come. The coroutine stays suspended,
    // which keeps its locals, the two servers, alive while the event loop serves connections.
    co_await qCoro(&never, &QObject::objectNameChanged);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("proxy", "proxy --listen PORT --upstream HOST:PORT [--pac PORT --socks-port P] [--verbose]", proxy);
