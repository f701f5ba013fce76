// tiroctl race [--secure URI]: races the configured API base addresses and
// prints the winner.
#include "Command.h"

#include "util/Endpoints.h"
#include "zodevad/Zodevad.h"

#include <cstdio>

namespace {

// Exit status is 2 for bad arguments and 1 when no addresses are configured or the race leaves no
// winner.
QCoro::Task<int> race(QStringList args)
{
    ZodevadOptions options;
    options.baseUrls = Endpoints::current().apiBases;
    // The option counts only with its value: a lone "--secure" has size 1, so it falls through to
    // the usage message.
    if (args.size() == 2 && args[0] == QLatin1String("--secure"))
        options.secureUri = QUrl(args[1]);
    else if (!args.isEmpty()) {
        std::fputs("usage: tiroctl race [--secure URI]\n", stderr);
        co_return 2;
    }
    if (options.baseUrls.isEmpty()) {
        std::fputs("no API base addresses configured\n", stderr);
        co_return 1;
    }
    co_await Zodevad::instance().init(options);
    co_await Zodevad::instance().fastDio()->asyncGet(true);
    const auto winner = Zodevad::instance().fastDio()->currentBaseUrl();
    // Without a winner this still prints an empty line, so scripts should test the exit status.
    std::printf("%s\n", qPrintable(winner.value_or(QString())));
    co_return winner ? 0 : 1;
}

} // namespace

TIROCTL_COMMAND("race", "race [--secure URI]  race the API base addresses and print the winner", race);
