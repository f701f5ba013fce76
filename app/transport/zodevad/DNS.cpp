/*
 * Resolves host names over DNS-over-HTTPS and keeps the answers in two maps, m_loaded from an
 * earlier run and m_fresh from this one. A lookup takes a fresh answer first, then a loaded one
 * while a new request runs behind it, and otherwise waits for the resolver. Requests for one name
 * share an entry in m_pending, and a new address goes into m_fresh and is saved together with the
 * loaded ones. init() has to finish before loaded answers can shorten a lookup.
 */
#include "zodevad/DNS.h"

#include "util/Endpoints.h"
#include "zodevad/Cache.h"
#include "zodevad/ZodevadLogger.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QList<QUrl> urls(const QStringList &texts)
{
    QList<QUrl> out;
    for (const auto &t : texts)
        out.append(QUrl(t));
    return out;
}

// Works as a pair with backupFor(). Both flags set: dohProviders first, dohBackupProviders as
// backup. Only china: dohBackupProviders move up to first place and there is no backup. Only
// overseas: dohProviders alone. Neither: both lists are empty.
QList<QUrl> primaryFor(DNS::Groups g)
{
    const auto &e = Endpoints::current();
    QList<QUrl> list;
    if (g.overseas)
        list = urls(e.dohProviders);
    else if (g.china)
        list = urls(e.dohBackupProviders);
    return list;
}

QList<QUrl> backupFor(DNS::Groups g)
{
    return g.overseas && g.china ? urls(Endpoints::current().dohBackupProviders) : QList<QUrl>{};
}

std::unique_ptr<DNS> &sharedInstance()
{
    static std::unique_ptr<DNS> dns;
    return dns;
}

} // namespace

DNS::DNS(Groups groups) : m_doh(std::make_shared<DoH>(primaryFor(groups), backupFor(groups))) {}

DNS::DNS(QList<QUrl> providers, QList<QUrl> backupProviders)
    : m_doh(std::make_shared<DoH>(std::move(providers), std::move(backupProviders)))
{
}

DNS::~DNS()
{
    *m_alive = false;
}

void DNS::setInstance(std::unique_ptr<DNS> dns)
{
    // The previous resolver is destroyed here, so a reference obtained earlier from instance()
    // must not be used afterwards.
    sharedInstance() = std::move(dns);
}

DNS &DNS::instance()
{
    auto &dns = sharedInstance();
    if (!dns)
        dns = std::make_unique<DNS>();
    return *dns;
}

QCoro::Task<void> DNS::init()
{
    co_await instance()._load();
}

QString DNS::makeKey(const QString &host)
{
    return host + QLatin1Char(':') + dohRequestTypeName(DohRequestType::A);
}

QCoro::Task<std::optional<QString>> DNS::lookupAsync(QString host, bool cache)
{
    const QString key = makeKey(host);
    if (cache) {
        // A fresh answer ends the lookup without a request. With cache false neither map is read
        // and the answer is not stored, but the call can still join a pending request.
        if (auto it = m_fresh.constFind(key); it != m_fresh.constEnd())
            co_return QString(*it);
    }
    // QCoro tasks start running at once, so the resolver request is already under way when
    // m_loaded is consulted below.
    auto lookup = _doLookup(host, cache);
    if (cache) {
        if (auto it = m_loaded.constFind(key); it != m_loaded.constEnd()) {
            // The lookup goes on in the background and stores its answer.
            [](QCoro::Task<std::optional<QString>> t) -> QCoro::Task<void> {
                // The task arrives as a parameter because parameters live in the coroutine frame,
                // whereas captures would go with the temporary lambda at the end of the statement.
                try {
                    co_await std::move(t);
                } catch (...) {
                }
            }(std::move(lookup));
            co_return QString(*it);
        }
    }
    co_return co_await std::move(lookup);
}

QCoro::Task<std::optional<QString>> DNS::_doLookup(QString host, bool cache)
{
    const QString key = makeKey(host);
    // A joining caller applies its own cache flag when the answer is stored; the request itself
    // runs with the flag of the caller that started it.
    if (auto it = m_pending.constFind(key); it != m_pending.constEnd())
        co_return co_await _disposeAnswer(host, *it, cache);

    Completion<QList<DoHAnswer>> pending;
    // Entered before the request starts, so a lookup of the same name made from now on joins it.
    m_pending.insert(key, pending);
    auto alive = m_alive;
    // The resolver request runs on its own and settles the shared completion.
    [](std::shared_ptr<DoH> doh, QString name, bool useCache, Completion<QList<DoHAnswer>> out) -> QCoro::Task<void> {
        try {
            auto answers = co_await doh->lookup(name, useCache);
            out.resolve(answers);
        } catch (...) {
            out.reject(std::current_exception());
        }
    }(m_doh, host, cache, pending);
    auto result = co_await _disposeAnswer(host, pending, cache);
    // Only the caller that made the entry removes it, and not when the resolver was destroyed
    // during the wait, since m_pending is gone then.
    if (*alive)
        m_pending.remove(key);
    co_return result;
}

QCoro::Task<std::optional<QString>> DNS::_disposeAnswer(QString host, Completion<QList<DoHAnswer>> lookup, bool cache)
{
    auto alive = m_alive;
    QList<DoHAnswer> answers;
    try {
        answers = co_await lookup;
    } catch (...) {
    }
    // A failed request leaves the list empty and so ends like an empty answer. The flag is tested
    // before m_fresh and _save() are reached, because this object may have been destroyed during
    // the wait.
    if (answers.isEmpty() || !*alive)
        co_return std::nullopt;
    const DoHAnswer &first = answers.first();
    const QString address = first.data;
    ZodevadLogger::log(QStringLiteral("dns lookup ") + host + QStringLiteral("[") + dohRequestTypeText(DohRequestType::A) +
                       QStringLiteral("] => ") + address + QStringLiteral("; provider: ") +
                       (first.provider ? first.provider->toString() : QStringLiteral("null")));
    const QString key = makeKey(host);
    // When two joined callers receive the same answer, the first stores and saves it and the
    // second finds the key present and just returns the address.
    if (cache && !m_fresh.contains(key)) {
        m_fresh.insert(key, address);
        _save();
    }
    co_return address;
}

QCoro::Task<void> DNS::prefetch(QStringList hosts)
{
    Completion<void> allDone;
    // Counts down as lookups end: with three hosts the third one to finish resolves the shared
    // completion. A lookup that found no address counts as finished too, as _disposeAnswer()
    // returns nothing instead of throwing.
    auto left = std::make_shared<int>(int(hosts.size()));
    // With no hosts nothing would ever count down, and the wait at the end would not return.
    if (hosts.isEmpty())
        co_return;
    for (const auto &host : hosts) {
        [](QCoro::Task<std::optional<QString>> t, Completion<void> done, std::shared_ptr<int> remaining) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                if (--*remaining == 0)
                    done.resolve();
            } catch (...) {
                done.reject(std::current_exception());
            }
        }(lookupAsync(host, true), allDone, left);
    }
    co_await allDone;
}

QCoro::Task<void> DNS::clear()
{
    m_fresh.clear();
    m_loaded.clear();
    co_await Cache::instance().remove(QStringLiteral("dns"));
}

void DNS::_save()
{
    // Loaded answers go in first and fresh ones replace those with the same key. A name known only
    // from an earlier run is thus kept, and a name resolved again is saved with its new address.
    QJsonObject merged;
    for (auto it = m_loaded.constBegin(); it != m_loaded.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    for (auto it = m_fresh.constBegin(); it != m_fresh.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    const QString text = QString::fromUtf8(QJsonDocument(merged).toJson(QJsonDocument::Compact));
    [](QString value) -> QCoro::Task<void> {
        try {
            co_await Cache::instance().set(QStringLiteral("dns"), value);
        } catch (const std::exception &e) {
            ZodevadLogger::log(QStringLiteral("save dns cache error: "), e);
        }
    }(text);
}

QCoro::Task<void> DNS::_load()
{
    try {
        const QString text = co_await Cache::instance().get(QStringLiteral("dns"), QStringLiteral("{}"));
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("not a JSON object: " + error.errorString().toStdString());
        // Filled on the side and taken over after the last entry has passed, so a single non-text
        // value discards the whole set and never leaves half of it in m_loaded.
        QHash<QString, QString> loaded;
        const QJsonObject object = doc.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString())
                throw std::runtime_error("value of " + it.key().toStdString() + " is not text");
            loaded.insert(it.key(), it.value().toString());
        }
        m_loaded = loaded;
        QStringList shown;
        for (auto it = m_loaded.constBegin(); it != m_loaded.constEnd(); ++it)
            shown.append(it.key() + QStringLiteral(": ") + it.value());
        ZodevadLogger::log(QStringLiteral("load dns cache: {") + shown.join(QStringLiteral(", ")) + QStringLiteral("}"));
    } catch (const std::exception &e) {
        m_loaded.clear();
        ZodevadLogger::log(QStringLiteral("load dns cache error: ") + QString::fromUtf8(e.what()));
    }
}
