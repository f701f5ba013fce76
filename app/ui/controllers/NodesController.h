#pragma once

#include "models/Node.h"
#include "models/NodeGroup.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "kit/LoaderState.h"

// The nodes screen's list: the backend's node groups, which tab to show first
// and which node is current. Loading also refills the node service's shared
// map with the first group's nodes.
class NodesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the nodes route")
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(qint64 nodeId READ nodeId CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Each group as {name, items: [node fields]}, in the backend's order.
    Q_PROPERTY(QVariantList groups READ groupsVariant NOTIFY groupsChanged)
    Q_PROPERTY(QStringList groupNames READ groupNames NOTIFY groupsChanged)
    // The tab shown first: the one named groupName, else the first.
    Q_PROPERTY(int initialIndex READ initialIndex NOTIFY groupsChanged)
    // The running or last load.
    Q_PROPERTY(LoaderState *future READ future CONSTANT)
public:
    static constexpr char kTitle[] = "線路";
    // A tile's height, which the scroll rule counts in.
    static constexpr int kTileHeight = 97;

    explicit NodesController(QObject *parent = nullptr);

    static NodesController *find();

    void onInit();

    QString groupName() const { return m_groupName; }
    void setGroupName(const QString &name);
    qint64 nodeId() const { return m_nodeId; }
    bool loading() const { return m_loading; }
    const QList<NodeGroup> &groups() const { return m_groups; }
    QVariantList groupsVariant() const;
    QStringList groupNames() const;
    int initialIndex() const;
    LoaderState *future() const { return m_future; }
    QMap<qint64, Node> &nodesMap() { return *m_nodesMap; }

    // Shows these groups (what a load ends with).
    void setGroups(QList<NodeGroup> groups);
    // Empties the groups and loads them again past the response cache.
    Q_INVOKABLE void updateNodes();
    QCoro::Task<QList<NodeGroup>> _updateNodes(bool forceRefresh);

    // Where the current node sits in the tab shown first: {position from 1,
    // the tab's node count}, or none when that tab does not list it.
    Q_INVOKABLE QVariantList currentPosition() const;
    // The offset that brings the tile at position (from 1) of count tiles to
    // about the middle of a list viewHeight high without scrolling past its
    // end; 0 when no scroll is due.
    Q_INVOKABLE static double scrollOffset(int position, int count, double viewHeight);

    // The tap on a tile (tab, position from 0): a node the plan allows becomes
    // current (a live connection moves to it, not waited for); returns whether
    // the screen closes. A refused node shows why and changes nothing.
    Q_INVOKABLE bool chooseNode(int groupIndex, int nodeIndex);

Q_SIGNALS:
    void groupNameChanged();
    void loadingChanged();
    void groupsChanged();

private:
    void start(bool forceRefresh);
    void setLoading(bool loading);

    QString m_groupName;
    QString m_currentGroup;  // the current node's group when the screen opened
    qint64 m_nodeId = 0;
    bool m_loading = false;
    QList<NodeGroup> m_groups;
    QMap<qint64, Node> *m_nodesMap = nullptr;
    LoaderState *m_future = nullptr;
};
