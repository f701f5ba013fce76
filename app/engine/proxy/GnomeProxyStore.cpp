// GLib first: its headers use "signals" as a name, which Qt defines as a macro.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "proxy/GnomeProxyStore.h"

#include <cstring>

namespace {

QString typeName(GSettingsBackend *backend)
{
    return QString::fromLatin1(G_OBJECT_TYPE_NAME(backend));
}

// The backend for one read. The keyfile backend keeps its file in memory and
// loads it again only once its file monitor fires, in some later turn of the
// GLib loop; a new one on the same file reads what is there now. The others
// (dconf) see another program's committed writes by themselves.
GSettingsBackend *freshBackend()
{
    // The default backend comes with a reference of our own. The caller gets exactly one reference
    // on each path, so the default is released below when a new backend replaces it.
    GSettingsBackend *backend = g_settings_backend_get_default();
    if (typeName(backend) != QLatin1String("GKeyfileSettingsBackend"))
        return backend;
    gchar *file = nullptr;
    gchar *root = nullptr;
    gchar *group = nullptr;
    // Hands out copies of the strings, or null for those not set, which g_free accepts.
    g_object_get(backend, "filename", &file, "root-path", &root, "root-group", &group, nullptr);
    // File and root path are required to build a backend; the group may be null.
    GSettingsBackend *fresh = file && root ? g_keyfile_settings_backend_new(file, root, group) : nullptr;
    g_free(file);
    g_free(root);
    g_free(group);
    if (!fresh)
        return backend;
    g_object_unref(backend);
    return fresh;
}

// One schema's settings, with typed reads that answer a default for a key the
// schema does not have.
class Keys {
public:
    // Takes over the caller's reference. Null is allowed: has() is then false, and the reads
    // answer an empty string, 0, false, an empty list or no endpoint.
    explicit Keys(GSettings *settings) : m_settings(settings)
    {
        // Returns a reference to the schema, which the destructor gives back.
        if (m_settings)
            g_object_get(m_settings, "settings-schema", &m_schema, nullptr);
    }
    ~Keys()
    {
        if (m_schema)
            g_settings_schema_unref(m_schema);
        if (m_settings)
            g_object_unref(m_settings);
    }
    // A copy would release the same two references a second time.
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;

    // GLib ends the whole program when a key is read that the schema does not have, so the typed
    // reads below ask here first.
    bool has(const char *key) const { return m_schema && g_settings_schema_has_key(m_schema, key); }

    // The child schema of that name; null when it is not installed.
    GSettings *child(const char *name) const
    {
        if (!m_schema)
            return nullptr;
        // Asking GSettings for a child that the schema does not list is fatal too, hence the
        // search by name. The object returned belongs to the caller, and the Keys built from it
        // takes it over.
        gchar **children = g_settings_schema_list_children(m_schema);
        bool found = false;
        for (gchar **each = children; each && *each && !found; ++each)
            found = std::strcmp(*each, name) == 0;
        g_strfreev(children);
        return found ? g_settings_get_child(m_settings, name) : nullptr;
    }

    QString string(const char *key) const
    {
        if (!has(key))
            return QString();
        gchar *value = g_settings_get_string(m_settings, key);
        const QString result = QString::fromUtf8(value);
        g_free(value);
        return result;
    }
    int integer(const char *key) const { return has(key) ? g_settings_get_int(m_settings, key) : 0; }
    bool boolean(const char *key) const { return has(key) && g_settings_get_boolean(m_settings, key); }
    QStringList strings(const char *key) const
    {
        QStringList result;
        if (!has(key))
            return result;
        gchar **values = g_settings_get_strv(m_settings, key);
        // The array ends with a null pointer.
        for (gchar **each = values; each && *each; ++each)
            result << QString::fromUtf8(*each);
        g_strfreev(values);
        return result;
    }

    std::optional<GnomeProxySettings::Endpoint> endpoint() const
    {
        // No endpoint means that the schema cannot hold one. An empty host with port 0 is
        // different: the keys exist but nothing is set.
        if (!has("host") || !has("port"))
            return std::nullopt;
        return GnomeProxySettings::Endpoint{string("host"), integer("port")};
    }

private:
    GSettings *m_settings = nullptr;
    GSettingsSchema *m_schema = nullptr;
};

GnomeProxySettings::Mode modeOf(const QString &nick)
{
    if (nick == QLatin1String("manual"))
        return GnomeProxySettings::Mode::manual;
    if (nick == QLatin1String("auto"))
        return GnomeProxySettings::Mode::automatic;
    // Also the answer for an empty string, which is what a missing mode key reads as.
    return GnomeProxySettings::Mode::none;
}

std::optional<ManualProxy> manual(const std::optional<GnomeProxySettings::Endpoint> &endpoint, GnomeProxySettings::Mode mode,
                                  bool authenticated)
{
    if (!endpoint)
        return std::nullopt;
    const bool enabled = mode == GnomeProxySettings::Mode::manual && !endpoint->host.isEmpty() && endpoint->port > 0;
    return ManualProxy{enabled, endpoint->host, endpoint->port, authenticated};
}

} // namespace

QCoro::Task<QString> GnomeProxyStore::serviceName()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    // The lookup answers null for a schema that is not installed, whereas creating settings for it
    // directly would end the program. TRUE includes the parent sources in the search.
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema)
        co_return QString();
    g_settings_schema_unref(schema);

    GSettingsBackend *backend = g_settings_backend_get_default();
    const QString type = typeName(backend);
    g_object_unref(backend);
    // These two backends do not share settings with other programs: one keeps them in this
    // process, the other discards them. An empty name is the answer, as for a missing schema.
    if (type == QLatin1String("GMemorySettingsBackend") || type == QLatin1String("GNullSettingsBackend"))
        co_return QString();
    if (type.contains(QLatin1String("DConf"), Qt::CaseInsensitive))
        co_return QStringLiteral("dconf");
    if (type == QLatin1String("GKeyfileSettingsBackend"))
        co_return QStringLiteral("keyfile");
    co_return type;
}

QCoro::Task<SystemProxySettings> GnomeProxyStore::read(QString)
{
    const std::optional<GnomeProxySettings> settings = readSettings();
    // Without the schema the result is a default-constructed value, not an error.
    co_return settings ? toSystemSettings(*settings) : SystemProxySettings{};
}

std::optional<GnomeProxySettings> GnomeProxyStore::readSettings()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema)
        return std::nullopt;
    GSettingsBackend *backend = freshBackend();
    // The new settings object holds its own references to the schema and the backend, so ours are
    // released right after. The null path selects the path fixed in the schema.
    const Keys base(g_settings_new_full(schema, backend, nullptr));
    g_object_unref(backend);
    g_settings_schema_unref(schema);

    GnomeProxySettings settings;
    settings.mode = modeOf(base.string("mode"));
    settings.autoconfigUrl = base.string("autoconfig-url");
    settings.ignoreHosts = base.strings("ignore-hosts");
    settings.useSameProxy = base.boolean("use-same-proxy");
    // Children use the backend of their parent, so these reads come from the same fresh backend as
    // the mode above. A child that is not installed is null, and its endpoint is then empty.
    const Keys http(base.child("http"));
    const Keys https(base.child("https"));
    const Keys socks(base.child("socks"));
    settings.http = http.endpoint();
    settings.https = https.endpoint();
    settings.socks = socks.endpoint();
    settings.httpAuthentication = http.boolean("use-authentication");
    return settings;
}

SystemProxySettings GnomeProxyStore::toSystemSettings(const GnomeProxySettings &settings)
{
    SystemProxySettings result;
    // The false stands for authentication, which is read for http alone.
    result.socks = manual(settings.socks, settings.mode, false);
    result.web = manual(settings.http, settings.mode, settings.httpAuthentication);
    result.secureWeb = manual(settings.https, settings.mode, false);
    // The address is passed on in every mode; the flag tells whether it is in force.
    result.automatic = AutomaticProxy{settings.mode == GnomeProxySettings::Mode::automatic, settings.autoconfigUrl};
    result.ignoreHosts = settings.ignoreHosts;
    return result;
}
