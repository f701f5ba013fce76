/*
 * Keeps the user's direct and proxy rules in one list, grouped by strategy, and mirrors that list
 * to one file per strategy. load() replaces the list from the files; modify() and deleteRules()
 * edit it, emit rulesChanged and then rewrite both files through syncToFile(). The selection holds
 * positions in the list, not rules. Selection changes use the same signal, because rulesVariant()
 * puts a selected flag into each row.
 */
#include "controllers/SmartUrlController.h"

#include "proxy/server/UserRules.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "util/Logging.h"

#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>
#include <functional>

SmartUrlController::SmartUrlController(QObject *parent)
    : QObject(parent)
{
}

SmartUrlController *SmartUrlController::find()
{
    return ServiceRegistry::instance().find<SmartUrlController>();
}

QString SmartUrlController::strategyLabel(int strategy)
{
    return QString::fromUtf8(strategy == UserRules::direct ? kDirect : kProxy);
}

QVariantList SmartUrlController::rulesVariant() const
{
    QVariantList rules;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        rules.append(QVariantMap{{QStringLiteral("strategy"), m_list[i].strategy},
                                 {QStringLiteral("url"), m_list[i].url},
                                 {QStringLiteral("label"), strategyLabel(m_list[i].strategy)},
                                 {QStringLiteral("selected"), m_selection.contains(int(i))}});
    }
    return rules;
}

QString SmartUrlController::_readCfgLine(const QString &line)
{
    return UserRules::readLine(line);
}

QString SmartUrlController::_writeCfgLine(const QString &url)
{
    return UserRules::writeLine(url);
}

bool SmartUrlController::load()
{
    // Selected positions refer to the old list, so they are dropped with it, and a reload also
    // ends selection mode.
    m_list.clear();
    m_selection.clear();
    m_selecting = false;
    // Reading direct before proxy creates the grouping that modify() relies on to find its insert
    // position.
    for (int strategy : {int(UserRules::direct), int(UserRules::proxy)}) {
        for (const QString &url : UserRules::readFile(UserRules::filePath(strategy)))
            m_list.append(SmartUrl{strategy, url});
    }
    Q_EMIT rulesChanged();
    return !m_list.isEmpty();
}

bool SmartUrlController::modify(int index, int strategy, const QString &url)
{
    // -1 passes as the request to add; on an empty list it is the one index that gets through.
    if (index < -1 || index >= m_list.size())
        return false;
    // Files are data that end up in the PAC script: only rules go in.
    if ((strategy != UserRules::direct && strategy != UserRules::proxy) || !UserRules::isRule(url))
        return false;
    const SmartUrl rule{strategy, url};
    // Saving a rule equal to the one in place also answers false, with no signal and no file
    // write.
    if (index >= 0 && m_list[index] == rule)
        return false;
    // A rule that changes strategy is taken out first and then treated like a new one, so it ends
    // up last in its new group.
    if (index == -1 || m_list[index].strategy != strategy) {
        if (index >= 0)
            m_list.removeAt(index);
        // The first rule with a higher strategy marks the end of this group. With strategies 0, 0,
        // 1 a new direct rule goes in at position 2 and a new proxy rule at the end, position 3.
        const auto after = std::find_if(m_list.begin(), m_list.end(), [strategy](const SmartUrl &r) { return r.strategy > strategy; });
        m_list.insert(after, rule);
    } else {
        m_list[index] = rule;
    }
    Q_EMIT rulesChanged();
    syncToFile();
    return true;
}

bool SmartUrlController::deleteRules(QList<int> indexes)
{
    // Removal runs from the highest position down, so the lower ones still to come do not shift.
    // {1, 3, 3} becomes 3, 1; without dropping the duplicate, the second 3 would remove the
    // neighbour that moved up.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    const qsizetype length = m_list.size();
    bool removed = false;
    for (int index : indexes) {
        if (index >= 0 && index < length) {
            m_list.removeAt(index);
            removed = true;
        }
    }
    if (removed) {
        Q_EMIT rulesChanged();
        syncToFile();
    }
    return removed;
}

void SmartUrlController::syncToFile() const
{
    // Both files are rewritten, since a changed strategy takes a rule out of one and into the
    // other. A group without rules writes an empty file.
    for (int strategy : {int(UserRules::direct), int(UserRules::proxy)}) {
        QByteArray text;
        for (const SmartUrl &rule : m_list) {
            if (rule.strategy == strategy)
                text += _writeCfgLine(rule.url).toUtf8();
        }
        // Whole or not at all: a half-written file would lose rules.
        QSaveFile file(UserRules::filePath(strategy));
        // The checks stop at the first failure, so commit() is not reached after a failed open or
        // short write, and the previous file stays. The list in memory keeps the edit.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            qCWarning(lcApp).noquote() << "rule file not written:" << file.fileName() << file.errorString();
    }
}

void SmartUrlController::startSelection(int index)
{
    m_selecting = true;
    m_selection = {index};
    Q_EMIT rulesChanged();
}

void SmartUrlController::toggleSelected(int index)
{
    // removeOne() answers false when the position was not selected, which makes this a toggle.
    // Deselecting the last rule leaves selection mode on.
    if (!m_selection.removeOne(index))
        m_selection.append(index);
    Q_EMIT rulesChanged();
}

void SmartUrlController::leaveSelection()
{
    m_selecting = false;
    m_selection.clear();
    Q_EMIT rulesChanged();
}

void SmartUrlController::deleteSelected()
{
    const QList<int> selected = m_selection;
    // The PAC reset is started only if a rule really went. leaveSelection() runs in either case,
    // and its signal redraws the rows without the old marks.
    if (!selected.isEmpty() && deleteRules(selected)) {
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
            vpn->resetSmartMode();  // not waited for
    }
    leaveSelection();
}
