// proxy_conf_helper: points the desktop's proxy settings (GNOME's
// org.gnome.system.proxy, or KDE Plasma's kioslaverc when XDG_CURRENT_DESKTOP
// names KDE) at the client's local listeners, or switches them off.
//
//   proxy_conf_helper -m off
//   proxy_conf_helper -m global -p SOCKS_PORT -r HTTP_PORT
//   proxy_conf_helper -m auto -u PAC_URL
//
// Arguments are checked in full before anything is written, so a bad command
// line never leaves the settings half changed. Exit status 0 means the
// settings were written and flushed to the settings store.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "KdeProxySettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char *kSchema = "org.gnome.system.proxy";
constexpr const char *kLoopback = "127.0.0.1";

enum Exit { kOk = 0, kUsage = 2, kNoStore = 3, kWriteFailed = 4 };

struct Request {
    std::string mode;
    int socksPort = 0;
    int httpPort = 0;
    std::string pacUrl;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: proxy_conf_helper -m off\n"
                 "       proxy_conf_helper -m global -p SOCKS_PORT -r HTTP_PORT\n"
                 "       proxy_conf_helper -m auto -u PAC_URL\n");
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
    std::optional<std::string> mode, socks, http, url;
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
    } else {
        error = "unknown mode " + *mode + " (off, global or auto)";
        return std::nullopt;
    }
    return request;
}

// Collects the writes to one schema so that each is checked, and read back
// after flushing (a store that cannot commit, such as dconf without a session
// bus, only warns).
class Writer {
public:
    explicit Writer(const char *schema) : m_settings(g_settings_new(schema)), m_name(schema)
    {
        // Grouped: the store sees one change per schema.
        g_settings_delay(m_settings);
    }
    ~Writer()
    {
        for (auto &write : m_writes)
            g_variant_unref(write.second);
        g_object_unref(m_settings);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void string(const char *key, const char *value) { set(key, g_variant_new_string(value)); }
    void integer(const char *key, int value) { set(key, g_variant_new_int32(value)); }
    void boolean(const char *key, bool value) { set(key, g_variant_new_boolean(value)); }

    bool ok() const
    {
        if (!m_failed.empty())
            std::fprintf(stderr, "proxy_conf_helper: cannot write %s %s\n", m_name.c_str(), m_failed.c_str());
        return m_failed.empty();
    }
    void apply() { g_settings_apply(m_settings); }
    void revert() { g_settings_revert(m_settings); }

    // After g_settings_sync(): whether the store now holds every value written.
    bool stuck() const
    {
        GSettings *fresh = g_settings_new(m_name.c_str());
        bool all = true;
        for (const auto &write : m_writes) {
            GVariant *now = g_settings_get_value(fresh, write.first.c_str());
            if (!g_variant_equal(now, write.second)) {
                std::fprintf(stderr, "proxy_conf_helper: %s %s did not reach the settings store\n", m_name.c_str(),
                             write.first.c_str());
                all = false;
            }
            g_variant_unref(now);
        }
        g_object_unref(fresh);
        return all;
    }

private:
    void set(const char *key, GVariant *value)
    {
        g_variant_ref_sink(value);
        m_writes.emplace_back(key, value);
        if (g_settings_is_writable(m_settings, key) && g_settings_set_value(m_settings, key, value))
            return;
        if (m_failed.empty())
            m_failed = key;
    }

    GSettings *m_settings;
    std::string m_name;
    std::string m_failed;
    std::vector<std::pair<std::string, GVariant *>> m_writes;
};

// Only a store that keeps the values and shares them with other programs counts.
bool haveSettingsStore()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema) {
        std::fprintf(stderr, "proxy_conf_helper: the settings schema %s is not installed\n", kSchema);
        return false;
    }
    g_settings_schema_unref(schema);

    GSettingsBackend *backend = g_settings_backend_get_default();
    const std::string type = G_OBJECT_TYPE_NAME(backend);
    g_object_unref(backend);
    if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend") {
        std::fprintf(stderr, "proxy_conf_helper: no settings store in use (%s)\n", type.c_str());
        return false;
    }
    return true;
}

int apply(const Request &request)
{
    Writer proxy(kSchema);
    Writer http("org.gnome.system.proxy.http");
    Writer https("org.gnome.system.proxy.https");
    Writer socks("org.gnome.system.proxy.socks");

    if (request.mode == "off") {
        proxy.string("mode", "none");
        http.boolean("enabled", false);
    } else if (request.mode == "global") {
        socks.string("host", kLoopback);
        socks.integer("port", request.socksPort);
        http.string("host", kLoopback);
        http.integer("port", request.httpPort);
        http.boolean("enabled", true);
        https.string("host", kLoopback);
        https.integer("port", request.httpPort);
        proxy.string("mode", "manual");
    } else {
        proxy.string("autoconfig-url", request.pacUrl.c_str());
        http.boolean("enabled", false);
        proxy.string("mode", "auto");
    }

    // All or nothing; the mode goes last so that the proxies it switches on are in place by then.
    Writer *writers[] = {&socks, &https, &http, &proxy};
    bool ok = true;
    for (Writer *writer : writers)
        ok = writer->ok() && ok;
    for (Writer *writer : writers)
        ok ? writer->apply() : writer->revert();
    g_settings_sync();
    if (!ok)
        return kWriteFailed;
    for (Writer *writer : writers)
        ok = writer->stuck() && ok;
    return ok ? kOk : kWriteFailed;
}

int applyKde(const Request &request)
{
    if (!kde::available())
        return kNoStore;
    const kde::Values values = request.mode == "off" ? kde::offValues()
        : request.mode == "global"                   ? kde::globalValues(request.socksPort, request.httpPort)
                                                     : kde::automaticValues(request.pacUrl);
    return kde::write(values) ? kOk : kWriteFailed;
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
    if (kde::isCurrentDesktop())
        return applyKde(*request);
    if (!haveSettingsStore())
        return kNoStore;
    return apply(*request);
}
