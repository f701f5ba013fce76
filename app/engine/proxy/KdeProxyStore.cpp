/*
 * Reads KDE's proxy settings by running kreadconfig5 once per key and turns them into the form
 * shared by the desktop stores. read() gets the raw keys from readSettings() and hands them to
 * toSystemSettings(), which parses each address with parseProxy(). One key that cannot be read
 * discards the whole result, so callers do not see a partial set. Nothing is written or cached
 * here.
 */
#include "proxy/KdeProxyStore.h"

#include "proxy/Shell.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The same name serves for finding the tool and for running it, so the two cannot disagree.
const QString kReadTool = QStringLiteral("kreadconfig5");

// The key's value; none when kreadconfig5 could not be run.
QCoro::Task<std::optional<QString>> readKey(const char *key)
{
    ShellCommand command{kReadTool,
                         {QStringLiteral("--file"), QLatin1String(KdeProxyStore::kFile), QStringLiteral("--group"),
                          QLatin1String(KdeProxyStore::kGroup), QStringLiteral("--key"), QLatin1String(key)},
                         {}};
    // kreadconfig5 answers an empty line for a key that is not set.
    QString value = co_await Shell::runRet(command);
    // A key that is unset still yields a line break, so entirely empty output means the tool did
    // not run.
    if (value.isEmpty())
        co_return std::nullopt;
    // Drops the closing line break: "1\n" becomes "1", and "\n" becomes an empty value.
    value.chop(1);
    co_return value;
}

} // namespace

QCoro::Task<QString> KdeProxyStore::serviceName()
{
    co_return QStandardPaths::findExecutable(kReadTool).isEmpty() ? QString() : QString::fromLatin1(kFile);
}

QCoro::Task<std::optional<KdeProxySettings>> KdeProxyStore::readSettings()
{
    KdeProxySettings settings;
    const std::optional<QString> type = co_await readKey("ProxyType");
    if (!type)
        co_return std::nullopt;
    // Not set at all is KDE's default: no proxy.
    const int number = type->isEmpty() ? 0 : type->toInt();
    // Keeps the cast below within the values of Type; a 7, for example, makes the settings
    // unreadable rather than an unknown type.
    if (number < 0 || number > 4)
        co_return std::nullopt;
    settings.type = KdeProxySettings::Type(number);
    const std::optional<QString> http = co_await readKey("httpProxy");
    const std::optional<QString> https = co_await readKey("httpsProxy");
    const std::optional<QString> socks = co_await readKey("socksProxy");
    const std::optional<QString> pac = co_await readKey("Proxy Config Script");
    const std::optional<QString> noProxy = co_await readKey("NoProxyFor");
    // An unset key is an empty string and passes; only a failed run stops here.
    if (!http || !https || !socks || !pac || !noProxy)
        co_return std::nullopt;
    settings.httpProxy = *http;
    settings.httpsProxy = *https;
    settings.socksProxy = *socks;
    settings.pacUrl = *pac;
    for (const QString &host : noProxy->split(QLatin1Char(','), Qt::SkipEmptyParts))
        settings.noProxyFor.append(host.trimmed());
    co_return settings;
}

std::optional<ManualProxy> KdeProxyStore::parseProxy(const QString &value)
{
    // KDE writes "scheme://host port"; older files have "scheme://host:port".
    static const QRegularExpression form(QStringLiteral("^(?:[a-z0-9]+://)?(\\[[^\\]]+\\]|[^\\s:/]+)[\\s:](\\d{1,5})/?$"));
    const auto match = form.match(value.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int port = match.captured(2).toInt();
    // The pattern admits up to five digits, so 0 and 70000 get this far and are refused.
    if (port < 1 || port > 65535)
        return std::nullopt;
    ManualProxy proxy;
    proxy.host = match.captured(1);
    proxy.port = port;
    return proxy;
}

SystemProxySettings KdeProxyStore::toSystemSettings(const KdeProxySettings &settings)
{
    const bool manual = settings.type == KdeProxySettings::Type::manual;
    const auto proxy = [manual](const QString &value) {
        ManualProxy result = parseProxy(value).value_or(ManualProxy{});
        // A value that does not parse leaves the host empty and so is not enabled. Outside manual
        // mode the host and port are still filled in, but not enabled.
        result.enabled = manual && !result.host.isEmpty();
        return result;
    };
    SystemProxySettings result;
    result.web = proxy(settings.httpProxy);
    result.secureWeb = proxy(settings.httpsProxy);
    result.socks = proxy(settings.socksProxy);
    // Types discovery and environment enable neither this nor the manual proxies.
    result.automatic = AutomaticProxy{settings.type == KdeProxySettings::Type::automatic, settings.pacUrl};
    result.ignoreHosts = settings.noProxyFor;
    return result;
}

QCoro::Task<SystemProxySettings> KdeProxyStore::read(QString service)
{
    // There is only one settings file, so the name makes no difference.
    Q_UNUSED(service);
    const std::optional<KdeProxySettings> settings = co_await readSettings();
    // Unreadable: every part none, so nothing is compared or repaired.
    co_return settings ? toSystemSettings(*settings) : SystemProxySettings{};
}
