#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

// The head of a request to one of the application's own loopback servers (the
// image relay, the PAC server). These are reachable from any web page the
// user opens, so the head is read strictly and the caller checks who asks.
// Qt Core only, so the fuzzer can compile it on its own.
struct LocalRequest {
    QByteArray method;
    QByteArray target;   // as sent: path and query
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (case-insensitive), trimmed; empty when missing.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The target's path, without the query.
    QByteArray path() const;

    // A complete head, without its blank line; none when it is not an
    // HTTP/1.x request line with well-formed header lines.
    static std::optional<LocalRequest> parse(QByteArrayView head);

    // Whether the one Host header names this machine's loopback ("127.0.0.1",
    // "localhost" or "[::1]", with the given port when one is written): a page
    // that reaches the server through a rebound DNS name sends its own name.
    bool hostIsLoopback(quint16 port) const;
    // Whether a browser marked the request as started by a page of another
    // origin (Origin or Sec-Fetch-Site); the application's own fetches carry
    // neither.
    bool isCrossSite(quint16 port) const;
};
