/*
 * Loads the node groups and answers the nodes screen's questions about them. onInit() takes a
 * snapshot of the current node and starts the first load; a load refills the service's shared node
 * map, then replaces the groups and signals the change. Tab, position and tap lookups all read the
 * group list held here, so they give empty or refusing answers while it is empty.
 */
#include "controllers/NodesController.h"

#include "controllers/ConnectController.h"
#include "controllers/NodeLook.h"
#include "rpc/NodeProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"

#include <QPointer>

#include <algorithm>

namespace {

// Gives the loader the number of groups as its value; the groups themselves reach the screen
// through setGroups(). A failed load is rethrown by the co_await and so reaches the loader too.
QCoro::Task<QVariant> countOf(QCoro::Task<QList<NodeGroup>> task)
{
    const QList<NodeGroup> groups = co_await std::move(task);
    co_return QVariant(int(groups.size()));
}

} // namespace

NodesController::NodesController(QObject *parent)
    : QObject(parent)
    , m_future(new LoaderState(this))
{
}

NodesController *NodesController::find()
{
    return ServiceRegistry::instance().find<NodesController>();
}

void NodesController::onInit()
{
    auto &nodes = NodeService::instance();
    const Node current = nodes.current();
    m_groupName = current.group;
    // Kept apart from the group name, which setGroupName() can change later, so currentPosition()
    // can still tell the current node's own tab.
    m_currentGroup = current.group;
    m_nodeId = current.id;
    // nodesMap() dereferences this pointer, so onInit() must run before it is called.
    m_nodesMap = &nodes.nodesMap();
    start(false);
}

void NodesController::setGroupName(const QString &name)
{
    if (name == m_groupName)
        return;
    m_groupName = name;
    Q_EMIT groupNameChanged();
}

QVariantList NodesController::groupsVariant() const
{
    QVariantList list;
    for (const NodeGroup &group : m_groups) {
        QVariantList items;
        for (const Node &node : group.items)
            items.append(NodeLook::toMap(node));
        list.append(QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("items"), items}});
    }
    return list;
}

QStringList NodesController::groupNames() const
{
    QStringList names;
    for (const NodeGroup &group : m_groups)
        names.append(group.name);
    return names;
}

int NodesController::initialIndex() const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].name == m_groupName)
            return i;
    }
    // An unknown name and an empty list both give 0, so callers must still check the index against
    // the list's size.
    return 0;
}

void NodesController::setGroups(QList<NodeGroup> groups)
{
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
}

void NodesController::updateNodes()
{
    // Emptied before the load, so the old groups are gone at once and stay gone if the load fails.
    m_groups.clear();
    Q_EMIT groupsChanged();
    start(true);
}

void NodesController::start(bool forceRefresh)
{
    m_future->start(countOf(_updateNodes(forceRefresh)));
}

void NodesController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

QCoro::Task<QList<NodeGroup>> NodesController::_updateNodes(bool forceRefresh)
{
    QPointer<NodesController> self(this);
    // The map's address is taken before the wait, so it can be refilled afterwards without
    // touching this object, which may be gone by then.
    QMap<qint64, Node> *map = m_nodesMap ? m_nodesMap : &NodeService::instance().nodesMap();
    setLoading(true);
    QList<NodeGroup> groups;
    try {
        groups = co_await NodeProxy::instance().list(forceRefresh);
    } catch (...) {
        if (self)
            setLoading(false);
        throw;
    }
    // Only the first group feeds the shared map: the website shortcuts look
    // their nodes up there.
    if (!groups.isEmpty()) {
        // Reached only after a successful load with at least one group; a failure or an empty
        // answer leaves the old entries in place.
        map->clear();
        for (const Node &node : groups.first().items)
            map->insert(node.id, node);
    }
    // The screen may have closed during the wait. Members must not be touched then, but the caller
    // still gets the groups.
    if (!self)
        co_return groups;
    setGroups(groups);
    setLoading(false);
    co_return groups;
}

QVariantList NodesController::currentPosition() const
{
    const int index = initialIndex();
    if (index >= m_groups.size())
        return {};
    const NodeGroup &group = m_groups[index];
    // Only the tab of the current node's own group scrolls to it.
    if (group.name != m_currentGroup)
        return {};
    for (int i = 0; i < group.items.size(); ++i) {
        if (group.items[i].id == m_nodeId)
            return {i + 1, int(group.items.size())};
    }
    return {};
}

double NodesController::scrollOffset(int position, int count, double viewHeight)
{
    // Half the number of whole tiles that fit.
    const int half = int(viewHeight / kTileHeight) / 2;
    if (position <= half || count <= 2 * half)
        return 0;
    // Past the end the list would run out: pull back by the missing tiles.
    const int shortfall = std::max(0, (half - (count - position)) * kTileHeight);
    const int offset = (position - half) * kTileHeight - 56 - shortfall;
    return std::max(0, offset);
}

bool NodesController::chooseNode(int groupIndex, int nodeIndex)
{
    if (groupIndex < 0 || groupIndex >= m_groups.size())
        return false;
    const QList<Node> &items = m_groups[groupIndex].items;
    if (nodeIndex < 0 || nodeIndex >= items.size())
        return false;
    // A copy, so the node stays valid even if the groups are replaced while it is being made
    // current.
    const Node node = items[nodeIndex];
    if (!checkNodePermission(node))
        return false;
    // Stores the node and moves a live connection; the screen closes at once.
    if (auto *connect = ConnectController::find())
        connect->updateNode(node);
    else
        NodeService::instance().setCurrent(node);
    return true;
}
