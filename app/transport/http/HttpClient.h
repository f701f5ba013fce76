#pragma once

#include "http/HttpTransport.h"
#include "http/HttpTypes.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using QueryParams = QList<QPair<QString, QString>>;

// Settings of a client; every request starts from them.
struct ClientOptions {
    QString baseUrl;
    int connectTimeoutMs = 0;   // 0: none
    int receiveTimeoutMs = 0;   // longest silence while waiting for the response
    int sendTimeoutMs = 0;      // longest time to send the request body
    HttpHeaders headers;
    QString proxy;              // "host:port" of an HTTP proxy, or empty
};

// One call: what differs from the client's options.
struct RequestOptions {
    QByteArray method = QByteArrayLiteral("GET");
    QueryParams query;
    HttpHeaders headers;
    QByteArray body;
    std::optional<int> connectTimeoutMs;
    std::optional<int> receiveTimeoutMs;
    std::optional<int> sendTimeoutMs;
    std::shared_ptr<CancelToken> cancelToken;
    QVariantMap extra;
    ResponseType responseType = ResponseType::Bytes;
    // Off: every status is a response; on: a non-2xx status fails with a
    // TransportError of kind BadResponse that carries the response.
    bool statusMustSucceed = true;
    // (received, total); total is -1 when the server did not say.
    std::function<void(qint64 received, qint64 total)> onReceiveProgress;
    // Streamed responses: the head, then the body in chunks.
    std::function<void(const HttpResponse &head)> onHead;
    std::function<void(const QByteArray &chunk)> onData;

    // The params as an "application/x-www-form-urlencoded" body.
    RequestOptions &form(const QueryParams &params);
};

// Sees every request of a client in order of addition: may answer a request
// itself, look at responses, or turn a failure into a response.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual std::optional<HttpResponse> onRequest(HttpRequest &) { return std::nullopt; }
    virtual void onResponse(const HttpResponse &) {}
    virtual std::optional<HttpResponse> onError(const TransportError &, const HttpRequest &) { return std::nullopt; }
};

// The HTTP client: base address, timeouts, cancellation, interceptors, query
// parameters, form bodies, JSON, streamed responses and downloads, over a
// replaceable transport. Failures are TransportErrors.
class HttpClient {
public:
    explicit HttpClient(ClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    ClientOptions &options() { return m_options; }
    const ClientOptions &options() const { return m_options; }

    std::shared_ptr<HttpTransport> transport() const { return m_transport; }
    void setTransport(std::shared_ptr<HttpTransport> transport);

    void addInterceptor(std::shared_ptr<Interceptor> interceptor) { m_interceptors.push_back(std::move(interceptor)); }
    const std::vector<std::shared_ptr<Interceptor>> &interceptors() const { return m_interceptors; }

    // path: relative to the base address, or a full address.
    QCoro::Task<HttpResponse> request(QString path, RequestOptions options);
    QCoro::Task<HttpResponse> get(QString path, RequestOptions options = {});
    QCoro::Task<HttpResponse> post(QString path, RequestOptions options = {});
    // Streams the body into a file; progress through options.onReceiveProgress.
    // A failed download leaves no file behind.
    QCoro::Task<HttpResponse> download(QString path, QString filePath, RequestOptions options = {});

    QUrl resolveUrl(const QString &path, const QueryParams &query) const;
    static QByteArray formEncode(const QueryParams &params);

    // Lets go of the transport's pooled connections.
    void close();

private:
    ClientOptions m_options;
    std::shared_ptr<HttpTransport> m_transport;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
};
