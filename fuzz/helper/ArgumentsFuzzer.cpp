// Any command line for proxy_conf_helper (arguments separated by NUL bytes):
// it is refused with a reason, or it is a complete request for one of the
// modes with ports in range, an http(s) PAC address or a process to watch.
// The helper's own source is compiled in, so its private parser is the one
// under test.
#define main proxy_conf_helper_main
#include "proxy_conf_helper.cpp"
#undef main

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> arguments{"proxy_conf_helper"};
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < 16; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    arguments.push_back(current);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::string error;
    const auto request = parseArguments(int(arguments.size()), argv.data(), error);
    if (!request) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const bool portsInRange = request->socksPort >= 1 && request->socksPort <= 65535 && request->httpPort >= 1 &&
        request->httpPort <= 65535;
    if (request->mode == "global" ? !portsInRange
        : request->mode == "auto"  ? request->pacUrl.rfind("http", 0) != 0
        : request->mode == "watch" ? request->watchedPid < 2
                                   : request->mode != "off")
        std::abort();
    return 0;
}
