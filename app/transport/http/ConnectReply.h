#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A proxy's answer to CONNECT, read up to its blank line. Qt Core only, so the
// fuzzer can compile it on its own.
struct ConnectReply {
    QByteArray statusLine;
    bool granted = false;   // an HTTP/1.x status line with a 2xx code

    static ConnectReply parse(QByteArrayView head);
};
