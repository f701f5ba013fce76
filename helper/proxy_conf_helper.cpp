// proxy_conf_helper: points the desktop's proxy settings (GNOME's
// org.gnome.system.proxy, or KDE Plasma's kioslaverc when XDG_CURRENT_DESKTOP
// names KDE) at the client's local listeners, and lets go of them.
//
//   proxy_conf_helper -m off
//   proxy_conf_helper -m global -p SOCKS_PORT -r HTTP_PORT
//   proxy_conf_helper -m auto -u PAC_URL
//   proxy_conf_helper -m watch -w PID [-c CLIENT_RECORD]
//
// The settings as they were before the first switch are recorded; "off" puts
// them back (switched off when there were none of the user's own), unless
// someone changed the settings meanwhile. "watch" waits for the process PID
// to end by any cause and then does the same, and ends the local clients
// listed in CLIENT_RECORD; SIGTERM ends the watch quietly.
//
// Arguments are checked in full before anything is written, so a bad command
// line never leaves the settings half changed. Exit status 0 means the
// settings were written and flushed to the settings store.
#include "GSettingsStore.h"
#include "KioslavercStore.h"
#include "SettingsKeeper.h"
#include "Watchdog.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

enum Exit { kOk = 0, kUsage = 2, kNoStore = 3, kWriteFailed = 4 };

struct Request {
    std::string mode;
    int socksPort = 0;
    int httpPort = 0;
    std::string pacUrl;
    int watchedPid = 0;
    std::string clientRecord;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: proxy_conf_helper -m off\n"
                 "       proxy_conf_helper -m global -p SOCKS_PORT -r HTTP_PORT\n"
                 "       proxy_conf_helper -m auto -u PAC_URL\n"
                 "       proxy_conf_helper -m watch -w PID [-c CLIENT_RECORD]\n");
}

std::optional<int> parsePort(const std::string &text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

bool validPacUrl(const std::string &url)
{
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return false;
    for (unsigned char c : url) {
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr);
}

// Every option once, exactly the ones the mode needs.
std::optional<Request> parseArguments(int argc, char **argv, std::string &error)
{
    std::optional<std::string> mode, socks, http, url, pid, record;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            error = "option " + option + " needs a value";
            return std::nullopt;
        }
        std::optional<std::string> *slot = option == "-m" ? &mode
            : option == "-p"                              ? &socks
            : option == "-r"                              ? &http
            : option == "-u"                              ? &url
            : option == "-w"                              ? &pid
            : option == "-c"                              ? &record
                                                          : nullptr;
        if (!slot) {
            error = "unknown option " + option;
            return std::nullopt;
        }
        if (slot->has_value()) {
            error = "option " + option + " given twice";
            return std::nullopt;
        }
        *slot = std::string(argv[i + 1]);
    }
    if (!mode) {
        error = "no mode given";
        return std::nullopt;
    }

    Request request;
    request.mode = *mode;
    if ((pid || record) && *mode != "watch") {
        error = "-w and -c belong to mode watch";
        return std::nullopt;
    }
    if (*mode == "off") {
        if (socks || http || url) {
            error = "mode off takes no other option";
            return std::nullopt;
        }
    } else if (*mode == "global") {
        if (!socks || !http || url) {
            error = "mode global needs -p and -r, and no -u";
            return std::nullopt;
        }
        const auto socksPort = parsePort(*socks);
        const auto httpPort = parsePort(*http);
        if (!socksPort || !httpPort) {
            error = "ports must be whole numbers from 1 to 65535";
            return std::nullopt;
        }
        request.socksPort = *socksPort;
        request.httpPort = *httpPort;
    } else if (*mode == "auto") {
        if (!url || socks || http) {
            error = "mode auto needs -u, and no -p or -r";
            return std::nullopt;
        }
        if (!validPacUrl(*url)) {
            error = "not an http or https address: " + *url;
            return std::nullopt;
        }
        request.pacUrl = *url;
    } else if (*mode == "watch") {
        if (!pid || socks || http || url) {
            error = "mode watch needs -w, and no -p, -r or -u";
            return std::nullopt;
        }
        char *end = nullptr;
        const long value = std::strtol(pid->c_str(), &end, 10);
        if (pid->empty() || *end != '\0' || value < 2 || value > 0x3fffffff) {
            error = "not a process id: " + *pid;
            return std::nullopt;
        }
        request.watchedPid = int(value);
        request.clientRecord = record.value_or(std::string());
    } else {
        error = "unknown mode " + *mode + " (off, global, auto or watch)";
        return std::nullopt;
    }
    return request;
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    const auto request = parseArguments(argc, argv, error);
    if (!request) {
        std::fprintf(stderr, "proxy_conf_helper: %s\n", error.c_str());
        usage();
        return kUsage;
    }
    GSettingsStore gnome;
    KioslavercStore kde;
    ProxyStore &store = KioslavercStore::isCurrentDesktop() ? static_cast<ProxyStore &>(kde) : gnome;
    const SettingsRecord record(SettingsRecord::defaultPath());
    SettingsKeeper keeper(store, record);
    // The watch opens the store only once the client has died: a store opened
    // now might answer with what it held at this moment.
    if (request->mode == "watch")
        return watchClient(request->watchedPid, request->clientRecord, keeper);
    if (!store.usable(error)) {
        std::fprintf(stderr, "proxy_conf_helper: %s\n", error.c_str());
        return kNoStore;
    }
    bool ok = false;
    if (request->mode == "off") {
        ok = keeper.release();
    } else if (request->mode == "global") {
        ok = keeper.pointAtClient([&](ProxyStore &s) { return s.setGlobal(request->socksPort, request->httpPort); });
    } else {
        ok = keeper.pointAtClient([&](ProxyStore &s) { return s.setAutomatic(request->pacUrl); });
    }
    return ok ? kOk : kWriteFailed;
}
