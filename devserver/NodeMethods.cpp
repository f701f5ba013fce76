// The "nodes" module: node groups, the recommended node and connection profiles.
#include "ApiCall.h"
#include "PlanBook.h"
#include "SsrUri.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject nodeJson(ApiCall &call, const QVariantMap &row)
{
    QJsonObject node{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("type"), row.value(QStringLiteral("type")).toInt()},
        {QStringLiteral("name"), row.value(QStringLiteral("name")).toString()},
        {QStringLiteral("region"), row.value(QStringLiteral("region")).toString()},
        {QStringLiteral("nodeId"), row.value(QStringLiteral("node_id")).toLongLong()},
        {QStringLiteral("features"), row.value(QStringLiteral("features")).toString()},
        {QStringLiteral("new"), row.value(QStringLiteral("is_new")).toInt()},
        {QStringLiteral("planType"), row.value(QStringLiteral("plan_type")).toInt()},
    };
    // Nodes without a latency endpoint leave "address" and "port" out.
    if (row.value(QStringLiteral("ping")).toBool() && call.settings.pingPort > 0) {
        // Host and port come from the settings, not from the row, so the nodes that answer pings
        // all share one endpoint.
        node.insert(QStringLiteral("address"), call.settings.nodeHost);
        node.insert(QStringLiteral("port"), call.settings.pingPort);
    }
    const QString icon = row.value(QStringLiteral("icon")).toString();
    // The row holds a path relative to /static/. A node without an icon still has the key, with a
    // JSON null.
    node.insert(QStringLiteral("iconUri"), icon.isEmpty() ? QJsonValue() : QJsonValue(call.settings.publicUrl + QStringLiteral("/static/") + icon));
    return node;
}

// A node is running when its row is not marked offline and the settings hold a port under its id.
// acquire relies on the second half, because it reads that port for the profile.
bool serving(ApiCall &call, const QVariantMap &row)
{
    return !row.value(QStringLiteral("offline")).toBool()
           && call.settings.serverPorts.contains(row.value(QStringLiteral("id")).toLongLong());
}

// The query does the ranking, so the first row that passes both checks is the answer. Take a node
// of type 2 with load 10 and one of type 1 with load 5: a plan allowing both gets the type 2 node
// despite its load, and a plan allowing only type 1 gets the other. Equal loads fall back to
// position.
std::optional<QVariantMap> recommendedRow(ApiCall &call, qint64 userId)
{
    const auto plan = PlanBook::current(call.db, userId);
    if (!plan)
        return std::nullopt;
    // The least loaded running node of the best type the plan may use.
    for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM nodes ORDER BY type DESC, load, position"))) {
        if (serving(call, row) && PlanBook::mayUse(plan, row.value(QStringLiteral("type")).toInt()))
            return row;
    }
    return std::nullopt;
}

QJsonValue list(ApiCall &call)
{
    call.userId();
    QJsonArray groups;
    for (const QVariantMap &group : call.db.all(QStringLiteral("SELECT * FROM node_groups ORDER BY position"))) {
        // Running state and plan are not checked here, so nodes that acquire would refuse are
        // still listed. A group without nodes appears with an empty array.
        QJsonArray items;
        for (const QVariantMap &row : call.db.all(QStringLiteral("SELECT * FROM nodes WHERE group_id = ? ORDER BY position"),
                                                  {group.value(QStringLiteral("id"))}))
            items.append(nodeJson(call, row));
        groups.append(QJsonObject{{QStringLiteral("name"), group.value(QStringLiteral("name")).toString()},
                                  {QStringLiteral("items"), items}});
    }
    return groups;
}

QJsonValue recommended(ApiCall &call)
{
    auto row = recommendedRow(call, call.userId());
    // Finding no node is not an error here: the client gets an empty object. acquire answers the
    // same situation with -403.
    return row ? nodeJson(call, *row) : QJsonObject();
}

// Hands out the connection profile of one node, either picked by the server or named by the
// client. For a named node the checks run in the order existence, plan, running state, so a node
// that is both outside the plan and offline reports -403, not -404.
QJsonValue acquire(ApiCall &call)
{
    const qint64 userId = call.userId();
    const qint64 id = call.integer(QStringLiteral("node_id"));
    std::optional<QVariantMap> row;
    if (id == 0) {
        // The smart line: the server picks.
        row = recommendedRow(call, userId);
        if (!row)
            throw ApiError{-403, QStringLiteral("no plan allows a node")};
    } else {
        row = call.db.one(QStringLiteral("SELECT * FROM nodes WHERE id = ?"), {id});
        const qint64 inode = call.integer(QStringLiteral("inode_id"));
        // A zero inode_id skips the comparison. Any other value must equal the row's node_id
        // column, and a mismatch is reported just like an unknown id.
        if (!row || (inode != 0 && row->value(QStringLiteral("node_id")).toLongLong() != inode))
            throw ApiError{-404, QStringLiteral("node not found")};
        // Needed only for a named node, since recommendedRow has already applied the plan check to
        // its pick.
        if (!PlanBook::mayUse(PlanBook::current(call.db, userId), row->value(QStringLiteral("type")).toInt()))
            throw ApiError{-403, QStringLiteral("the plan does not include this node")};
    }
    // Must precede building the profile, as it establishes that serverPorts has an entry for this
    // node.
    if (!serving(call, *row))
        throw ApiError{-404, QStringLiteral("node not available")};

    SsrProfile profile;
    profile.host = call.settings.nodeHost;
    // Ports are keyed by the row's id, the same key serving() looks up, and not by node_id.
    profile.port = call.settings.serverPorts.value(row->value(QStringLiteral("id")).toLongLong());
    profile.method = row->value(QStringLiteral("method")).toString();
    profile.password = row->value(QStringLiteral("password")).toString();
    profile.remark = row->value(QStringLiteral("name")).toString();
    profile.duration = row->value(QStringLiteral("duration")).toLongLong();
    return QJsonObject{
        {QStringLiteral("uri"), profile.toUri()},
        {QStringLiteral("udp"), row->value(QStringLiteral("udp")).toBool()},
        {QStringLiteral("allowPing"), row->value(QStringLiteral("allow_ping")).toBool()},
    };
}

} // namespace

// The version and module are shared by all three entries, so the last one answers at
// /api/v2/nodes/acquire.
QList<ApiMethod> nodeMethods()
{
    const QString v2 = QStringLiteral("v2");
    const QString m = QStringLiteral("nodes");
    return {
        {v2, m, QStringLiteral("list"), Access::Session, list},
        {v2, m, QStringLiteral("recommended"), Access::Session, recommended},
        {v2, m, QStringLiteral("acquire"), Access::Session, acquire},
    };
}
