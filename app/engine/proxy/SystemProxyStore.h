#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// What the operating system's proxy settings say, in the line form that the
// checks read (one text per proxy kind):
//   manual proxies: "Enabled: Yes|No", "Server: <host>", "Port: <port>", "Authenticated Proxy Enabled: 0|1"
//   automatic:      "URL: <address>", "Enabled: Yes|No"
// A text that could not be read is empty.
struct SystemProxyReport {
    QString socks;
    QString web;
    QString secureWeb;
    QString autoProxy;
};

// Reads the system proxy settings for the checks; switching them is the
// helper program's job.
class SystemProxyStore {
public:
    virtual ~SystemProxyStore() = default;
    // Name of the settings store that governs this desktop's proxies; empty
    // when there is none (nothing can be checked then).
    virtual QCoro::Task<QString> serviceName() = 0;
    virtual QCoro::Task<SystemProxyReport> read(QString service) = 0;
};
