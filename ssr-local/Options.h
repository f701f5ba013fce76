#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ssr {

struct Options {
    std::string serverHost;          // -s
    std::uint16_t serverPort = 0;    // -p
    std::string password;            // -k, or TR_SS_PASSWORD when -k is empty or absent
    std::string method;              // -m
    std::string protocol = "origin"; // -O
    std::string protocolParam;       // -G
    std::string obfs = "plain";      // -o
    std::string obfsParam;           // -g
    std::string localAddress = "127.0.0.1"; // -b
    std::uint16_t localPort = 0;     // -l
    bool help = false;
};

// Parses the arguments after the program name. On error returns nothing and
// sets error to a message for standard error. passwordFromEnvironment is the
// value of TR_SS_PASSWORD, if set.
std::optional<Options> parseOptions(const std::vector<std::string> &arguments,
                                    const char *passwordFromEnvironment, std::string &error);

// Checks the method, protocol and obfuscation names; the message names the
// first one this build does not support.
bool checkSupported(const Options &options, std::string &error);

std::string usageText();

} // namespace ssr
