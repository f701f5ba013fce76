#pragma once

#include <QList>
#include <QString>

// One section of an agreement text.
struct ProtocolItem {
    QString title;
    QString content;

    // The sections of an agreement asset (":/assets/text/…" or the path the
    // route names, "assets/text/…"): a JSON array of {"title", "content"}.
    // Throws std::runtime_error when it is missing or malformed.
    static QList<ProtocolItem> readAsset(const QString &path);

    bool operator==(const ProtocolItem &) const = default;
};
