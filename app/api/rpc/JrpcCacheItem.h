#pragma once

#include "http/HttpTypes.h"

#include <QElapsedTimer>

// A stored answer: serves instead of calling until maxAge, and when the
// backend is unreachable until maxStale, both counted from when it was stored.
struct JrpcCacheItem {
    JrpcCacheItem(HttpResponse response, qint64 maxAgeMs, qint64 maxStaleMs)
        : response(std::move(response)), maxAgeMs(maxAgeMs), maxStaleMs(maxStaleMs)
    {
        stopwatch.start();
    }

    HttpResponse response;
    qint64 maxAgeMs;
    qint64 maxStaleMs;
    QElapsedTimer stopwatch;

    bool expired() const { return stopwatch.elapsed() >= maxAgeMs; }
    bool staleExpired() const { return stopwatch.elapsed() >= maxStaleMs; }
};
