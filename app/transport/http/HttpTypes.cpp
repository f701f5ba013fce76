#include "http/HttpTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QJsonValue HttpResponse::json() const
{
    // QJsonDocument only takes arrays and objects at the top; wrap the body so
    // that bare values ("result": 1 style answers, plain strings) parse too.
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw std::runtime_error("response is not JSON: " + error.errorString().toStdString());
    return doc.array().at(0);
}
