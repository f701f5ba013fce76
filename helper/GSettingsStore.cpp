/*
 * Reads, switches and restores GNOME's proxy keys through GSettings, with snapshots holding each
 * value as GVariant text. A switch or restore fills a Writers, which hands out one delayed Writer
 * per schema; nothing reaches the store until commit() applies them all, flushes, and compares
 * what is stored with what was written. route() and pointsAtLocalListener() work on a snapshot
 * alone and never open the store. g_settings_new() ends the process when a schema is not
 * installed, so usable() has to have returned true before anything is read or written.
 */
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "GSettingsStore.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>

namespace {

constexpr const char *kSchema = "org.gnome.system.proxy";
constexpr const char *kLoopback = "127.0.0.1";

// Every key the helper writes, and the ignore list, which belongs to the
// user's own settings; in the order they are recorded.
struct Key {
    const char *child; // null: the base schema
    const char *name;
};
// read() and write() both walk this table, so a key added here is recorded and restored; route()
// names its keys separately and needs its own change if the key affects where traffic goes.
constexpr Key kKeys[] = {
    {nullptr, "mode"},        {nullptr, "autoconfig-url"}, {nullptr, "ignore-hosts"}, {"http", "host"},
    {"http", "port"},         {"http", "enabled"},         {"https", "host"},         {"https", "port"},
    {"socks", "host"},        {"socks", "port"},
};

std::string schemaOf(const char *child)
{
    return child ? std::string(kSchema) + "." + child : std::string(kSchema);
}

std::string snapshotKey(const Key &key)
{
    return key.child ? std::string(key.child) + "." + key.name : std::string(key.name);
}

// Collects the writes to one schema so that each is checked, and read back
// after flushing (a store that cannot commit, such as dconf without a session
// bus, only warns).
class Writer {
public:
    explicit Writer(std::string schema) : m_name(std::move(schema)), m_settings(g_settings_new(m_name.c_str()))
    {
        // Grouped: the store sees one change per schema.
        g_settings_delay(m_settings);
    }
    ~Writer()
    {
        // Drops the reference set() took on each value; the values must live until here because
        // stuck() compares against them after the commit.
        for (auto &write : m_writes)
            g_variant_unref(write.second);
        g_object_unref(m_settings);
    }
    // A copy would release the same GSettings object and values twice.
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void string(const char *key, const char *value) { set(key, g_variant_new_string(value)); }
    void integer(const char *key, int value) { set(key, g_variant_new_int32(value)); }
    void boolean(const char *key, bool value) { set(key, g_variant_new_boolean(value)); }
    // A value in GVariant text of the key's own type.
    void text(const char *key, const std::string &value)
    {
        // The snapshot text carries no type annotation, so the type is borrowed from the key's
        // present value: an empty list "[]" could not be parsed without it. The type belongs to
        // the current value, which is why that is released only after parsing.
        GVariant *current = g_settings_get_value(m_settings, key);
        GVariant *parsed = g_variant_parse(g_variant_get_type(current), value.c_str(), nullptr, nullptr, nullptr);
        g_variant_unref(current);
        if (parsed) {
            set(key, parsed);
        } else if (m_failed.empty()) {
            // Text that does not parse counts as a failed write, so commit() reverts every schema
            // instead of restoring only some keys.
            m_failed = key;
        }
    }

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
        // A new object has no delayed changes of its own, so it shows what the store holds and not
        // what this writer asked for.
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
        // Values from g_variant_new_*() arrive with a floating reference, which
        // g_settings_set_value() would otherwise consume; sinking it first keeps the value usable
        // for the later comparison.
        g_variant_ref_sink(value);
        m_writes.emplace_back(key, value);
        // A key locked by the administrator is not writable. The failure is only noted here, and
        // the first failing key is the one ok() names.
        if (g_settings_is_writable(m_settings, key) && g_settings_set_value(m_settings, key, value))
            return;
        if (m_failed.empty())
            m_failed = key;
    }

    // Declared before m_settings because members are initialised in this order and the constructor
    // opens the schema by this name.
    std::string m_name;
    GSettings *m_settings;
    std::string m_failed;
    std::vector<std::pair<std::string, GVariant *>> m_writes;
};

// The four schemas' writers; commits all or nothing.
class Writers {
public:
    Writer &of(const char *child)
    {
        // A std::string cannot be built from null, so the base schema is filed under the empty
        // name. Writers are made on first use, so a switch touches only the schemas it names.
        auto &slot = m_writers[child ? child : ""];
        if (!slot)
            slot = std::make_unique<Writer>(schemaOf(child));
        return *slot;
    }

    bool commit()
    {
        // The mode (base schema, "") goes last so that the proxies it switches on are in place by then.
        std::vector<Writer *> order;
        // The map sorts the empty name first, which would apply the mode before the hosts and
        // ports. For setGlobal() the order built here is http, https, socks, base.
        for (auto &[name, writer] : m_writers) {
            if (!name.empty())
                order.push_back(writer.get());
        }
        if (auto base = m_writers.find(""); base != m_writers.end())
            order.push_back(base->second.get());
        bool ok = true;
        // ok() stands left of && so that each writer is asked and prints its own failure even
        // after an earlier one has failed.
        for (Writer *writer : order)
            ok = writer->ok() && ok;
        for (Writer *writer : order)
            ok ? writer->apply() : writer->revert();
        // Applied changes may still be on their way to the store; this waits until they are handed
        // over, without which stuck() could read too early.
        g_settings_sync();
        if (!ok)
            return false;
        for (Writer *writer : order)
            ok = writer->stuck() && ok;
        return ok;
    }

private:
    std::map<std::string, std::unique_ptr<Writer>> m_writers;
};

// Null means the key is absent, which differs from a present but empty value. The pointer leads
// into the snapshot and is valid only while that lives unchanged.
const std::string *find(const ProxySnapshot &snapshot, const std::string &key)
{
    for (const auto &entry : snapshot.entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// A string value of a snapshot as plain text; empty when absent or not a string.
std::string stringOf(const ProxySnapshot &snapshot, const std::string &key)
{
    const std::string *text = find(snapshot, key);
    if (!text)
        return {};
    // Strings are stored with their quotes, so 'manual' in the snapshot becomes manual here, while
    // a number such as 8080 does not parse as a string and gives an empty result.
    GVariant *value = g_variant_parse(G_VARIANT_TYPE_STRING, text->c_str(), nullptr, nullptr, nullptr);
    if (!value)
        return {};
    std::string result = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return result;
}

} // namespace

bool GSettingsStore::usable(std::string &why)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // The lookup returns null for a missing schema, where g_settings_new() would abort. TRUE also
    // searches the parent sources, such as the system-wide ones behind a user's own.
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema) {
        why = std::string("the settings schema ") + kSchema + " is not installed";
        return false;
    }
    g_settings_schema_unref(schema);

    GSettingsBackend *backend = g_settings_backend_get_default();
    const std::string type = G_OBJECT_TYPE_NAME(backend);
    g_object_unref(backend);
    // The memory backend keeps values inside this process and the null backend drops them, so in
    // both cases no other program would see a switch.
    if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend") {
        why = "no settings store in use (" + type + ")";
        return false;
    }
    return true;
}

std::optional<ProxySnapshot> GSettingsStore::read()
{
    ProxySnapshot snapshot;
    std::map<std::string, GSettings *> open;
    for (const Key &key : kKeys) {
        // The map yields a null pointer for a schema seen for the first time, and the reference
        // stores the opened object back, so each schema is opened once for all its keys.
        GSettings *&settings = open[schemaOf(key.child)];
        if (!settings)
            settings = g_settings_new(schemaOf(key.child).c_str());
        GVariant *value = g_settings_get_value(settings, key.name);
        // FALSE leaves out type annotations; a mode prints as 'none' with quotes and a port as
        // plain 8080. Writer::text() supplies the type when reading this back.
        gchar *text = g_variant_print(value, FALSE);
        snapshot.entries.emplace_back(snapshotKey(key), text);
        g_free(text);
        g_variant_unref(value);
    }
    for (auto &entry : open)
        g_object_unref(entry.second);
    return snapshot;
}

bool GSettingsStore::write(const ProxySnapshot &snapshot)
{
    Writers writers;
    for (const Key &key : kKeys) {
        // Keys absent from the snapshot keep their present value, and entries not in kKeys are
        // ignored.
        if (const std::string *value = find(snapshot, snapshotKey(key)))
            writers.of(key.child).text(key.name, *value);
    }
    return writers.commit();
}

// Both web proxies get the same port, a pattern pointsAtLocalListener() relies on to recognise
// this switch later. The PAC address and ignore list stay as they are.
bool GSettingsStore::setGlobal(int socksPort, int httpPort)
{
    Writers writers;
    writers.of("socks").string("host", kLoopback);
    writers.of("socks").integer("port", socksPort);
    writers.of("http").string("host", kLoopback);
    writers.of("http").integer("port", httpPort);
    writers.of("http").boolean("enabled", true);
    writers.of("https").string("host", kLoopback);
    writers.of("https").integer("port", httpPort);
    writers.of(nullptr).string("mode", "manual");
    return writers.commit();
}

bool GSettingsStore::setAutomatic(const std::string &pacUrl)
{
    Writers writers;
    writers.of(nullptr).string("autoconfig-url", pacUrl.c_str());
    writers.of("http").boolean("enabled", false);
    writers.of(nullptr).string("mode", "auto");
    return writers.commit();
}

// Hosts, ports and the PAC address stay stored; only the mode takes them out of use.
bool GSettingsStore::setNone()
{
    Writers writers;
    writers.of(nullptr).string("mode", "none");
    writers.of("http").boolean("enabled", false);
    return writers.commit();
}

// Keeps only the keys the mode puts in use, so two snapshots with mode 'none' compare equal even
// when their unused http.port is 8080 in one and 3128 in the other.
ProxySnapshot GSettingsStore::route(const ProxySnapshot &snapshot) const
{
    const std::string mode = stringOf(snapshot, "mode");
    std::vector<std::string> keys{"mode"};
    if (mode == "manual")
        keys.insert(keys.end(), {"http.host", "http.port", "https.host", "https.port", "socks.host", "socks.port"});
    else if (mode == "auto")
        keys.push_back("autoconfig-url");
    ProxySnapshot result;
    for (const std::string &key : keys) {
        const std::string *value = find(snapshot, key);
        // An absent key becomes an empty entry, so results for the same mode have the same keys in
        // the same order and can be compared with ==.
        result.entries.emplace_back(key, value ? *value : std::string());
    }
    return result;
}

bool GSettingsStore::pointsAtLocalListener(const ProxySnapshot &snapshot) const
{
    const std::string mode = stringOf(snapshot, "mode");
    if (mode == "auto") {
        // The whole address must match: any port is accepted, but another host, path or file name
        // is the user's own PAC file.
        static const std::regex ourPac("^http://127\\.0\\.0\\.1:[0-9]+/gfwlist\\.pac$");
        return std::regex_match(stringOf(snapshot, "autoconfig-url"), ourPac);
    }
    if (mode != "manual")
        return false;
    const std::string *httpPort = find(snapshot, "http.port");
    const std::string *httpsPort = find(snapshot, "https.port");
    // Ports are compared as printed text: 8118 and 8118 pass, 8118 and 8119 do not, and a missing
    // port fails. The SOCKS port is not looked at, since it may differ from the web port.
    return stringOf(snapshot, "http.host") == kLoopback && stringOf(snapshot, "https.host") == kLoopback
        && stringOf(snapshot, "socks.host") == kLoopback && httpPort && httpsPort && *httpPort == *httpsPort;
}
