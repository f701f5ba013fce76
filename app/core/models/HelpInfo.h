#pragma once

#include <QJsonValue>
#include <QString>

// One question and its answer on the help screen.
struct HelpInfo {
    QString q;
    QString a;

    static HelpInfo fromJson(const QJsonValue &value);

    bool operator==(const HelpInfo &) const = default;
};
