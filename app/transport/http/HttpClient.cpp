#include "http/HttpClient.h"

#include "http/Http1Transport.h"

#include <QFile>

#include <algorithm>

namespace {

// Appends the text percent-encoded as QUrl::toPercentEncoding does (the
// unreserved characters of RFC 3986 as they are, every other UTF-8 byte as
// %XX), a space as '+' when asked (form bodies): one pass, no temporaries
// for ASCII text.
void appendEncoded(QByteArray &out, const QString &text, bool spaceAsPlus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto encode = [&out, spaceAsPlus](auto begin, auto end) {
        // Room for the worst case, every byte escaped; trimmed after.
        const qsizetype start = out.size();
        out.resize(start + 3 * (end - begin));
        char *to = out.data() + start;
        for (auto at = begin; at != end; ++at) {
            const auto c = uchar(*at);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~') {
                *to++ = char(c);
            } else if (c == ' ' && spaceAsPlus) {
                *to++ = '+';
            } else {
                *to++ = '%';
                *to++ = hex[c >> 4];
                *to++ = hex[c & 15];
            }
        }
        out.truncate(to - out.constData());
    };
    // The view's code units: QString::utf16() would copy a literal's.
    const QStringView units(text);
    if (std::all_of(units.begin(), units.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        encode(units.utf16(), units.utf16() + units.size());
    } else {
        const QByteArray utf8 = text.toUtf8();
        encode(utf8.cbegin(), utf8.cend());
    }
}

} // namespace

RequestOptions &RequestOptions::form(const QueryParams &params)
{
    body = HttpClient::formEncode(params);
    setHeader(headers, QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    return *this;
}

HttpClient::HttpClient(ClientOptions options)
    : m_options(std::move(options)), m_transport(std::make_shared<Http1Transport>())
{
}

HttpClient::~HttpClient()
{
    if (m_transport)
        m_transport->close();
}

void HttpClient::setTransport(std::shared_ptr<HttpTransport> transport)
{
    // Setting the transport already in use must not close it.
    if (m_transport && m_transport != transport)
        m_transport->close();
    m_transport = std::move(transport);
}

void HttpClient::close()
{
    if (m_transport)
        m_transport->close();
}

QByteArray HttpClient::formEncode(const QueryParams &params)
{
    QByteArray out;
    qsizetype plain = 0;   // ASCII bytes of the params and separators
    for (const auto &[key, value] : params)
        plain += key.size() + value.size() + 2;
    out.reserve(3 * plain);   // every byte escaped at worst
    for (const auto &[key, value] : params) {
        if (!out.isEmpty())
            out += '&';
        appendEncoded(out, key, true);
        out += '=';
        appendEncoded(out, value, true);
    }
    return out;
}

QUrl HttpClient::resolveUrl(const QString &path, const QueryParams &query) const
{
    QUrl url(path);
    if (url.scheme().isEmpty() || url.host().isEmpty()) {
        QString base = m_options.baseUrl;
        if (base.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
            base.chop(1);
        else if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        url = QUrl(base + path);
    }
    if (!query.isEmpty()) {
        QByteArray text = url.query(QUrl::FullyEncoded).toUtf8();
        for (const auto &[key, value] : query) {
            if (!text.isEmpty())
                text += '&';
            appendEncoded(text, key, false);
            text += '=';
            appendEncoded(text, value, false);
        }
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }
    return url;
}

// Not coroutines: the request's own task is handed back, one frame less.
QCoro::Task<HttpResponse> HttpClient::get(QString path, RequestOptions options)
{
    options.method = QByteArrayLiteral("GET");
    return request(std::move(path), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, RequestOptions options)
{
    options.method = QByteArrayLiteral("POST");
    return request(std::move(path), std::move(options));
}

QCoro::Task<HttpResponse> HttpClient::request(QString path, RequestOptions options)
{
    HttpRequest request;
    request.method = options.method;
    request.url = resolveUrl(path, options.query);
    if (!request.url.isValid() || (request.url.scheme() != QLatin1String("http") && request.url.scheme() != QLatin1String("https")))
        throw TransportError(TransportError::Kind::ConnectionFailure,
                             QStringLiteral("not an http or https address: %1").arg(request.url.toString()));
    request.headers = m_options.headers;
    for (const auto &h : options.headers)
        setHeader(request.headers, h.first, h.second);
    request.body = std::move(options.body);
    request.connectTimeoutMs = options.connectTimeoutMs.value_or(m_options.connectTimeoutMs);
    request.receiveTimeoutMs = options.receiveTimeoutMs.value_or(m_options.receiveTimeoutMs);
    request.sendTimeoutMs = options.sendTimeoutMs.value_or(m_options.sendTimeoutMs);
    request.cancelToken = options.cancelToken;
    request.extra = options.extra;
    request.proxy = m_options.proxy;
    request.responseType = options.responseType;

    // Interceptors and the transport are held for the whole call, so the
    // client may replace them meanwhile.
    const auto interceptors = m_interceptors;
    const auto transport = m_transport;

    for (const auto &interceptor : interceptors)
        if (auto answered = interceptor->onRequest(request))
            co_return *answered;

    HttpResponse response;
    response.request = request;
    // What the sink's callbacks share; they capture only its address, which
    // std::function keeps without an allocation of its own.
    struct Receiving {
        HttpResponse &response;
        const RequestOptions &options;
        bool stream;
        qint64 received = 0;
        qint64 total = -1;
    } receiving{response, options, options.responseType == ResponseType::Stream};
    ResponseSink sink;
    sink.head = [r = &receiving](int status, const HttpHeaders &headers) {
        r->response.statusCode = status;
        r->response.headers = headers;
        bool ok = false;
        const qint64 length = headerValue(headers, QByteArrayLiteral("content-length")).toLongLong(&ok);
        r->total = ok ? length : -1;
        if (r->stream && r->options.onHead)
            r->options.onHead(r->response);
    };
    sink.data = [r = &receiving](const QByteArray &chunk) {
        r->received += chunk.size();
        if (r->stream) {
            if (r->options.onData)
                r->options.onData(chunk);
        } else {
            r->response.body.append(chunk);
        }
        if (r->options.onReceiveProgress)
            r->options.onReceiveProgress(r->received, r->total);
    };

    try {
        co_await transport->send(request, std::move(sink));
        if (options.statusMustSucceed && (response.statusCode < 200 || response.statusCode > 299))
            throw TransportError::badResponse(response.statusCode, response.headers, response.body);
    } catch (const TransportError &error) {
        for (const auto &interceptor : interceptors)
            if (auto answered = interceptor->onError(error, request))
                co_return *answered;
        throw;
    }
    for (const auto &interceptor : interceptors)
        interceptor->onResponse(response);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::download(QString path, QString filePath, RequestOptions options)
{
    auto file = std::make_shared<QFile>(filePath);
    // An existing file is emptied here, before the request starts.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + filePath.toStdString() + ": " + file->errorString().toStdString());
    // A failed write is only noted in the callback and raised after the transfer ends. The flag
    // and the file are shared with the callback, which holds its own references.
    auto writeFailed = std::make_shared<bool>(false);
    options.responseType = ResponseType::Stream;
    auto userData = options.onData;
    options.onData = [file, writeFailed, userData](const QByteArray &chunk) {
        if (file->write(chunk) != chunk.size())
            *writeFailed = true;
        if (userData)
            userData(chunk);
    };
    try {
        auto response = co_await request(std::move(path), std::move(options));
        file->close();
        if (*writeFailed)
            throw std::runtime_error("cannot write " + filePath.toStdString());
        co_return response;
    } catch (...) {
        // Covers network failures, rejected statuses and failed writes alike; the file is closed
        // before it is removed.
        file->close();
        file->remove();
        throw;
    }
}
