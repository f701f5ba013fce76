/*
 * Loads the connect screen's banners and refreshes them on a timer. start() fetches at once and
 * sets the timer going, and each tick runs _updateBanners(). There compareBanners() swaps in a
 * differing answer, after which pagerKey goes up by one. bannersUpdated marks the end of a load,
 * failed or not, as long as the object still exists.
 */
#include "controllers/ConnectSwiperState.h"

#include "kit/Navigator.h"
#include "kit/UrlOpener.h"
#include "rpc/SystemProxy.h"
#include "util/Logging.h"

#include <QPointer>
#include <QVariantMap>

ConnectSwiperState::ConnectSwiperState(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { _updateBanners(); });
}

QVariantList ConnectSwiperState::bannersVariant() const
{
    QVariantList list;
    for (const ConnectBanner &banner : m_banners)
        list.append(QVariantMap{{QStringLiteral("id"), banner.id},
                                {QStringLiteral("imageUri"), banner.imageUri},
                                {QStringLiteral("uri"), banner.uri}});
    return list;
}

bool ConnectSwiperState::compareBanners(const QJsonArray &answer)
{
    // An empty answer never counts as the same, so it signals a change even when the list was
    // already empty. Sizes are compared first, which keeps at(i) within m_banners.
    bool same = !answer.isEmpty() && answer.size() == m_banners.size();
    for (qsizetype i = 0; same && i < answer.size(); ++i)
        same = ConnectBanner::fromJson(answer.at(i)) == m_banners.at(i);
    if (same)
        return true;
    m_banners.clear();
    for (const QJsonValue &entry : answer)
        m_banners.append(ConnectBanner::fromJson(entry));
    Q_EMIT bannersChanged();
    return false;
}

QCoro::Task<void> ConnectSwiperState::_updateBanners()
{
    QPointer<ConnectSwiperState> self(this);
    QJsonArray answer;
    try {
        answer = co_await SystemProxy::instance().ads();
    } catch (const std::exception &error) {
        qCInfo(lcApp) << "banners not loaded:" << error.what();
        // A failed load keeps the earlier banners but still reports that it has ended.
        if (self)
            Q_EMIT self->bannersUpdated();
        co_return;
    }
    if (!self)
        co_return;
    if (!compareBanners(answer))
        renewKey();
    Q_EMIT bannersUpdated();
}

void ConnectSwiperState::start()
{
    renewKey();
    _updateBanners();
    // Another start() reloads and renews the key but leaves a running interval alone.
    if (!m_timer.isActive()) {
        m_timer.start();
        Q_EMIT refreshingChanged();
    }
}

void ConnectSwiperState::openBanner(const QString &uri) const
{
    if (uri.isEmpty())
        return;
    // The address is a parameter, so its copy outlives this call while the task waits.
    [](QString uri) -> QCoro::Task<void> {
        const bool openable = co_await canOpenUrl(uri);
        if (openable)
            co_await openUrl(uri);
    }(uri);
}

void ConnectSwiperState::openPlans() const
{
    Navigator::instance().pushNamed(QStringLiteral("/personal/plans"));
}

void ConnectSwiperState::renewKey()
{
    ++m_pagerKey;
    Q_EMIT pagerKeyChanged();
}
