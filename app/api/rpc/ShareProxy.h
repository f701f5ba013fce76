#pragma once

#include "rpc/TiroModule.h"

#include <QJsonObject>

// The backend's "share" module: the invitation page's texts and counts.
class ShareProxy : public TiroModule {
public:
    explicit ShareProxy(QString module = QStringLiteral("share")) : TiroModule(std::move(module)) {}
    static const ShareProxy &instance();

    // Callers read "url", "message", "rules", "inviteUsers", "rewards".
    QCoro::Task<QJsonObject> info(QString inviteCode) const;
};
