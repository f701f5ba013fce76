/*
 * Assembles the address lists the client uses and holds one process-wide copy. The build's
 * constants form the base, and a JSON file can replace single lists on top of them. The first call
 * of current() picks the source and stores the result in a function-local static, which later
 * calls return by reference; setCurrent() writes to that same slot. A failed load throws before
 * anything is stored.
 */
#include "util/Endpoints.h"

#include "BuildConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <stdexcept>

namespace {

template <class Range>
QStringList toList(const Range &range)
{
    QStringList list;
    for (std::string_view item : range)
        list << QString::fromUtf8(item.data(), qsizetype(item.size()));
    return list;
}

// Both texts go in with one arg() call, so a "%2" inside the path is not taken for a placeholder.
[[noreturn]] void fail(const QString &path, const QString &problem)
{
    throw std::runtime_error(QStringLiteral("configuration file %1: %2").arg(path, problem).toStdString());
}

// An absent member keeps the target's list, while an empty array replaces it with an empty one.
// JSON null counts as present and fails, as does a single item that is not a text.
void readList(const QJsonObject &object, const char *name, QStringList &target, const QString &path)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        return;
    if (!value.isArray())
        fail(path, QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(name)));
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            fail(path, QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(name)));
        list << item.toString();
    }
    target = list;
}

std::optional<Endpoints> &override()
{
    static std::optional<Endpoints> endpoints;
    return endpoints;
}

} // namespace

Endpoints Endpoints::builtIn()
{
    Endpoints e;
    e.apiBases = toList(BuildConfig::kApiBases);
    e.secureUris = toList(BuildConfig::kSecureUris);
    e.dohProviders = toList(BuildConfig::kDohProviders);
    e.dohBackupProviders = toList(BuildConfig::kDohBackupProviders);
    e.netTestUrls = toList(BuildConfig::kNetTestUrls);
    return e;
}

Endpoints Endpoints::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        fail(path, QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        fail(path, QStringLiteral("the top level must be a JSON object"));
    const QJsonObject object = doc.object();

    // Starting from the built-in values lets a file name only the lists it changes.
    Endpoints e = builtIn();
    readList(object, "apiBases", e.apiBases, path);
    readList(object, "secureUris", e.secureUris, path);
    readList(object, "dohProviders", e.dohProviders, path);
    readList(object, "dohBackupProviders", e.dohBackupProviders, path);
    readList(object, "netTestUrls", e.netTestUrls, path);
    const QJsonValue ca = object.value(QLatin1String("extraCaFile"));
    if (!ca.isUndefined()) {
        if (!ca.isString())
            fail(path, QStringLiteral("\"extraCaFile\" must be a text"));
        e.extraCaFile = ca.toString();
        // An empty text skips the existence test and leaves no extra CA set.
        if (!e.extraCaFile.isEmpty() && !QFile::exists(e.extraCaFile))
            fail(path, QStringLiteral("\"extraCaFile\" names a missing file: %1").arg(e.extraCaFile));
    }
    return e;
}

const Endpoints &Endpoints::current()
{
    // The reference matters: the assignment below must reach the static. If fromFile() throws, the
    // slot stays empty and the next call reads the file again.
    auto &endpoints = override();
    if (!endpoints) {
        // Anyone who can set an environment variable could otherwise send the
        // password to an address of their own and trust a CA of their own.
        const QString path = BuildConfig::kDevelopmentBuild ? qEnvironmentVariable("TIRO_CONFIG") : QString();
        if (!BuildConfig::kDevelopmentBuild && qEnvironmentVariableIsSet("TIRO_CONFIG"))
            qWarning("TIRO_CONFIG is honoured only by development builds; using the built-in endpoints");
        endpoints = path.isEmpty() ? builtIn() : fromFile(path);
    }
    return *endpoints;
}

void Endpoints::setCurrent(const Endpoints &endpoints)
{
    // References handed out earlier by current() show the new values too.
    override() = endpoints;
}
