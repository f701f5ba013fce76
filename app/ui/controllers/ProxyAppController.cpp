/*
 * Keeps applications with a filter flag each and writes the identifiers of the flagged ones to a
 * file, one per line. m_changed holds the indexes whose flag differs from the list given to
 * setList(), so toggling an entry back counts as no change. leave() ties this together: if
 * something changed, it writes the file and reconnects the VPN, and then it asks the view to
 * close.
 */
#include "controllers/ProxyAppController.h"

#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "util/Logging.h"
#include "util/Paths.h"

#include <QSaveFile>
#include <QTimer>
#include <QVariantMap>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

ProxyAppController::ProxyAppController(QObject *parent)
    : QObject(parent)
{
}

ProxyAppController *ProxyAppController::find()
{
    return ServiceRegistry::instance().find<ProxyAppController>();
}

QString ProxyAppController::filePath()
{
    return Paths::applicationSupportDir() + QLatin1Char('/') + QLatin1String(kFileName);
}

QVariantList ProxyAppController::appsVariant() const
{
    QVariantList apps;
    for (const ProxyApp &app : m_list)
        apps.append(QVariantMap{{QStringLiteral("identifier"), app.identifier}, {QStringLiteral("filtered"), app.filtered}});
    return apps;
}

bool ProxyAppController::load()
{
    return false;
}

void ProxyAppController::setList(QList<ProxyApp> list)
{
    m_list = std::move(list);
    // Indexes noted for the old list mean nothing in the new one.
    m_changed.clear();
    Q_EMIT changed();
}

void ProxyAppController::_switchFilter(int index)
{
    if (index < 0 || index >= m_list.size())
        return;
    m_list[index].filtered = !m_list[index].filtered;
    // remove() tells whether the index was present: the first toggle inserts it, the second takes
    // it out again.
    if (!m_changed.remove(index))
        m_changed.insert(index);
    Q_EMIT changed();
}

void ProxyAppController::changeAllFilter()
{
    for (int i = 0; i < m_list.size(); ++i) {
        // Afterwards no app has the value m_allFlag, so _checkFilter() inverts it and the next
        // call switches everything back.
        if (m_list[i].filtered == m_allFlag)
            _switchFilter(i);
    }
    _checkFilter();
}

void ProxyAppController::_checkFilter()
{
    const auto equalsAll = [this](const ProxyApp &app) { return app.filtered == m_allFlag; };
    if (std::none_of(m_list.cbegin(), m_list.cend(), equalsAll)) {
        m_allFlag = !m_allFlag;
        m_uniformFlag = true;
    } else {
        // With flags true and false and m_allFlag true, m_allFlag stays and m_uniformFlag becomes
        // false.
        m_uniformFlag = std::all_of(m_list.cbegin(), m_list.cend(), equalsAll);
    }
    Q_EMIT changed();
}

QCoro::Task<bool> ProxyAppController::writeConfig(bool onlyIfChanged)
{
    if (onlyIfChanged && m_changed.isEmpty())
        co_return false;
    QByteArray text;
    for (const ProxyApp &app : m_list) {
        if (app.filtered)
            text += app.identifier.toUtf8() + '\n';
    }
    // QSaveFile replaces the target only on commit(), so a reader never finds a half-written list.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qCWarning(lcApp).noquote() << "application list not written:" << file.fileName() << file.errorString();
    // A short pause before the connection is rebuilt on the new list.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(std::chrono::milliseconds(100));
    // No member is used after this wait, so the controller may be destroyed during it.
    co_await pause;
    co_return true;
}

void ProxyAppController::leave()
{
    if (m_leaving)
        return;
    leaveAndClose(QPointer<ProxyAppController>(this));
}

QCoro::Task<void> ProxyAppController::leaveAndClose(QPointer<ProxyAppController> self)
{
    // This part runs directly from leave(), so self is still valid. Setting the flag before the
    // first await makes a repeated leave() return at once.
    self->m_leaving = true;
    Q_EMIT self->changed();
    const bool written = co_await self->writeConfig(true);
    if (written) {
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
            co_await vpn->reconnect();
    }
    // The controller may have gone during the awaits; the reconnect above does not depend on it.
    if (!self)
        co_return;
    self->m_leaving = false;
    Q_EMIT self->changed();
    Q_EMIT self->closeRequested();
}
