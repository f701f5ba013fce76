#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What a program without the window does before its first call, in the
// start-up order: the device identity, the session service and the API
// client; and the two steps every sign-in shares.
namespace RpcSession {

// Expects the settings service to be registered.
QCoro::Task<void> start();
// Makes sure the device has its id, asking the backend for one with the
// machine's fingerprint when none is stored. True when an id is known.
QCoro::Task<bool> ensureUdid();
// Forgets the device id, here and in the settings store.
QCoro::Task<void> clearUdid();
// Keeps the session of a sign-in answer ("token", "id").
QCoro::Task<void> adopt(QJsonObject answer);
// Registers this device as a new anonymous account and keeps its session.
// The backend's answer ("isNew" tells whether the account is new); none when
// the device has no id.
QCoro::Task<std::optional<QJsonObject>> registerDevice();

} // namespace RpcSession
