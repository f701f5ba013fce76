// tiroctl info: what the client knows about itself, its settings and endpoints.
#include "Command.h"

#include "settings/AppInfo.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "util/Endpoints.h"
#include "util/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// The arguments are ignored, so extra words after info change nothing.
QCoro::Task<int> info(QStringList)
{
    auto &settings = SettingService::instance();
    // The result of init() stays in a local because the user id and login state are read from it
    // below. No RpcSession call is made here, so unlike register this command does not sign the
    // device in.
    auto session = SessionService::init(settings);
    auto &app = AppInfo::_instance();
    // Awaited before the object below is built, because that copies the fields of app as they are
    // at that moment.
    co_await app.init();
    const auto &endpoints = Endpoints::current();

    // QJsonObject keeps its keys sorted, so the printed order is alphabetical and not the order of
    // these lines; a new entry can go anywhere. The udid is printed as it stands, as ensureUdid()
    // is not called here.
    QJsonObject out{
        {QStringLiteral("appName"), app.appName},
        {QStringLiteral("version"), app.version},
        {QStringLiteral("versionCode"), app.versionCode},
        {QStringLiteral("channel"), app.channel},
        {QStringLiteral("channelType"), app.channelType},
        {QStringLiteral("os"), app.os},
        {QStringLiteral("osVersion"), app.osVersion},
        {QStringLiteral("manufacturer"), app.manufacturer},
        {QStringLiteral("model"), app.model},
        {QStringLiteral("fingerprint"), app.fingerprint},
        {QStringLiteral("udid"), app.udid},
        {QStringLiteral("userId"), session->id()},
        {QStringLiteral("loggedIn"), session->isLogged()},
        {QStringLiteral("preferences"), settings.preferences().path()},
        {QStringLiteral("supportDir"), Paths::applicationSupportDir()},
        {QStringLiteral("resourceDir"), Paths::resourceDir()},
        {QStringLiteral("apiBases"), QJsonArray::fromStringList(endpoints.apiBases)},
        {QStringLiteral("secureUris"), QJsonArray::fromStringList(endpoints.secureUris)},
        {QStringLiteral("dohProviders"), QJsonArray::fromStringList(endpoints.dohProviders)},
        {QStringLiteral("dohBackupProviders"), QJsonArray::fromStringList(endpoints.dohBackupProviders)},
        {QStringLiteral("netTestUrls"), QJsonArray::fromStringList(endpoints.netTestUrls)},
    };
    // The session token is a secret: say whether there is one, never what it is.
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("info", "info                 print the identity, session state and endpoints", info);
