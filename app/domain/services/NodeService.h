#pragma once

#include "models/Node.h"
#include "models/UserPlan.h"

#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Which node the user has chosen, kept across restarts, and the nodes of the
// last node list by id.
class NodeService : public QObject {
    Q_OBJECT
    // The current node's fields by name (id, type, name, group, region, nodeId,
    // address, port, features, iconUri, newFlag, planType).
    Q_PROPERTY(QVariantMap current READ currentMap NOTIFY currentChanged)
    Q_PROPERTY(bool isSmartLine READ isSmartLine NOTIFY currentChanged)
public:
    static constexpr char kSmartLineName[] = "智能線路";

    explicit NodeService(QObject *parent = nullptr);

    // Creates the service with the stored node loaded.
    static std::unique_ptr<NodeService> init();
    static NodeService &instance();
    // The node that lets the backend pick: id 0, "智能線路".
    static const Node &smartLine();

    // The chosen node, or the smart line when none is chosen. Never none.
    Node current() const { return m_current.value_or(smartLine()); }
    bool isSmartLine() const { return current().id == 0; }
    QVariantMap currentMap() const;
    static QVariantMap toMap(const Node &node);

    // Takes effect at once; what is stored is none for a trial-plan node or a
    // trial user, so such a choice lasts until the program ends. Completes once
    // the writes have been started.
    QCoro::Task<void> setCurrent(std::optional<Node> node);

    // The nodes of the first group of the last node list.
    QMap<qint64, Node> &nodesMap() { return m_nodesMap; }

    void _save(const std::optional<Node> &node);
    void _load();

Q_SIGNALS:
    void currentChanged();

private:
    std::optional<Node> m_current;
    QMap<qint64, Node> m_nodesMap;
};

// Why the plan does not let the user connect through node (none: the smart
// line); none when it does.
struct NodeRefusal {
    QString title;
    QString message;
    // A higher plan would do (rather than any plan at all).
    bool upgrade = false;
};
std::optional<NodeRefusal> nodeRefusal(const std::optional<Node> &node, const std::optional<UserPlan> &plan);

// Whether the user's plan lets them connect through node (none: the smart
// line). When not, shows why with a way to buy or upgrade a plan, and returns
// false without waiting for the dialog.
bool checkNodePermission(const std::optional<Node> &node);
