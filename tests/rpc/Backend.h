#pragma once

// Test backends for the API client: a scripted one on loopback (answers the
// tests choose, including ones the development services never give) and the
// state every suite starts from.

#include "../zodevad/Fixtures.h"

#include <QJsonValue>
#include <QMap>
#include <QUrlQuery>

#include <functional>
#include <ostream>

// Readable texts in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class SessionService;

namespace rpctest {

// A fresh settings store, session service, transport cache and device
// identity (no udid), with the built-in endpoints minus DoH.
void freshInstall();
SessionService &session();
// Ends what freshInstall registered (every suite's TearDown).
void cleanUp();

// Points the API client at one base address (a fresh TiroDio and transport).
void useBase(const QString &base);

// A loopback backend that answers every call with `answer` (status, body) and
// records what it was sent.
class ScriptedBackend {
public:
    using Answer = std::function<fx::MiniServer::Reply(const fx::MiniServer::Request &)>;
    explicit ScriptedBackend(Answer answer);
    // Answers {"result": result} with 200.
    static ScriptedBackend withResult(const QJsonValue &result);

    QString url() const { return m_server->url(); }
    int calls() const { return int(m_server->requests.size()); }
    const fx::MiniServer::Request &last() const { return m_server->requests.last(); }
    QUrlQuery lastQuery() const { return QUrlQuery(last().url); }
    // The form body as name -> value.
    QMap<QString, QString> lastForm() const;
    void setAnswer(Answer answer) { *m_answer = std::move(answer); }

private:
    std::shared_ptr<Answer> m_answer;
    std::shared_ptr<fx::MiniServer> m_server;
};

fx::MiniServer::Reply json(int status, const QByteArray &body);

} // namespace rpctest
