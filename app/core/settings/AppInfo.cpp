/*
 * Collects what the application and the machine are into one shared record. init() takes the build
 * constants, then the channel numbers from the bundled meta.json, then the machine facts, and last
 * the udid from the settings. Sources that cannot be read leave the defaults in place. The
 * fingerprint is computed from the machine fields once they are set, and its being non-empty marks
 * the record as filled.
 */
#include "settings/AppInfo.h"

#include "runtime/ServiceRegistry.h"

#include "BuildConfig.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// An unreadable file gives an empty string, which applyDeviceInfo() takes as unknown. Trimming
// drops the newline that such files end with.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString osReleaseText()
{
    QFile file(QStringLiteral("/etc/os-release"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString pretty;
    QString version;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        auto unquote = [](QString v) { return v.remove(QLatin1Char('"')); };
        // The equals sign is part of the prefix, so VERSION_ID= does not match. mid(8) and mid(12)
        // skip exactly the two prefixes.
        if (line.startsWith(QLatin1String("VERSION=")))
            version = unquote(line.mid(8));
        else if (line.startsWith(QLatin1String("PRETTY_NAME=")))
            pretty = unquote(line.mid(12));
    }
    // PRETTY_NAME serves systems that give no VERSION.
    return version.isEmpty() ? pretty : version;
}

} // namespace

AppInfo &AppInfo::_instance()
{
    return ServiceRegistry::instance().ensure<AppInfo>();
}

QCoro::Task<void> AppInfo::init()
{
    // Later calls return here, so they do not read the udid again either.
    if (!fingerprint.isEmpty())
        co_return;

    appName = QString::fromUtf8(BuildConfig::kAppName.data(), qsizetype(BuildConfig::kAppName.size()));
    version = QString::fromUtf8(BuildConfig::kVersion.data(), qsizetype(BuildConfig::kVersion.size()));
    versionCode = QString::fromUtf8(BuildConfig::kVersionCode.data(), qsizetype(BuildConfig::kVersionCode.size()));

    QFile meta(QStringLiteral(":/assets/meta.json"));
    if (!meta.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "read assets meta failed." << meta.errorString();
    } else {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(meta.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qCWarning(lcApp) << "read assets meta failed." << error.errorString();
        } else {
            const QJsonObject object = doc.object();
            // A value of another type, such as the string "3", is ignored and the default stays.
            if (object.value(QLatin1String("channel")).isDouble())
                channel = object.value(QLatin1String("channel")).toInteger();
            if (object.value(QLatin1String("channelType")).isDouble())
                channelType = object.value(QLatin1String("channelType")).toInteger();
        }
    }

    // Sets the fingerprint, and with it the mark that init() has run.
    applyDeviceInfo(readDeviceInfo());
    co_await _loadUdid();
}

AppInfo::DeviceInfo AppInfo::readDeviceInfo()
{
    DeviceInfo device;
    device.systemGUID = readTrimmed(QStringLiteral("/etc/machine-id"));
    device.vendor = readTrimmed(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    device.model = readTrimmed(QStringLiteral("/sys/class/dmi/id/product_name"));
    device.release = osReleaseText();
    return device;
}

void AppInfo::applyDeviceInfo(const DeviceInfo &device)
{
    // Empty facts do not overwrite the defaults, so a machine without DMI data keeps "unknown"
    // here and in the fingerprint.
    if (!device.vendor.isEmpty())
        manufacturer = device.vendor;
    if (!device.model.isEmpty())
        model = device.model;
    if (!device.release.isEmpty())
        osVersion = reduceOsVersion(device.release);

    QMap<QString, QString> raw{{QStringLiteral("systemGUID"), device.systemGUID},
                               {QStringLiteral("vendor"), device.vendor},
                               {QStringLiteral("model"), device.model}};
    // Must follow the assignments above, because _fingerprint() reads those members. Only
    // systemGUID is picked from the raw facts; vendor and model come back from the members, with
    // their defaults where the raw ones were empty.
    fingerprint = _fingerprint(_pick(raw, {QStringLiteral("systemGUID")}));
}

QString AppInfo::reduceOsVersion(const QString &release)
{
    // Takes the first run of digits and dots: "22.04.3 LTS" gives "22.04.3". A text without one,
    // such as "Arch Linux", is returned whole.
    static const QRegularExpression pattern(QStringLiteral("([0-9.]+)"));
    const auto match = pattern.match(release);
    return match.hasMatch() ? match.captured(1) : release;
}

// Joins the values in key order as model:osVersion:systemGUID:vendor, so a renamed or added key
// can change the result. The MD5 gives 32 hex digits and the checksum 4 more, 36 in all. An empty
// systemGUID leaves an empty place between its colons.
QString AppInfo::_fingerprint(QMap<QString, QString> map) const
{
    map.insert(QStringLiteral("osVersion"), osVersion);
    map.insert(QStringLiteral("vendor"), manufacturer);
    map.insert(QStringLiteral("model"), model);
    // QMap iterates in code-unit order of its keys.
    const QString joined = QStringList(map.values()).join(QLatin1Char(':'));
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Md5).toHex());
    return hex + _checksum(hex);
}

QString AppInfo::_checksum(const QString &hex)
{
    unsigned sum = 0;
    for (QChar c : hex) {
        const int digit = QString(c).toInt(nullptr, 16);
        sum += unsigned(digit);
    }
    // Pads to four lower-case hex digits: "ff" sums to 15 + 15 = 30 and gives "001e". For an MD5
    // the sum is at most 32 * 15 = 480, or "01e0", so the mask cuts nothing off.
    return QStringLiteral("%1").arg(sum & 0xffffu, 4, 16, QLatin1Char('0'));
}

// Works on its own copy of the map; erase() returns the next iterator, so the loop advances by
// itself only for kept keys.
QMap<QString, QString> AppInfo::_pick(QMap<QString, QString> map, const QStringList &keys)
{
    for (auto it = map.begin(); it != map.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = map.erase(it);
    }
    return map;
}

QCoro::Task<void> AppInfo::updateUdid(QString value)
{
    udid = std::move(value);
    co_await _saveUdid();
}

QCoro::Task<bool> AppInfo::_loadUdid()
{
    // Replaces the udid in memory even when nothing is stored; it is then empty and the result is
    // false.
    udid = SettingService::instance().getString(QLatin1String(SettingKeys::kUdid)).value_or(QString());
    co_return !udid.isEmpty();
}

QCoro::Task<void> AppInfo::_saveUdid()
{
    // An empty udid is not written, so updateUdid() with an empty value clears only the one in
    // memory and the stored one stays.
    if (!udid.isEmpty())
        co_await SettingService::instance().setString(QLatin1String(SettingKeys::kUdid), udid);
}
