// tiroctl dns HOST: the address the transport's DNS-over-HTTPS resolver gives.
#include "Command.h"

#include "zodevad/Cache.h"
#include "zodevad/DNS.h"

#include <cstdio>

namespace {

QCoro::Task<int> dns(QStringList args)
{
    if (args.size() != 1) {
        std::fputs("usage: tiroctl dns HOST\n", stderr);
        co_return 2;
    }
    // Cache first, then the resolver, the same order as in the fetch command; both are awaited
    // before the lookup.
    co_await Cache::instance().init();
    co_await DNS::init();
    const auto address = co_await DNS::instance().lookupAsync(args.first());
    if (!address) {
        // A failed lookup writes to standard error only, so standard output carries an address or
        // nothing.
        std::fprintf(stderr, "cannot resolve %s\n", qPrintable(args.first()));
        co_return 1;
    }
    std::printf("%s\n", qPrintable(*address));
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("dns", "dns HOST             resolve a host name over DNS-over-HTTPS", dns);
