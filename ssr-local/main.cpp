// tr-ss-local: the local ShadowsocksR client. See usageText() for the
// command line.

#include "CipherMethod.h"
#include "LocalServer.h"
#include "Options.h"

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <openssl/crypto.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Returns the exit code instead of calling exit(), so that main() returns normally and its local
// objects are destroyed.
int fail(const std::string &message)
{
    std::fprintf(stderr, "tr-ss-local: %s\n", message.c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    // The system OpenSSL configuration concerns TLS, which this program does
    // not use; skipping it saves about half a megabyte of resident memory.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = ssr::parseOptions(arguments, std::getenv("TR_SS_PASSWORD"), error);
    if (!options) {
        std::fprintf(stderr, "%s", ssr::usageText().c_str());
        return fail(error);
    }
    // Comes before the support check, so asking for help does not end in a complaint about a
    // cipher name.
    if (options->help) {
        std::fputs(ssr::usageText().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    // Must precede the lookup below, whose result is dereferenced without a check of its own.
    if (!ssr::checkSupported(*options, error))
        return fail(error);

    auto settings = std::make_shared<ssr::RelaySettings>();
    // Done before the port is opened, so a cipher or key that cannot be set up ends the program at
    // once.
    try {
        settings->method = ssr::findCipherMethod(options->method);
        ssr::prepareCipherMethod(*settings->method);
        settings->key = ssr::deriveKey(options->password, settings->method->keyLength);
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    settings->serverHost = options->serverHost;
    settings->serverPort = options->serverPort;
    asio::error_code ec;
    const auto serverAddress = asio::ip::make_address(options->serverHost, ec);
    // make_address() takes literal addresses only and looks nothing up. A host name is no error
    // here: the endpoint is left unassigned and serverHost carries the name.
    if (!ec)
        settings->serverEndpoint = asio::ip::tcp::endpoint(serverAddress, options->serverPort);

    // This call sets ec afresh, so a host name above does not count as a failure here. "localhost"
    // is refused, since it is not a literal address.
    const auto localAddress = asio::ip::make_address(options->localAddress, ec);
    if (ec)
        return fail("invalid local address \"" + options->localAddress + "\"");

    // A client that vanishes mid-write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The hint 1 tells asio that a single thread runs the context, as main() does below.
    asio::io_context context(1);
    ssr::LocalServer server(context, settings);
    const asio::ip::tcp::endpoint endpoint(localAddress, options->localPort);
    try {
        server.listen(endpoint);
    } catch (const std::system_error &e) {
        return fail("cannot listen on " + options->localAddress + ":" + std::to_string(options->localPort) + ": " +
                    e.code().message());
    }
    // Printed only once listen() has returned without throwing.
    std::fprintf(stderr, "tr-ss-local: listening on %s:%u, server %s:%u, %s\n", options->localAddress.c_str(),
                 unsigned{options->localPort}, options->serverHost.c_str(), unsigned{options->serverPort},
                 options->method.c_str());
    server.start();
    // Blocks for as long as the context has work.
    context.run();
    return EXIT_SUCCESS;
}
