#pragma once

#include "http/HttpClient.h"
#include "zodevad/ZodevadOptions.h"

#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

// Owner of the API base addresses and the secure addresses: loads them,
// takes the backend's new lists, and hands them to the transport, whose
// every API client gets its own response cache.
class TiroDio {
public:
    static TiroDio &instance();

    QStringList apis;            // distinct, in order
    QSet<QString> apiIps;        // resolved addresses of the API hosts
    QStringList secureUris;      // distinct, in order
    int secureUriIndex = 0;
    // Whether the secure address goes to the transport. Off at start: calls
    // use ordinary certificate checks until the diagnosis screen has found a
    // secure address that works (useSecureUri), and a stale stored index can
    // never cut a run off from the backend.
    bool useSecure = false;

    // Loads the lists (transport cache, then the older settings key), then
    // starts the transport with them.
    QCoro::Task<void> init();
    std::shared_ptr<HttpClient> get();
    // The backend's lists; empty apis restores the built-in ones.
    QCoro::Task<void> updateApis(QStringList apis, QStringList secure);
    QCoro::Task<QSet<QString>> updateApiIps();
    // A negative index turns secure addresses off.
    QCoro::Task<void> useSecureUri(int index);
    QCoro::Task<void> reset();
    QCoro::Task<void> forceTest();

    ZodevadOptions _buildOptions() const;

    // The built-in base addresses (from the build or the configuration file).
    static QStringList _kApis();
    // The configured secure addresses that pass the test, else the built-in three.
    static QStringList _kSecureUris();

    static bool isHttpUrl(const QString &text);
    // An API base address: https only, so the password and the session token
    // never travel in clear. Development builds also take http on loopback.
    static bool isApiBase(const QString &text);
    static bool isSecureUrl(const QString &text);

};
