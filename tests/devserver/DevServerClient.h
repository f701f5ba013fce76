#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// A small client of the devserver for tests: signs calls the way the
// application does (its own signer, not the server's), and talks plain HTTP
// to the devserver or through curl to the TLS front.
namespace devtest {

struct Reply {
    int status = 0;
    QJsonObject body;

    QJsonValue result() const { return body.value(QStringLiteral("result")); }
    // The error code, or 0 when the reply holds no error object.
    int code() const { return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(); }
};

using Params = QList<QPair<QString, QVariant>>;

// Text form of a parameter value as the signer and the form body write it.
QString textOf(const QVariant &value);

// The salt and the signature of a parameter set (body params, then query).
QString salt();
QString sign(const Params &params, const Params &query);

class Client {
public:
    explicit Client(QString baseUrl) : m_base(std::move(baseUrl)) {}

    QString udid;
    qint64 id = 0;
    QString token;

    // Query parameters of a call, in the application's order, signed.
    Params query(const Params &params, bool auth) const;
    Reply call(const QString &version, const QString &module, const QString &method, const Params &params = {},
               bool auth = true) const;
    // Sends a prepared query and body as they are (to tamper with them).
    Reply post(const QString &path, const Params &query, const Params &params) const;
    Reply get(const QString &path) const;
    QByteArray getRaw(const QString &path, QByteArray *contentType = nullptr, int *status = nullptr) const;
    // Signs in from a session answer ("token", "id").
    void adopt(const Reply &reply);

private:
    QString m_base;
};

QByteArray encodeForm(const Params &params);

} // namespace devtest
