// The response cache: repeated calls within maxAge are answered without the
// backend, forceRefresh and noCache do what they say, and a stale answer
// stands in only while the backend cannot be reached.
#include "Backend.h"

#include "rpc/JrpcCacheInterceptor.h"
#include "rpc/JrpcError.h"
#include "rpc/TiroDio.h"
#include "rpc/TiroModule.h"
#include "settings/SessionService.h"
#include "support/TestSupport.h"
#include "http/TransportError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Cache : public ::testing::Test {
protected:
    void TearDown() override { rpctest::cleanUp(); }
    void SetUp() override
    {
        rpctest::freshInstall();
        backend = std::make_unique<rpctest::ScriptedBackend>([this](const fx::MiniServer::Request &) {
            ++served;
            return rpctest::json(status, QStringLiteral(R"({"result":%1})").arg(served).toUtf8());
        });
        rpctest::useBase(backend->url());
    }

    int resultOf(JrpcOptions o = {}, const QString &method = QStringLiteral("config"))
    {
        return int(test::await(module.call(method, o)).toInteger());
    }

    TiroModule module{QStringLiteral("system")};
    std::unique_ptr<rpctest::ScriptedBackend> backend;
    int served = 0;
    int status = 200;
};

TEST_F(Cache, RepeatedCallIsAnsweredFromTheCache)
{
    EXPECT_EQ(resultOf(), 1);
    EXPECT_EQ(resultOf(), 1) << "same call within maxAge, despite a new nonce and signature";
    EXPECT_EQ(backend->calls(), 1);

    // A different method, body or session is a different entry.
    JrpcOptions withParams;
    withParams.params = QVariantMap{{"a", 1}};
    EXPECT_EQ(resultOf(withParams), 2);
    EXPECT_EQ(resultOf({}, QStringLiteral("support")), 3);
    test::await(rpctest::session().setToken(QStringLiteral("t"), 5));
    EXPECT_EQ(resultOf(), 4);
    EXPECT_EQ(backend->calls(), 4);
}

TEST_F(Cache, ForceRefreshNoCacheAndMaxAge)
{
    JrpcOptions force;
    force.forceRefresh = true;
    JrpcOptions noCache;
    noCache.noCache = true;
    JrpcOptions instant;
    instant.maxAgeMs = 0;

    EXPECT_EQ(resultOf(), 1);
    EXPECT_EQ(resultOf(force), 2) << "forceRefresh always calls";
    EXPECT_EQ(resultOf(), 2) << "and its answer is stored";
    EXPECT_EQ(resultOf(noCache), 2) << "noCache still reads a fresh entry";

    EXPECT_EQ(resultOf(noCache, QStringLiteral("info")), 3);
    EXPECT_EQ(resultOf(noCache, QStringLiteral("info")), 4) << "a noCache answer is never stored";

    EXPECT_EQ(resultOf(instant, QStringLiteral("ads")), 5);
    EXPECT_EQ(resultOf(instant, QStringLiteral("ads")), 6) << "maxAge 0 is expired at once";
}

TEST_F(Cache, StaleAnswerOnlyWhenTheBackendIsUnreachable)
{
    JrpcOptions force;
    force.forceRefresh = true;
    EXPECT_EQ(resultOf(), 1);

    // The backend answers with a failure: that is its word, not served stale.
    status = 500;
    try {
        resultOf(force);
        FAIL() << "no error";
    } catch (const JrpcError &e) {
        EXPECT_EQ(e.code(), -500);
    }

    // The backend is gone: the stored answer stands in.
    backend.reset();
    EXPECT_EQ(resultOf(force), 1);
    EXPECT_THROW(resultOf(force, QStringLiteral("never_stored")), TransportError);
}

TEST_F(Cache, CancelledCallIsNotAnsweredStale)
{
    EXPECT_EQ(resultOf(), 1);
    backend.reset();
    JrpcOptions o;
    o.forceRefresh = true;
    o.cancelToken = CancelToken::create();
    o.cancelToken->cancel(QStringLiteral("gone"));
    try {
        resultOf(o);
        FAIL() << "no error";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Cancelled);
    }
}

TEST_F(Cache, ItemsExpireByMaxAgeAndMaxStale)
{
    JrpcCacheInterceptor cache;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1/api/v1/system/config?os=linux&nonce=1&sign=a"));
    request.extra = {{"maxAge", 0}, {"maxStale", 0}};
    HttpResponse response;
    response.statusCode = 200;
    response.body = R"({"result":1})";
    response.request = request;
    cache.onResponse(response);
    ASSERT_EQ(cache.items.size(), 1);
    EXPECT_EQ(cache.onRequest(request), std::nullopt) << "expired";
    EXPECT_EQ(cache.onError(TransportError(TransportError::Kind::ConnectionFailure, "x"), request), std::nullopt)
        << "past maxStale";

    // Nonce and sign are not part of the key; the rest of the address and the body are.
    HttpRequest other = request;
    other.url = QUrl(QStringLiteral("http://127.0.0.1/api/v1/system/config?os=linux&nonce=2&sign=b"));
    EXPECT_EQ(JrpcCacheInterceptor::_makeKey(request), JrpcCacheInterceptor::_makeKey(other));
    other.body = "a=1";
    EXPECT_NE(JrpcCacheInterceptor::_makeKey(request), JrpcCacheInterceptor::_makeKey(other));

    // Only a 200 is stored; stored answers default to 10 s and 600 s.
    response.request.extra.clear();
    response.statusCode = 204;
    cache.items.clear();
    cache.onResponse(response);
    EXPECT_TRUE(cache.items.isEmpty());
    response.statusCode = 200;
    cache.onResponse(response);
    ASSERT_EQ(cache.items.size(), 1);
    EXPECT_EQ(cache.items.begin()->maxAgeMs, 10000);
    EXPECT_EQ(cache.items.begin()->maxStaleMs, 600000);
}

TEST_F(Cache, EveryApiClientStartsWithItsOwnEmptyCache)
{
    EXPECT_EQ(resultOf(), 1);
    // New options make a new client; the old answers do not follow it.
    test::await(TiroDio::instance().useSecureUri(0));
    EXPECT_EQ(resultOf(), 2);
    auto client = TiroDio::instance().get();
    int caches = 0;
    for (const auto &interceptor : client->interceptors())
        caches += dynamic_cast<JrpcCacheInterceptor *>(interceptor.get()) != nullptr;
    EXPECT_EQ(caches, 1);
}

} // namespace
