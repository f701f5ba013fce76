#pragma once

#include "proxy/server/HttpRequestHead.h"
#include "proxy/server/ProtocolHandler.h"

// What the two HTTP kinds of client share: the upstream is opened to the
// host the first request names, and the request head is collected until its
// blank line before anything goes on.
class HeadHandler : public ProtocolHandler {
public:
    // Collects the head, hands it to onHead once complete, then passes bytes on.
    std::optional<QByteArray> dispose(const char *data, qsizetype size) final;

protected:
    // The complete collected text; the head ends at end, the rest is payload.
    virtual std::optional<QByteArray> onHead(const QByteArray &collected, qsizetype end) = 0;
    // Bytes that follow the head; by default they go upstream unchanged.
    virtual void onPayload(const char *data, qsizetype size);

    void openUpstream(const std::optional<HttpRequestHead::Target> &target, const QHostAddress &upstreamAddress,
                      quint16 upstreamPort, Ready ready);

private:
    QByteArray m_header;
    bool m_headDone = false;
};
