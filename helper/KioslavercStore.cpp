/*
 * Keeps KDE's proxy settings in kioslaverc by running KDE's command-line tools once per key, with
 * snapshots holding the plain values. The three switches share one path: read() takes the full
 * snapshot, a few entries are replaced, and write() stores it all, reads it back and announces it.
 * route() and pointsAtLocalListener() judge a snapshot without running a tool. usable() should
 * come first, since reading and writing fail without the tools.
 */
#include "KioslavercStore.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

constexpr const char *kFile = "kioslaverc";
constexpr const char *kGroup = "Proxy Settings";
constexpr const char *kLoopback = "127.0.0.1";
// ProxyType: 0 none, 1 manual, 2 automatic configuration (PAC).
constexpr const char *kType = "ProxyType";
// The keys a switch changes, the type last so that the proxies it switches
// on are in place by then; NoProxyFor only travels in snapshots.
const std::vector<std::string> kKeys{"httpProxy", "httpsProxy", "socksProxy", "Proxy Config Script", "NoProxyFor", kType};

// Runs a program with separate arguments (never a shell); its standard output
// when it ended with status 0.
bool run(std::vector<std::string> arguments, std::string *out = nullptr)
{
    // The pointers lead into the strings of the by-value parameter, so they stay valid until the
    // program has ended; execution needs the closing null pointer.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar *standardOutput = nullptr;
    gint status = 0;
    GError *error = nullptr;
    // Waits for the program to end. Its output is captured only when the caller asks for it and
    // otherwise goes to the helper's own standard output.
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  out ? &standardOutput : nullptr, nullptr, &status, &error);
    if (!ran) {
        std::fprintf(stderr, "proxy_conf_helper: cannot run %s: %s\n", arguments.front().c_str(), error->message);
        g_error_free(error);
        return false;
    }
    if (out)
        *out = standardOutput ? standardOutput : "";
    g_free(standardOutput);
    // True only for exit status 0; a program that started but failed or was killed by a signal
    // gives false.
    return g_spawn_check_wait_status(status, nullptr);
}

// No value means the tool failed; an empty string means the key is unset or empty. read() depends
// on this difference to avoid recording a failure as an unset key.
std::optional<std::string> readKey(const std::string &key)
{
    std::string value;
    if (!run({"kreadconfig5", "--file", kFile, "--group", kGroup, "--key", key}, &value))
        return std::nullopt;
    // Removes the one line break the tool adds, which would otherwise make every comparison fail
    // and which a settings record cannot hold.
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

bool writeKey(const std::string &key, const std::string &value)
{
    // An empty value was a key that was not set: it goes again.
    if (value.empty())
        return run({"kwriteconfig5", "--file", kFile, "--group", kGroup, "--key", key, "--delete"});
    return run({"kwriteconfig5", "--file", kFile, "--group", kGroup, "--key", key, value});
}

const std::string *find(const ProxySnapshot &snapshot, const std::string &key)
{
    for (const auto &entry : snapshot.entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// Treats an absent key like an unset one, which suits comparisons; write() uses find() instead,
// because there an absent key must be left alone and an empty one deleted.
std::string valueOf(const ProxySnapshot &snapshot, const std::string &key)
{
    const std::string *value = find(snapshot, key);
    return value ? *value : std::string();
}

// The variable may be missing although the user's bus runs, for instance outside the desktop
// session, so the usual socket in the runtime directory is looked for too.
bool haveSessionBus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const std::string bus = std::string(g_get_user_runtime_dir()) + "/bus";
    return g_file_test(bus.c_str(), G_FILE_TEST_EXISTS);
}

std::string proxy(const char *scheme, int port)
{
    // KDE's own form: scheme, host, a space, the port.
    return std::string(scheme) + "://" + kLoopback + " " + std::to_string(port);
}

// "scheme://host port" or "scheme://host:port": host and port, or none.
std::optional<std::pair<std::string, std::string>> hostAndPort(const std::string &value)
{
    static const std::regex form("^(?:[a-z0-9]+://)?([^\\s:/]+)[\\s:]([0-9]{1,5})/?$");
    std::smatch match;
    if (!std::regex_match(value, match, form))
        return std::nullopt;
    return std::make_pair(match[1].str(), match[2].str());
}

} // namespace

bool KioslavercStore::isCurrentDesktop()
{
    const char *desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops)
        return false;
    // Splits a list such as "ubuntu:KDE" and compares whole names regardless of case, so KDE is
    // found at any position.
    gchar **names = g_strsplit(desktops, ":", -1);
    bool kde = false;
    for (gchar **name = names; *name; ++name)
        kde = kde || g_ascii_strcasecmp(*name, "KDE") == 0;
    g_strfreev(names);
    return kde;
}

bool KioslavercStore::usable(std::string &why)
{
    for (const char *tool : {"kwriteconfig5", "kreadconfig5"}) {
        gchar *path = g_find_program_in_path(tool);
        if (!path) {
            why = std::string(tool) + " is not installed";
            return false;
        }
        g_free(path);
    }
    return true;
}

// One unreadable key discards the whole snapshot, since a partial one would later restore only
// part of the user's settings.
std::optional<ProxySnapshot> KioslavercStore::read()
{
    ProxySnapshot snapshot;
    for (const std::string &key : kKeys) {
        std::optional<std::string> value = readKey(key);
        if (!value)
            return std::nullopt;
        snapshot.entries.emplace_back(key, std::move(*value));
    }
    return snapshot;
}

bool KioslavercStore::write(const ProxySnapshot &snapshot)
{
    // The type first off, so that no half-written proxy is ever in effect,
    // then every key with the type last.
    bool ok = writeKey(kType, "0");
    for (const std::string &key : kKeys) {
        // Keys absent from the snapshot are not touched, except the type: without an entry of its
        // own it stays at the 0 written above. Each key is tried even after an earlier one failed.
        if (const std::string *value = find(snapshot, key))
            ok = writeKey(key, *value) && ok;
    }
    // An unset key reads as empty, so a deletion is confirmed by the same comparison as a written
    // value.
    const std::optional<ProxySnapshot> now = read();
    bool all = ok && now.has_value();
    for (const auto &[key, value] : snapshot.entries) {
        // Testing all first matters: it is false when the read failed, and then there is no
        // snapshot to look into. It also limits the report to the first differing key.
        if (all && valueOf(*now, key) != value) {
            std::fprintf(stderr, "proxy_conf_helper: %s %s did not reach the settings file\n", kFile, key.c_str());
            all = false;
        }
    }
    // Running KDE programs read the settings again on this notice; without a
    // session bus there is nobody to tell.
    if (all && haveSessionBus()
        && !run({"dbus-send", "--session", "--type=signal", "/KIO/Scheduler",
                 "org.kde.KIO.Scheduler.reparseSlaveConfiguration", "string:"}))
        std::fprintf(stderr, "proxy_conf_helper: running programs were not told of the change\n");
    return all;
}

// Starts from the present settings so that the PAC address and NoProxyFor are written back
// unchanged. With ports 1080 and 8118, both web entries end in 8118, the SOCKS entry in 1080, and
// the type becomes 1.
bool KioslavercStore::setGlobal(int socksPort, int httpPort)
{
    std::optional<ProxySnapshot> snapshot = read();
    if (!snapshot)
        return false;
    for (auto &[key, value] : snapshot->entries) {
        if (key == "httpProxy" || key == "httpsProxy")
            value = proxy("http", httpPort);
        else if (key == "socksProxy")
            value = proxy("socks", socksPort);
        else if (key == kType)
            value = "1";
    }
    return write(*snapshot);
}

// The manual proxies keep their values; type 2 puts the PAC address in use instead.
bool KioslavercStore::setAutomatic(const std::string &pacUrl)
{
    std::optional<ProxySnapshot> snapshot = read();
    if (!snapshot)
        return false;
    for (auto &[key, value] : snapshot->entries) {
        if (key == "Proxy Config Script")
            value = pacUrl;
        else if (key == kType)
            value = "2";
    }
    return write(*snapshot);
}

// Only the type changes, so the addresses remain for a later switch back by the user.
bool KioslavercStore::setNone()
{
    std::optional<ProxySnapshot> snapshot = read();
    if (!snapshot)
        return false;
    for (auto &[key, value] : snapshot->entries) {
        if (key == kType)
            value = "0";
    }
    return write(*snapshot);
}

// Reduces a snapshot to the type and the keys it puts in use. With type 0 only the type is left,
// so edits to an unused proxy do not count as a change; NoProxyFor is left out for every type.
ProxySnapshot KioslavercStore::route(const ProxySnapshot &snapshot) const
{
    const std::string type = valueOf(snapshot, kType);
    std::vector<std::string> keys{kType};
    if (type == "1")
        keys.insert(keys.end(), {"httpProxy", "httpsProxy", "socksProxy"});
    else if (type == "2")
        keys.push_back("Proxy Config Script");
    ProxySnapshot result;
    for (const std::string &key : keys)
        result.entries.emplace_back(key, valueOf(snapshot, key));
    return result;
}

bool KioslavercStore::pointsAtLocalListener(const ProxySnapshot &snapshot) const
{
    const std::string type = valueOf(snapshot, kType);
    if (type == "2") {
        static const std::regex ourPac("^http://127\\.0\\.0\\.1:[0-9]+/gfwlist\\.pac$");
        return std::regex_match(valueOf(snapshot, "Proxy Config Script"), ourPac);
    }
    // With no type, type 0 or any other value, no listener of the helper is in use, whatever
    // addresses are stored.
    if (type != "1")
        return false;
    const auto http = hostAndPort(valueOf(snapshot, "httpProxy"));
    const auto https = hostAndPort(valueOf(snapshot, "httpsProxy"));
    const auto socks = hostAndPort(valueOf(snapshot, "socksProxy"));
    // Hosts and ports are compared after parsing, so the notation does not matter. Web ports 8118
    // and 8118 match, 8118 and 8119 do not; the SOCKS port may be any number.
    return http && https && socks && http->first == kLoopback && https->first == kLoopback && socks->first == kLoopback
        && http->second == https->second;
}
