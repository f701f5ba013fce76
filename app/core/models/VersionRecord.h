#pragma once

#include <QJsonValue>
#include <QString>

// One release in the version history.
struct VersionRecord {
    QString name;
    QString createdAt;  // shown as the backend gives it
    QString notes;

    static VersionRecord fromJson(const QJsonValue &value);

    bool operator==(const VersionRecord &) const = default;
};
