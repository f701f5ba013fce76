/*
 * Turns a picture address into a local file in two steps: the wrap function chooses where to fetch
 * from, then ImageCache yields the file. setAddress() resets the state and starts resolve(), which
 * publishes Loading and later Ready or Failed.
 */
#include "kit/CachedImageSource.h"

#include "kit/ImageCache.h"
#include "util/Logging.h"
#include "zodevad/Zodevad.h"

#include <QPointer>

namespace {

CachedImageSource::Wrap &wrapper()
{
    static CachedImageSource::Wrap wrap = [](QString address) { return Zodevad::instance().wrap(std::move(address)); };
    return wrap;
}

} // namespace

void CachedImageSource::setWrap(Wrap wrap)
{
    wrapper() = std::move(wrap);
}

void CachedImageSource::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    m_chosen.clear();
    m_source = QUrl();
    m_status = Waiting;
    Q_EMIT addressChanged();
    Q_EMIT changed();
    if (!address.isEmpty())
        resolve(address, ++m_generation);
}

QCoro::Task<void> CachedImageSource::resolve(QString address, int generation)
{
    QPointer<CachedImageSource> self(this);
    std::optional<QString> relay;
    try {
        relay = co_await wrapper()(address);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "no relay for a picture:" << e.what();
    }
    // Checked after each wait: the object may be gone, or a newer run may have raised the
    // generation, and then this one must not write its result.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_chosen = relay.value_or(address);
    self->m_status = Loading;
    Q_EMIT self->changed();
    QString file;
    try {
        // The original address stays the cache key, so a picture is found again even when its
        // relay address differs.
        file = co_await ImageCache::instance().localFile(address, self->m_chosen);
    } catch (const std::exception &e) {
        qCDebug(lcApp) << e.what();
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_status = file.isEmpty() ? Failed : Ready;
    self->m_source = file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file);
    Q_EMIT self->changed();
}
