/*
 * Resolves a host name to A records by racing HTTPS providers. lookup() tries the cache, then the
 * primary group, then the backup group. For a group, _lookupFast() starts one _lookup() per
 * provider and lets _any() pick the first non-empty list, which it stores if caching is on.
 * _lookup() throws on an unusable reply, so a failing provider merely drops out of the race while
 * others are still running.
 */
#include "doh/DoH.h"

#include "http/Completion.h"
#include "http/HttpClient.h"
#include "util/Logging.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrlQuery>

#include <stdexcept>

namespace {

// Bounds a provider that accepts the connection but never answers.
constexpr int kProviderReceiveTimeoutMs = 5000;

} // namespace

DoH::DoH(QList<QUrl> providers, QList<QUrl> backupProviders)
    : m_providers(std::move(providers)), m_backupProviders(std::move(backupProviders))
{
}

QCoro::Task<QList<DoHAnswer>> DoH::lookup(QString name, bool cache)
{
    // Cache keys and the owner names in _lookup() are compared exactly, and _lookup() lower-cases
    // the latter, so the queried name must be lower-case too.
    name = name.toLower();
    // With cache false the stored answers are neither read here nor updated in _lookupFast().
    if (cache) {
        auto cached = m_cache.lookup(name);
        if (!cached.isEmpty())
            co_return cached;
    }
    try {
        co_return co_await _lookupFast(m_providers, name, cache);
    } catch (const std::exception &) {
        // The handler only decides whether to go on: C++ forbids co_await inside a catch block, so
        // the backup attempt comes after it. Without backups the primary group's error goes to the
        // caller.
        if (m_backupProviders.isEmpty()) {
            qCInfo(lcDoh).noquote() << QStringLiteral("lookup error. domain: ") + name;
            throw;
        }
    }
    qCInfo(lcDoh).noquote() << QStringLiteral("retry with backup providers. domain: ") + name;
    co_return co_await _lookupFast(m_backupProviders, name, cache);
}

QCoro::Task<QList<DoHAnswer>> DoH::_lookupFast(QList<QUrl> providers, QString name, bool cache)
{
    std::vector<QCoro::Task<QList<DoHAnswer>>> lookups;
    // QCoro tasks start running when created, so this loop already sets the providers going side
    // by side.
    for (const auto &provider : providers)
        lookups.push_back(_lookup(provider, name));
    // An empty provider list makes _any() throw, so lookup() treats it like a group that failed.
    auto answers = co_await _any(std::move(lookups));
    if (cache)
        m_cache.updateRecords(answers);
    co_return answers;
}

QCoro::Task<QList<DoHAnswer>> _any(std::vector<QCoro::Task<QList<DoHAnswer>>> lookups)
{
    if (lookups.empty())
        throw std::runtime_error("futures is empty");
    Completion<QList<DoHAnswer>> winner;
    // Slower watchers go on after _any() has returned, so the counter is shared with them instead
    // of living in this frame.
    auto remaining = std::make_shared<size_t>(lookups.size());
    // The lambda captures nothing because a coroutine's captures die with the closure object;
    // parameters are kept in the coroutine frame.
    auto watch = [](QCoro::Task<QList<DoHAnswer>> task, Completion<QList<DoHAnswer>> result,
                    std::shared_ptr<size_t> left) -> QCoro::Task<void> {
        std::exception_ptr error;
        QList<DoHAnswer> answers;
        try {
            answers = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        // Counted for failures as well as successes, so exactly one watcher sees zero. With three
        // providers giving an error, an empty list and an error, the count goes 2, 1, 0 and the
        // third rejects with its own error. If a winner was already found, Completion ignores that
        // late result.
        const bool last = --*left == 0;
        if (!error && !answers.isEmpty())
            result.resolve(answers);
        else if (last && error)
            result.reject(error);
        else if (last)
            result.resolve(answers);
    };
    for (auto &lookup : lookups)
        watch(std::move(lookup), winner, remaining);   // runs on by itself
    co_return co_await winner;
}

QCoro::Task<QList<DoHAnswer>> DoH::_lookup(QUrl provider, QString name)
{
    try {
        const int typeCode = dohRequestTypeCode(DohRequestType::A);
        if (typeCode == 0)
            throw std::runtime_error("can't to resolve Type:" + dohRequestTypeText(DohRequestType::A).toStdString());

        ClientOptions options;
        options.connectTimeoutMs = 2000;
        options.receiveTimeoutMs = kProviderReceiveTimeoutMs;
        HttpClient client(options);

        qCInfo(lcDoh).noquote() << QStringLiteral("doh looking up from [%1]: [%2], type: %3, dnssec: false")
                                       .arg(provider.toString(), name, dohRequestTypeText(DohRequestType::A));

        QUrl url = provider;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("name"), name);
        query.addQueryItem(QStringLiteral("type"), dohRequestTypeName(DohRequestType::A));
        query.addQueryItem(QStringLiteral("dnssec"), QStringLiteral("0"));
        // Replaces any query the provider's address already had.
        url.setQuery(query);
        RequestOptions request;
        request.headers = {{"Accept", "application/dns-json"}};
        const auto response = co_await client.get(url.toString(QUrl::FullyEncoded), std::move(request));

        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens on conversion to QString, so hasError() means something only after
        // this line. The stateless flag makes a sequence cut off at the end count as an error.
        const QString text = decoder.decode(response.body);
        if (decoder.hasError())
            throw std::runtime_error("response is not valid UTF-8");
        QJsonParseError parseError{};
        const auto doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("response is not a JSON object: " + parseError.errorString().toStdString());
        auto parsed = DoHResponse::fromJson(doc.object());
        if (parsed.answer.isEmpty())
            throw std::runtime_error("answers isEmpty");

        // Walk by index: relabelled copies appended here are walked too.
        auto &answers = parsed.answer;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            DoHAnswer &a = answers[i];
            a.name = a.name.toLower();
            a.provider = provider;
            // Fully qualified names may end in a dot: "example.com." has to match a query for
            // "example.com".
            if (a.name.endsWith(QLatin1Char('.')))
                a.name.chop(1);
            // Appended copies already carry the queried name, so they stop here and the loop comes
            // to an end.
            if (a.name == name || a.type != typeCode)
                continue;
            DoHAnswer copy = a;
            copy.name = name;
            copy.validUntil = QDateTime::currentMSecsSinceEpoch() + copy.ttl * 1000;
            answers.append(copy);
        }
        QList<DoHAnswer> result;
        for (const auto &a : answers)
            if (a.type == typeCode && a.name == name)
                result.append(a);
        if (result.isEmpty())
            throw std::runtime_error("answers isEmpty");
        co_return result;
    } catch (const std::exception &e) {
        // _any() may discard this error when another provider wins or finishes later, so the
        // reason is logged before rethrowing.
        qCInfo(lcDoh).noquote() << QStringLiteral("resolve error. domain: ") + name + QStringLiteral(" provider: ") +
                                       provider.toString() + QStringLiteral(" reason: ") + QString::fromUtf8(e.what());
        throw;
    }
}
