#pragma once

#include "proxy/server/HttpRequestHead.h"
#include "proxy/server/ProtocolHandler.h"

#include <utility>

// What the two HTTP kinds of client share: the upstream is opened to the
// host the first request names, and the request head is collected until its
// blank line before anything goes on.
class HeadHandler : public ProtocolHandler {
protected:
    void openUpstream(const std::optional<HttpRequestHead::Target> &target, const QHostAddress &upstreamAddress,
                      quint16 upstreamPort, Ready ready);

    // The whole collected text and where its head ends, once the blank line
    // has arrived; throws SocketError when the head grows too large.
    std::optional<std::pair<QByteArray, qsizetype>> collectHead(const char *data, qsizetype size);

    bool headDone() const { return m_headDone; }

private:
    QByteArray m_header;
    bool m_headDone = false;
};
