// tiroctl nodes: the node groups the backend lists for this account, each
// node with its latency.
#include "ApiSession.h"
#include "Command.h"

#include "rpc/NodeProxy.h"
#include "services/NodeService.h"
#include "services/PingService.h"

#include <cstdio>

namespace {

QCoro::Task<int> nodesCommand(QStringList args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: tiroctl nodes\n");
        co_return 2;
    }
    // In a home without a login this registers a new account first, so even a plain listing can
    // change the stored state.
    co_await ApiSession::start();
    const QList<NodeGroup> groups = co_await NodeProxy::instance().list(true);
    const Node current = NodeService::instance().current();
    std::printf("current: %lld %s\n", static_cast<long long>(current.id), qPrintable(current.name));
    for (const NodeGroup &group : groups) {
        std::printf("%s\n", qPrintable(group.name));
        for (const Node &node : group.items) {
            // Without a latency endpoint there is nothing to measure.
            QString latency = QStringLiteral("-");
            // Each ping is awaited before the next node is tried, so rows keep the list's order
            // and the waiting times add up.
            if (node.port != 0) {
                const int value = co_await PingService::instance().ping(node.address, int(node.port));
                // Only a negative result counts as a timeout; 0 is a valid latency and prints as
                // "0 ms".
                latency = value < 0 ? QStringLiteral("timeout") : QStringLiteral("%1 ms").arg(value);
            }
            // The widths are minimums: a longer name shifts the columns after it but is not cut.
            std::printf("  %4lld  %-24s %-12s type %lld  %s\n", static_cast<long long>(node.id), qPrintable(node.name),
                        qPrintable(node.region), static_cast<long long>(node.type), qPrintable(latency));
        }
    }
    std::fflush(stdout);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("nodes", "nodes                list the node groups and each node's latency", nodesCommand);
