// GLib first: its headers use "signals" as a name, which Qt defines as a macro.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "proxy/GnomeProxyStore.h"

#include "proxy/Shell.h"

#include <QHash>

namespace {

// A GVariant text value ("'127.0.0.1'", "12343", "true") as text.
QString variantText(const QString &text)
{
    GVariant *value = g_variant_parse(nullptr, text.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (!value)
        return QString();
    QString result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        result = QString::fromUtf8(g_variant_get_string(value, nullptr));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
        result = QString::number(g_variant_get_int32(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        result = g_variant_get_boolean(value) ? QStringLiteral("true") : QStringLiteral("false");
    g_variant_unref(value);
    return result;
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

} // namespace

QCoro::Task<QString> GnomeProxyStore::serviceName()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (!schema)
        co_return QString();
    g_settings_schema_unref(schema);

    GSettingsBackend *backend = g_settings_backend_get_default();
    const QString type = QString::fromLatin1(G_OBJECT_TYPE_NAME(backend));
    g_object_unref(backend);
    if (type == QLatin1String("GMemorySettingsBackend") || type == QLatin1String("GNullSettingsBackend"))
        co_return QString();
    if (type.contains(QLatin1String("DConf"), Qt::CaseInsensitive))
        co_return QStringLiteral("dconf");
    if (type == QLatin1String("GKeyfileSettingsBackend"))
        co_return QStringLiteral("keyfile");
    co_return type;
}

QCoro::Task<SystemProxyReport> GnomeProxyStore::read(QString)
{
    ShellCommand command;
    command.program = QStringLiteral("gsettings");
    command.arguments = QStringList{QStringLiteral("list-recursively"), QLatin1String(kSchema)};
    const QString listing = co_await Shell::runRet(command);
    co_return fromListing(listing);
}

SystemProxyReport GnomeProxyStore::fromListing(const QString &listing)
{
    // "org.gnome.system.proxy.http host '127.0.0.1'"
    QHash<QString, QString> values;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype first = line.indexOf(QLatin1Char(' '));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0)
            continue;
        values.insert(line.left(second), variantText(line.mid(second + 1)));
    }

    const QString base = QLatin1String(kSchema);
    const auto has = [&](const QString &key) { return values.contains(key); };
    const auto value = [&](const QString &key) { return values.value(key); };
    const QString mode = value(base + QStringLiteral(" mode"));

    const auto manual = [&](const QString &child) -> QString {
        const QString prefix = base + QLatin1Char('.') + child;
        if (!has(prefix + QStringLiteral(" host")) || !has(prefix + QStringLiteral(" port")) || !has(base + QStringLiteral(" mode")))
            return QString();
        const QString host = value(prefix + QStringLiteral(" host"));
        const QString port = value(prefix + QStringLiteral(" port"));
        const bool enabled = mode == QLatin1String("manual") && !host.isEmpty() && port.toInt() > 0;
        const bool authenticated = value(prefix + QStringLiteral(" use-authentication")) == QLatin1String("true");
        return QStringList{QStringLiteral("Enabled: ") + yesNo(enabled), QStringLiteral("Server: ") + host,
                           QStringLiteral("Port: ") + port,
                           QStringLiteral("Authenticated Proxy Enabled: ") + (authenticated ? QLatin1Char('1') : QLatin1Char('0'))}
            .join(QLatin1Char('\n'));
    };

    SystemProxyReport report;
    report.socks = manual(QStringLiteral("socks"));
    report.web = manual(QStringLiteral("http"));
    report.secureWeb = manual(QStringLiteral("https"));
    if (has(base + QStringLiteral(" mode")) && has(base + QStringLiteral(" autoconfig-url"))) {
        report.autoProxy = QStringLiteral("URL: ") + value(base + QStringLiteral(" autoconfig-url")) + QStringLiteral("\nEnabled: ")
            + yesNo(mode == QLatin1String("auto"));
    }
    return report;
}
