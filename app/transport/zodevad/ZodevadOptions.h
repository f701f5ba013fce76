#pragma once

#include "http/HttpClient.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// What the transport is asked to do: the candidate base addresses, the secure
// address, the timeouts of the clients it hands out and of the race tests.
struct ZodevadOptions {
    using Builder = std::function<std::shared_ptr<HttpClient>(const QString &baseUrl, const ClientOptions &options, bool isTest)>;
    using DioCreated = std::function<void(HttpClient &client, bool isTest)>;

    QStringList baseUrls;
    std::optional<QString> baseUrl;          // unused; shown in the log
    std::optional<QUrl> secureUri;
    // Shared so that equality can ask "the same object?" as callers expect.
    std::shared_ptr<const ClientOptions> options;       // none: connect 10 s, receive 30 s
    std::shared_ptr<const ClientOptions> testOptions;   // none: connect 2 s, receive 3 s
    QString testPath = QStringLiteral("/api/status");
    qint64 durationMs = 600 * 1000;
    Builder builder;
    DioCreated onDioCreated;

    // Base addresses equal as sets, same secure address, the same options
    // objects and the same duration.
    bool operator==(const ZodevadOptions &other) const;

    // With the defaults filled in (options, testOptions, builder).
    ZodevadOptions withDefaults() const;
};
