/*
 * Answers HTTP requests on loopback from a table of canned results and errors, and counts the
 * requests for each method. The last two segments of the request path form the key. Tests fill the
 * table through the setters, and the server's handler reads the same table, so a changed answer
 * applies from the next request on.
 */
#pragma once

#include "../rpc/Backend.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// A loopback backend that answers each API method ("users/plans") with the
// result or the error the test set for it, and counts the calls.
class RoutedBackend {
public:
    // The handler holds its own shared_ptr to the table instead of a pointer to this object.
    // m_routes is declared before m_backend and so is initialised first, which the capture relies
    // on.
    RoutedBackend()
        : m_routes(std::make_shared<Routes>())
        , m_backend([routes = m_routes](const fx::MiniServer::Request &request) { return routes->answer(request); })
    {
    }

    void result(const QString &method, const QJsonValue &value) { m_routes->answers[method] = {200, value, 0}; }
    void error(const QString &method, qint64 code) { m_routes->answers[method] = {400, {}, code}; }
    // A method that was not requested yet counts as 0.
    int calls(const QString &method) const { return m_routes->calls.value(method); }
    QString url() const { return m_backend.url(); }

private:
    struct Answer {
        int status = 200;
        QJsonValue result;
        qint64 code = 0;
    };
    struct Routes {
        QHash<QString, Answer> answers;
        QHash<QString, int> calls;

        fx::MiniServer::Reply answer(const fx::MiniServer::Request &request)
        {
            // "/api/v2/users/plans" -> "users/plans"
            const QStringList parts = request.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            const QString method = parts.mid(parts.size() - 2).join(QLatin1Char('/'));
            // Counted before the lookup, so a call that ends in the 404 below is counted too.
            ++calls[method];
            const auto it = answers.constFind(method);
            if (it == answers.constEnd())
                return rpctest::json(404, R"({"error": {"code": -404, "message": "no such method"}})");
            const QJsonObject body = it->status == 200
                                         ? QJsonObject{{QStringLiteral("result"), it->result}}
                                         : QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), it->code}}}};
            return rpctest::json(it->status, QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
    };

    std::shared_ptr<Routes> m_routes;
    rpctest::ScriptedBackend m_backend;
};
