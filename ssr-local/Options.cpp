#include "Options.h"

#include "CipherMethod.h"
#include "Plugins.h"

#include <charconv>

namespace ssr {
namespace {

// Accepts plain decimal digits from 1 to 65535 and leaves port untouched otherwise. "8080" passes;
// "80x" fails because parsing stops before the end, "65536" is over the limit, and " 80" or "+80"
// fails because from_chars skips neither blanks nor a plus sign.
bool readPort(const std::string &text, std::uint16_t &port)
{
    unsigned value = 0;
    const char *end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end || value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

std::string usageText()
{
    // Built from the method table, so the help text follows it without a change here. The
    // separator is left out while the list is still empty.
    std::string methods;
    for (const auto &method : cipherMethods())
        methods += (methods.empty() ? "" : ", ") + std::string(method.name);
    return "usage: tr-ss-local -s HOST -p PORT [-k PASSWORD] -m METHOD [-O PROTOCOL] [-G PROTOCOL_PARAM]\n"
           "                   [-o OBFS] [-g OBFS_PARAM] [-b LOCAL_ADDRESS] -l LOCAL_PORT\n"
           "\n"
           "A local ShadowsocksR client: a SOCKS5 server (no authentication, CONNECT) on\n"
           "LOCAL_ADDRESS:LOCAL_PORT whose connections are relayed through the server HOST:PORT.\n"
           "\n"
           "  -s HOST            server host name or address\n"
           "  -p PORT            server port\n"
           "  -k PASSWORD        password; see below\n"
           "  -m METHOD          cipher: " + methods + "\n"
           "  -O PROTOCOL        protocol plug-in: origin (default; empty means origin)\n"
           "  -G PARAM           protocol plug-in parameter\n"
           "  -o OBFS            obfuscation plug-in: plain (default; empty means plain)\n"
           "  -g PARAM           obfuscation plug-in parameter\n"
           "  -b LOCAL_ADDRESS   address to listen on (default 127.0.0.1)\n"
           "  -l LOCAL_PORT      port to listen on\n"
           "  -h, --help         show this text\n"
           "\n"
           "Password: a non-empty -k value is the password. When -k is empty or absent and the\n"
           "environment variable TR_SS_PASSWORD is set, its value is the password. Pass \"-k\" \"\"\n"
           "with TR_SS_PASSWORD to keep the password off the command line, where every local\n"
           "user can read it.\n"
           "\n"
           "Idle connections are closed after 300 seconds. An unsupported method, protocol or\n"
           "obfuscation, bad arguments or a listen address that cannot be bound end the program\n"
           "with a message on standard error and exit status 1.\n";
}

// Reads flag and value pairs from left to right; a repeated flag overwrites the earlier value.
// Returns nullopt with error set at the first problem found.
std::optional<Options> parseOptions(const std::vector<std::string> &arguments, const char *passwordFromEnvironment,
                                    std::string &error)
{
    Options options;
    bool haveHost = false, havePort = false, haveMethod = false, haveLocalPort = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &flag = arguments[i];
        if (flag == "-h" || flag == "--help") {
            options.help = true;
            // Returns before the checks for required options, so -h works alone; the other fields
            // may then be incomplete.
            return options;
        }
        // The length is tested first, so flag[1] exists when it is looked up. Joined forms such as
        // "-p80" are refused. The letters must match the cases below: one without a case would
        // have its value silently dropped.
        if (flag.size() != 2 || flag[0] != '-' || std::string("spkmOGogbl").find(flag[1]) == std::string::npos) {
            error = "unknown argument \"" + flag + "\"";
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = "missing value after " + flag;
            return std::nullopt;
        }
        // Whatever follows is taken as the value, even if it looks like a flag: "-k -h" sets the
        // password to "-h" and shows no help.
        const std::string &value = arguments[++i];
        switch (flag[1]) {
        case 's':
            options.serverHost = value;
            haveHost = true;
            break;
        case 'p':
            if (!readPort(value, options.serverPort)) {
                error = "invalid server port \"" + value + "\"";
                return std::nullopt;
            }
            havePort = true;
            break;
        case 'k':
            options.password = value;
            break;
        case 'm':
            options.method = value;
            haveMethod = true;
            break;
        case 'O':
            options.protocol = value.empty() ? "origin" : value;
            break;
        case 'G':
            options.protocolParam = value;
            break;
        case 'o':
            options.obfs = value.empty() ? "plain" : value;
            break;
        case 'g':
            options.obfsParam = value;
            break;
        case 'b':
            options.localAddress = value;
            break;
        case 'l':
            if (!readPort(value, options.localPort)) {
                error = "invalid local port \"" + value + "\"";
                return std::nullopt;
            }
            haveLocalPort = true;
            break;
        }
    }
    // An empty host counts as missing, while an empty method passes here and is left to
    // checkSupported.
    if (!haveHost || options.serverHost.empty()) {
        error = "missing server host (-s)";
        return std::nullopt;
    }
    if (!havePort || !haveMethod || !haveLocalPort) {
        // Names only the first gap, in the order port, method, local port.
        error = !havePort ? "missing server port (-p)" : !haveMethod ? "missing method (-m)" : "missing local port (-l)";
        return std::nullopt;
    }
    // The pointer may be null, which a std::string cannot be assigned from. An empty value from
    // the environment still ends in the error below.
    if (options.password.empty() && passwordFromEnvironment)
        options.password = passwordFromEnvironment;
    if (options.password.empty()) {
        error = "missing password (-k or TR_SS_PASSWORD)";
        return std::nullopt;
    }
    return options;
}

// Stops at the first unsupported name, so error describes one problem even when several exist; it
// is left alone on success.
bool checkSupported(const Options &options, std::string &error)
{
    if (!findCipherMethod(options.method)) {
        error = "unsupported method \"" + options.method + "\"";
        return false;
    }
    if (!protocolSupported(options.protocol)) {
        error = "unsupported protocol \"" + options.protocol + "\"";
        return false;
    }
    if (!obfsSupported(options.obfs)) {
        error = "unsupported obfs \"" + options.obfs + "\"";
        return false;
    }
    return true;
}

} // namespace ssr
