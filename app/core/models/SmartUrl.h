#pragma once

#include <QString>

// One of the user's own routing rules: the strategy (0 direct, 1 proxy) and
// the domain or address pattern as typed.
struct SmartUrl {
    int strategy = 1;
    QString url;

    bool operator==(const SmartUrl &) const = default;
};
