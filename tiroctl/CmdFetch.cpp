// tiroctl fetch URL [--secure URI] [-o FILE]: one GET through the transport's
// secure connections (DoH names, HTTP/2, optional pinned secure address).
#include "Command.h"

#include "http/HttpClient.h"
#include "zodevad/Cache.h"
#include "zodevad/DNS.h"
#include "zodevad/Http2Transport.h"

#include <cstdio>

namespace {

QCoro::Task<int> fetch(QStringList args)
{
    QString url, output;
    std::optional<QUrl> secure;
    // A second URL, an unknown option or an option without its value falls to the last branch,
    // which clears the URL and moves the index to the end. The loop then stops, and the empty URL
    // leads to the usage message.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--secure") && i + 1 < args.size())
            secure = QUrl(args[++i]);
        else if (args[i] == QLatin1String("-o") && i + 1 < args.size())
            output = args[++i];
        else if (url.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            url = args[i];
        else
            url.clear(), i = int(args.size());
    }
    if (url.isEmpty()) {
        std::fputs("usage: tiroctl fetch URL [--secure URI] [-o FILE]\n", stderr);
        co_return 2;
    }
    co_await Cache::instance().init();
    co_await DNS::init();

    ClientOptions options;
    options.connectTimeoutMs = 10000;
    options.receiveTimeoutMs = 30000;
    HttpClient client(options);
    secureDio(client, secure);
    RequestOptions request;
    // An error status should come back as a response, not an exception, so that its body and
    // status can still be reported.
    request.statusMustSucceed = false;
    try {
        HttpResponse response;
        if (output.isEmpty()) {
            response = co_await client.get(url, request);
            // Written by length, since a body may contain zero bytes; the status line goes to
            // standard error and stays out of piped output.
            std::fwrite(response.body.constData(), 1, size_t(response.body.size()), stdout);
        } else {
            response = co_await client.download(url, output, request);
        }
        std::fprintf(stderr, "status %d\n", response.statusCode);
        // The exit code follows the HTTP status: 204 gives 0, while 304 or 404 gives 1 even though
        // the transfer itself worked.
        co_return response.statusCode >= 200 && response.statusCode < 300 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fetch failed: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

TIROCTL_COMMAND("fetch", "fetch URL [--secure URI] [-o FILE]  GET through the transport", fetch);
