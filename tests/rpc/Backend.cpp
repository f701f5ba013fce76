/*
 * Gives the RPC suites a known starting state and a loopback server whose answers a test picks.
 * freshInstall tears down what came before, then rebuilds settings, session, app identity, client
 * and transport. useBase comes after it, since it replaces the client and transport again and runs
 * the client's init against one address. A ScriptedBackend supplies that address and keeps the
 * requests it received, which the tests read back through last and lastForm.
 */
#include "Backend.h"

#include "rpc/TiroDio.h"
#include "zodevad/Zodevad.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"
#include "util/Endpoints.h"
#include "zodevad/Cache.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rpctest {

void cleanUp()
{
    // Writes started without waiting finish first: they wait for the store's
    // next flush, which a store deleted meanwhile would never send.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ServiceRegistry::instance().clear();
    // The registry lets QObject services go with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void freshInstall()
{
    auto &registry = ServiceRegistry::instance();
    cleanUp();
    test::renew<Cache>();
    fx::useFreshTransportState();
    registry.put(SessionService::init(SettingService::instance()));
    AppInfo &app = AppInfo::_instance();
    // AppInfo is one object that outlives the tests, so it is overwritten in place; otherwise a
    // udid set by an earlier test would carry over.
    app = AppInfo{};
    app.version = QStringLiteral("1.2.3");
    app.versionCode = QStringLiteral("123");
    app.osVersion = QStringLiteral("12");
    app.manufacturer = QStringLiteral("Acme");
    app.model = QStringLiteral("Box");
    test::renew<TiroDio>();
    test::renew<Zodevad>();
}

SessionService &session()
{
    return SessionService::instance();
}

void useBase(const QString &base)
{
    Endpoints e = Endpoints::current();
    e.apiBases = {base};
    Endpoints::setCurrent(e);
    test::renew<TiroDio>();
    test::renew<Zodevad>();
    // init prefers stored address lists to the endpoints set above, so they have to be gone before
    // it runs.
    for (const char *key : {"apis", "secure_urls", "secure_url_index", "baseUrl"})
        test::await(Cache::instance().remove(QString::fromLatin1(key)));
    test::await(TiroDio::instance().init());
}

ScriptedBackend::ScriptedBackend(Answer answer)
    : m_answer(std::make_shared<Answer>(std::move(answer)))
{
    // The handler shares the Answer itself, not this object: setAnswer takes effect from the next
    // request, and the handler does not depend on where the ScriptedBackend lives.
    auto current = m_answer;
    m_server = std::make_shared<fx::MiniServer>([current](const fx::MiniServer::Request &request) { return (*current)(request); });
}

ScriptedBackend ScriptedBackend::withResult(const QJsonValue &result)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson(QJsonDocument::Compact);
    return ScriptedBackend([body](const fx::MiniServer::Request &) { return json(200, body); });
}

QMap<QString, QString> ScriptedBackend::lastForm() const
{
    QMap<QString, QString> form;
    QByteArray body = last().body;
    // QUrlQuery leaves '+' alone, so it becomes a space before percent-decoding: "a+b%2Bc" reads
    // as "a b+c". A name sent twice keeps its last value.
    body.replace('+', ' ');
    const QUrlQuery query(QString::fromLatin1(body));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        form.insert(key, value);
    return form;
}

fx::MiniServer::Reply json(int status, const QByteArray &body)
{
    fx::MiniServer::Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = body;
    return reply;
}

} // namespace rpctest
