#pragma once

#include "ApiError.h"
#include "Database.h"
#include "ServerSettings.h"

#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>

// The signed-in user behind a call, when the call carried a live token.
struct Caller {
    qint64 userId = 0;
    qint64 deviceId = 0;
    QString token;
    bool valid() const { return userId > 0; }
};

// One backend call: its parameters (query and form merged, the query winning),
// the caller, and the services a method may use.
class ApiCall {
public:
    ApiCall(Database &db, const ServerSettings &settings, QMap<QString, QString> params, Caller caller)
        : db(db), settings(settings), m_params(std::move(params)), m_caller(std::move(caller))
    {
    }

    Database &db;
    const ServerSettings &settings;

    bool has(const QString &name) const { return m_params.contains(name); }
    QString text(const QString &name, const QString &fallback = {}) const { return m_params.value(name, fallback); }
    // A required non-empty text; -400 when missing.
    QString required(const QString &name) const;
    // An integer parameter; -400 when present but not a number.
    qint64 integer(const QString &name, qint64 fallback = 0) const;
    bool flag(const QString &name) const;

    const Caller &caller() const { return m_caller; }
    // The signed-in user; -401 when the call has no live session.
    qint64 userId() const;

private:
    QMap<QString, QString> m_params;
    Caller m_caller;
};

using ApiHandler = std::function<QJsonValue(ApiCall &)>;

enum class Access {
    Open,      // no session needed (device id, registration, log-in, recovery)
    Session,   // a live "id"/"token" pair is required
    Optional,  // works without a session, knows the user when there is one
};

struct ApiMethod {
    QString version;
    QString module;
    QString name;
    Access access;
    ApiHandler handler;
};

// Helpers shared by the method files.
namespace api {

qint64 now();
// "2026-12-16T08:00:00Z": parses as an ISO-8601 date-time.
QString isoTime(qint64 seconds);
// "2026-12-16 08:00:00" in UTC: sorts as text, first ten characters are the date.
QString plainTime(qint64 seconds);
QString randomDigits(int count);
QString randomCode(int count); // upper-case letters and digits
QString randomHex(int bytes);
QString hashPassword(const QString &password);
bool checkPassword(const QString &stored, const QString &password);
// A new session token for the user on the device.
QString issueToken(ApiCall &call, qint64 userId, qint64 deviceId);
// The device row of this call's udid for the user, created when new.
qint64 touchDevice(ApiCall &call, qint64 userId);
QJsonValue contentOf(Database &db, const QString &kind);

} // namespace api

// Method tables, one per file.
QList<ApiMethod> userMethods();
QList<ApiMethod> nodeMethods();
QList<ApiMethod> commerceMethods();
QList<ApiMethod> supportMethods();
