#pragma once

#include <QString>

// The ssr:// connection text of a node: "ssr://" + Base64url of
// "host:port:protocol:method:obfs:Base64url(password)/?remark=...&duration=...".
struct SsrProfile {
    QString host;
    quint16 port = 0;
    QString protocol = QStringLiteral("origin");
    QString method;
    QString obfs = QStringLiteral("plain");
    QString password;
    QString remark;
    qint64 duration = 0; // seconds; 0 leaves the "duration" member out

    QString toUri() const;
};
