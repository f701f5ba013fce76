/*
 * Builds lists of keys and values for KDE's proxy modes and writes them to kioslaverc by running
 * KDE's command-line tools. A caller picks a list from offValues(), globalValues() or
 * automaticValues() and hands it to write(), which stores each pair in turn, reads each back, and
 * only then sends the D-Bus notice. A failed notice is reported but does not change the result.
 */
#include "KdeProxySettings.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kFile = "kioslaverc";
constexpr const char *kGroup = "Proxy Settings";
constexpr const char *kLoopback = "127.0.0.1";

// Runs a program with separate arguments (never a shell); its standard output
// when it ended with status 0.
bool run(std::vector<std::string> arguments, std::string *out = nullptr)
{
    // The pointers lead into the strings of the by-value parameter, which outlive the call; the
    // list has to end with a null pointer.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar *standardOutput = nullptr;
    gint status = 0;
    GError *error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  out ? &standardOutput : nullptr, nullptr, &status, &error);
    if (!ran) {
        std::fprintf(stderr, "proxy_conf_helper: cannot run %s: %s\n", arguments.front().c_str(), error->message);
        g_error_free(error);
        return false;
    }
    // Filled even when the program ends with an error, so callers may use it only after a true
    // result.
    if (out)
        *out = standardOutput ? standardOutput : "";
    g_free(standardOutput);
    return g_spawn_check_wait_status(status, nullptr);
}

std::string proxy(const char *scheme, int port)
{
    // KDE's own form: scheme, host, a space, the port.
    return std::string(scheme) + "://" + kLoopback + " " + std::to_string(port);
}

} // namespace

// The variable is a colon-separated list, so "ubuntu:KDE" matches while "KDE-like" does not: whole
// names are compared, ignoring case.
bool kde::isCurrentDesktop()
{
    const char *desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops)
        return false;
    gchar **names = g_strsplit(desktops, ":", -1);
    bool kde = false;
    for (gchar **name = names; *name; ++name)
        kde = kde || g_ascii_strcasecmp(*name, "KDE") == 0;
    g_strfreev(names);
    return kde;
}

bool kde::available()
{
    for (const char *tool : {"kwriteconfig5", "kreadconfig5"}) {
        gchar *path = g_find_program_in_path(tool);
        if (!path) {
            std::fprintf(stderr, "proxy_conf_helper: %s is not installed\n", tool);
            return false;
        }
        g_free(path);
    }
    return true;
}

// Proxy addresses and the PAC address stay in the file and merely go out of use.
kde::Values kde::offValues()
{
    return {{"ProxyType", "0"}};
}

// The secure web proxy also gets the http scheme, as it names how the proxy itself is reached;
// both web entries share one port.
kde::Values kde::globalValues(int socksPort, int httpPort)
{
    return {{"httpProxy", proxy("http", httpPort)},
            {"httpsProxy", proxy("http", httpPort)},
            {"socksProxy", proxy("socks", socksPort)},
            {"ProxyType", "1"}};
}

kde::Values kde::automaticValues(const std::string &pacUrl)
{
    return {{"Proxy Config Script", pacUrl}, {"ProxyType", "2"}};
}

bool kde::write(const Values &values)
{
    // Stops at the first failure. Since the lists above end with ProxyType, a failed address
    // leaves the type as it was.
    for (const auto &[key, value] : values) {
        if (!run({"kwriteconfig5", "--file", kFile, "--group", kGroup, "--key", key, value})) {
            std::fprintf(stderr, "proxy_conf_helper: cannot write %s %s\n", kFile, key.c_str());
            return false;
        }
    }
    bool all = true;
    for (const auto &[key, value] : values) {
        std::string now;
        // The tool prints the value and a line break, so a written "1" has to come back as "1\n".
        // The loop goes on after a mismatch so that each lost key gets its own message.
        if (!run({"kreadconfig5", "--file", kFile, "--group", kGroup, "--key", key}, &now) || now != value + "\n") {
            std::fprintf(stderr, "proxy_conf_helper: %s %s did not reach the settings file\n", kFile, key.c_str());
            all = false;
        }
    }
    // Running KDE programs read the settings again on this notice; without a
    // session bus there is nobody to tell.
    if (all && !run({"dbus-send", "--session", "--type=signal", "/KIO/Scheduler",
                     "org.kde.KIO.Scheduler.reparseSlaveConfiguration", "string:"}))
        std::fprintf(stderr, "proxy_conf_helper: running programs were not told of the change\n");
    return all;
}
