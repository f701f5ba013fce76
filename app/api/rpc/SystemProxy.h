#pragma once

#include "models/HelpInfo.h"
#include "models/Website.h"
#include "rpc/TiroModule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The backend's "system" module: configuration, support addresses, banners,
// content and versions.
class SystemProxy : public TiroModule {
public:
    explicit SystemProxy(QString module = QStringLiteral("system")) : TiroModule(std::move(module)) {}
    static const SystemProxy &instance();

    // Read by the home screen: "officialUrl", "websiteEnabled", "whiteUser",
    // "ncPingUrl", "ncDownloadUrl1", "ncDownloadUrl2", "apis", "secure_urls".
    QCoro::Task<QJsonObject> config() const;
    // "officialUrl", "groupUrl", "email", "onlineEnabled".
    QCoro::Task<QJsonObject> support() const;
    // Banner objects with "id", "imageUri", "uri".
    QCoro::Task<QJsonArray> ads() const;
    QCoro::Task<QList<Website>> websites() const;
    QCoro::Task<QList<HelpInfo>> helps() const;
    // Version objects with "name", "notes", "createdAt".
    QCoro::Task<QJsonArray> versions() const;
    // The newer version ("name", "notes", "type", "level", "force", "uri"), or none.
    QCoro::Task<std::optional<QJsonObject>> checkVersion(bool source) const;
    // "alipay" and "wechatpay" as the backend lists them, each once.
    QCoro::Task<QStringList> paymentChannels(bool forceRefresh = false) const;

    // The payment channels this program can pay through, in the given order.
    static QStringList _filterChannels(const QJsonValue &result);
};
