#pragma once

#include "http/HttpClient.h"
#include "rpc/JrpcError.h"
#include "rpc/JrpcOptions.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

// One backend call: POST "/api/<ver>/<module>/<method>" on the current API
// client, with the signed query and the params as a form body.
namespace Jrpc {

QCoro::Task<QJsonValue> call(QString module, QString method, QueryParams query, JrpcOptions options);

// Text form of a parameter value: integers in decimal, booleans
// "true"/"false", none as "null".
QString valueText(const QVariant &value);

// The failure a non-2xx answer stands for: the error object's code and
// message, or the negated status (-500 when unknown).
JrpcError errorFor(int status, const QByteArray &body);

// The "result" member of a 2xx answer (null when absent); an "error" member
// beside it is not a failure.
QJsonValue resultOf(const QByteArray &body);

// "{name: value, ...}" with the password values left out.
QString paramsText(const std::optional<QVariantMap> &params);

} // namespace Jrpc
