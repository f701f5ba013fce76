/*
 * Checks how parseOptions turns a flag list and an optional environment password into Options, and
 * how checkSupported then judges the result. A shared helper builds a complete list, so a test
 * varies just the part it is about, while the rejection cases spell out their own lists. Parsing
 * accepts cipher and plugin names that cannot be served; refusing those is left to checkSupported.
 * Both explain a failure through the caller's error string.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ssr::Options;
using ssr::parseOptions;

namespace {

// The application's argument list, in its order.
std::vector<std::string> appArguments(const std::string &password, const std::string &protocol = "origin",
                                      const std::string &obfs = "plain")
{
    // Order matters here: a test below patches the value of -m by its position, index 7. The empty
    // -G and -g values must not make parsing fail.
    return {"-s", "node.example", "-p", "8388", "-k", password, "-m", "aes-256-cfb", "-O", protocol,
            "-G", "", "-o", obfs, "-g", "", "-b", "127.0.0.1", "-l", "12345"};
}

} // namespace

TEST(OptionsTest, ReadsTheApplicationsArgumentList)
{
    std::string error;
    const auto options = parseOptions(appArguments("pw"), nullptr, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->serverHost, "node.example");
    EXPECT_EQ(options->serverPort, 8388);
    EXPECT_EQ(options->password, "pw");
    EXPECT_EQ(options->method, "aes-256-cfb");
    EXPECT_EQ(options->protocol, "origin");
    EXPECT_EQ(options->obfs, "plain");
    EXPECT_EQ(options->localAddress, "127.0.0.1");
    EXPECT_EQ(options->localPort, 12345);
}

TEST(OptionsTest, PasswordSources)
{
    struct Case {
        std::string argument;
        const char *environment;
        std::optional<std::string> password;
    };
    // A non-empty command-line value wins over the environment. An empty string counts as absent
    // in both places, so the fifth row is refused like the fourth. The last row has a space and a
    // three-byte UTF-8 character, which must arrive unchanged.
    const std::vector<Case> cases = {
        {"on-command-line", nullptr, "on-command-line"},
        {"on-command-line", "in-environment", "on-command-line"},
        {"", "in-environment", "in-environment"},
        {"", nullptr, std::nullopt},
        {"", "", std::nullopt},
        {"with space and \xe5\xaf\x86", nullptr, "with space and \xe5\xaf\x86"},
    };
    for (const auto &c : cases) {
        std::string error;
        const auto options = parseOptions(appArguments(c.argument), c.environment, error);
        ASSERT_EQ(options.has_value(), c.password.has_value()) << c.argument << " / " << error;
        if (options) {
            EXPECT_EQ(options->password, *c.password);
        } else {
            // Shows that the list was refused for its password and not for another argument.
            EXPECT_NE(error.find("password"), std::string::npos) << error;
        }
    }
}

TEST(OptionsTest, EmptyPluginNamesMeanTheDefaults)
{
    std::string error;
    const auto options = parseOptions(appArguments("pw", "", ""), nullptr, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->protocol, "origin");
    EXPECT_EQ(options->obfs, "plain");
}

TEST(OptionsTest, RejectsBadArgumentLists)
{
    // Each list has one defect and is otherwise complete, password included, so the refusal can be
    // put down to that defect. 65536 is one past the largest 16-bit port.
    const std::vector<std::vector<std::string>> cases = {
        {"-s", "h", "-p", "1", "-k", "pw", "-m", "rc4-md5"},                      // no -l
        {"-s", "h", "-p", "0", "-k", "pw", "-m", "rc4-md5", "-l", "1"},           // port 0
        {"-s", "h", "-p", "65536", "-k", "pw", "-m", "rc4-md5", "-l", "1"},       // port too large
        {"-s", "h", "-p", "80x", "-k", "pw", "-m", "rc4-md5", "-l", "1"},         // not a number
        {"-s", "h", "-p", "1", "-k", "pw", "-m", "rc4-md5", "-l", "1", "-x", "y"}, // unknown flag
        {"-s", "h", "-p", "1", "-k", "pw", "-m", "rc4-md5", "-l"},                // value missing
        {"-s", "", "-p", "1", "-k", "pw", "-m", "rc4-md5", "-l", "1"},            // empty host
    };
    for (const auto &arguments : cases) {
        std::string error;
        EXPECT_FALSE(parseOptions(arguments, nullptr, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(OptionsTest, NamesTheUnsupportedPart)
{
    struct Case {
        std::string method, protocol, obfs, message;
    };
    // An empty message marks a combination that must be supported.
    const std::vector<Case> cases = {
        {"aes-256-gcm", "origin", "plain", "unsupported method \"aes-256-gcm\""},
        {"aes-256-cfb", "auth_aes128_md5", "plain", "unsupported protocol \"auth_aes128_md5\""},
        {"aes-256-cfb", "origin", "http_simple", "unsupported obfs \"http_simple\""},
        {"chacha20-ietf", "origin", "plain", ""},
    };
    for (const auto &c : cases) {
        std::string error;
        auto arguments = appArguments("pw", c.protocol, c.obfs);
        // The helper has no parameter for the method, so its value is replaced in place.
        arguments[7] = c.method;
        const auto options = parseOptions(arguments, nullptr, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(ssr::checkSupported(*options, error), c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(error, c.message);
        }
    }
}
