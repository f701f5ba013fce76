#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

// What a program without the window does before its first call, in the
// start-up order: the device identity, the session service and the API
// client; and the two steps every sign-in shares.
namespace RpcSession {

// Expects the settings service to be registered.
QCoro::Task<void> start();
// The device id, asked for with the machine's fingerprint and stored when
// this installation has none yet.
QCoro::Task<QString> ensureUdid();
// Keeps the session of a sign-in answer ("token", "id").
QCoro::Task<void> adopt(QJsonObject answer);

} // namespace RpcSession
