/*
 * Holds the chosen node in memory, mirrors it to the settings and decides whether a plan allows a
 * node. init() loads the stored node; after that setCurrent() is the way a choice changes: memory
 * first, then the signal, then the writes. With no choice in memory, readers get the smart line.
 * The permission check stands apart from the choice: nodeRefusal() is a pure decision over a node
 * and a plan, and checkNodePermission() feeds it the user's plan and turns a refusal into a
 * dialog.
 */
#include "services/NodeService.h"

#include "rpc/Guards.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "services/UserService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

namespace {

QString key(const char *name)
{
    return QLatin1String(name);
}

bool inTypes(qint64 value, std::initializer_list<qint64> types)
{
    return std::find(types.begin(), types.end(), value) != types.end();
}

} // namespace

NodeService::NodeService(QObject *parent)
    : QObject(parent)
{
}

namespace {

// A logout forgets the chosen node.
QCoro::Task<void> forgetNodeForLogout()
{
    if (auto *nodes = ServiceRegistry::instance().find<NodeService>())
        co_await nodes->setCurrent(std::nullopt);
}

} // namespace

std::unique_ptr<NodeService> NodeService::init()
{
    // The step looks the service up when a logout runs and holds no pointer to this instance, so a
    // logout without a registered service does nothing here.
    api::setLogoutStep(api::LogoutStep::Node, forgetNodeForLogout);
    auto service = std::make_unique<NodeService>();
    service->_load();
    return service;
}

NodeService &NodeService::instance()
{
    return ServiceRegistry::instance().get<NodeService>();
}

const Node &NodeService::smartLine()
{
    // Built once on first use; callers get a reference to the same constant node.
    static const Node line = [] {
        Node node;
        node.name = QString::fromUtf8(kSmartLineName);
        return node;
    }();
    return line;
}

QVariantMap NodeService::toMap(const Node &node)
{
    return {
        {QStringLiteral("id"), node.id},
        {QStringLiteral("type"), node.type},
        {QStringLiteral("name"), node.name},
        {QStringLiteral("group"), node.group},
        {QStringLiteral("region"), node.region},
        {QStringLiteral("nodeId"), node.nodeId},
        {QStringLiteral("address"), node.address},
        {QStringLiteral("port"), node.port},
        {QStringLiteral("features"), node.features},
        {QStringLiteral("iconUri"), node.iconUri ? QVariant(*node.iconUri) : QVariant()},
        {QStringLiteral("newFlag"), node.newFlag},
        {QStringLiteral("planType"), node.planType},
    };
}

QVariantMap NodeService::currentMap() const
{
    return toMap(current());
}

// Never suspends, so memory, signal and the start of the writes are all done when the call returns
// to its caller.
QCoro::Task<void> NodeService::setCurrent(std::optional<Node> node)
{
    // Set before the signal, because listeners read the node back through current().
    m_current = node;
    Q_EMIT currentChanged();
    // What is stored can differ from what is in use. A trial user who picks node 12 connects
    // through 12 now, but the stored node is cleared, so the next start begins with the smart
    // line.
    std::optional<Node> stored = node;
    if (node && node->planType == 4)
        stored.reset();
    if (auto *users = ServiceRegistry::instance().find<UserService>()) {
        if (const auto plan = users->currentPlan(); plan && plan->type == 4)
            stored.reset();
    }
    _save(stored);
    co_return;
}

// Writes nine settings, or clears all nine when there is no node, so that no field of an earlier
// node is left behind. The features, the new flag and the plan type are not stored and have their
// defaults after a restart. A field added here must be read in _load() too.
void NodeService::_save(const std::optional<Node> &node)
{
    auto &settings = SettingService::instance();
    // Started together; nobody waits for them.
    const auto integer = [&](const char *name, qint64 Node::*field) {
        settings.setInt(key(name), node ? std::optional<qint64>((*node).*field) : std::nullopt);
    };
    const auto text = [&](const char *name, QString Node::*field) {
        settings.setString(key(name), node ? std::optional<QString>((*node).*field) : std::nullopt);
    };
    integer(SettingKeys::kNodeId, &Node::id);
    integer(SettingKeys::kNodeType, &Node::type);
    text(SettingKeys::kNodeName, &Node::name);
    text(SettingKeys::kNodeGroup, &Node::group);
    text(SettingKeys::kNodeRegion, &Node::region);
    integer(SettingKeys::kNodeNodeId, &Node::nodeId);
    text(SettingKeys::kNodeAddress, &Node::address);
    integer(SettingKeys::kNodePort, &Node::port);
    // Kept through the encrypted setter, so _load() has to read it with the matching encrypted
    // getter. A node without an icon clears the setting.
    settings.setCryptString(key(SettingKeys::kNodeIconUri), node ? node->iconUri : std::nullopt);
}

void NodeService::_load()
{
    auto &settings = SettingService::instance();
    // A missing setting reads as 0 or as empty text, which the test at the end of this method
    // relies on.
    const auto integer = [&](const char *name) { return settings.getInt(key(name)).value_or(0); };
    const auto text = [&](const char *name) { return settings.getString(key(name)).value_or(QString()); };
    Node node;
    node.id = integer(SettingKeys::kNodeId);
    node.type = integer(SettingKeys::kNodeType);
    node.name = text(SettingKeys::kNodeName);
    node.group = text(SettingKeys::kNodeGroup);
    node.region = text(SettingKeys::kNodeRegion);
    node.nodeId = integer(SettingKeys::kNodeNodeId);
    node.address = text(SettingKeys::kNodeAddress);
    node.port = integer(SettingKeys::kNodePort);
    node.iconUri = settings.getCryptString(key(SettingKeys::kNodeIconUri));
    // A partly stored node is not taken over. A stored smart line has id 0 and fails here as well,
    // but the result is the same, since current() falls back to it.
    if (node.id > 0 && !node.name.isEmpty() && !node.region.isEmpty())
        m_current = node;
}

// The first matching case wins, so the order matters: the plan is judged before the node, and even
// the smart line is refused without a valid plan. Node type 3 with plan type 1 is refused with the
// PREMIUM text; node type 2 with plan type 1 passes the type tests and is then held to the data
// limit.
std::optional<NodeRefusal> nodeRefusal(const std::optional<Node> &node, const std::optional<UserPlan> &plan)
{
    NodeRefusal refusal;
    if (!plan) {
        refusal.title = QStringLiteral("無法使用線路");
        refusal.message = QStringLiteral("請購買套餐以使用此線路");
    } else if (plan->hasExpired()) {
        refusal.title = plan->type == 4 ? QStringLiteral("試用已結束") : QStringLiteral("會員已過期");
        refusal.message = QStringLiteral("請購買套餐以繼續使用");
    } else if (!node || node->id == 0) {
        // Past this point the node exists and has a real id, so the cases below may read it
        // freely.
        return std::nullopt;
    } else if (inTypes(node->type, {1, 2}) && !inTypes(plan->type, {1, 2, 4})) {
        refusal.upgrade = true;
        refusal.title = QStringLiteral("無法使用線路");
        refusal.message = QStringLiteral("請升級PRO套餐以使用此線路");
    } else if (node->type == 3 && !inTypes(plan->type, {2, 4})) {
        refusal.upgrade = true;
        refusal.title = QStringLiteral("無法使用線路");
        refusal.message = QStringLiteral("請升級PREMIUM套餐以使用此線路");
    } else if (inTypes(node->type, {2, 3}) && plan->isDataExceed()) {
        // Only node types 2 and 3 stop when the data is used up. A type 1 node stays open, which
        // is why the message offers the ordinary lines as a way on.
        refusal.upgrade = true;
        refusal.title = QStringLiteral("高速流量已用完");
        refusal.message = QStringLiteral("請升級更高級別套餐或選擇普通線路");
    } else {
        return std::nullopt;
    }
    return refusal;
}

bool checkNodePermission(const std::optional<Node> &node)
{
    // The cached plan counts too, so a user is not refused merely because the plan list has not
    // arrived yet.
    const std::optional<NodeRefusal> refusal = nodeRefusal(node, UserService::instance().currentPlanWithCache());
    if (!refusal)
        return true;

    AlertRequest request;
    request.title = refusal->title;
    request.text = refusal->message;
    request.okLabel = refusal->upgrade ? QStringLiteral("升級套餐") : QStringLiteral("購買套餐");
    const QString route = refusal->upgrade ? QStringLiteral("/personal/plans?level=") : QStringLiteral("/plans?level=");
    // The request and the route are passed as parameters, not captured: the coroutine's frame
    // keeps its own parameters, while captures would die with the temporary lambda at the first
    // suspension. A dialog closed without an answer counts as no.
    [](AlertRequest request, QString route) -> QCoro::Task<void> {
        if ((co_await Presenter::instance().alert(std::move(request))).value_or(false))
            Presenter::instance().pushNamed(route);
    }(std::move(request), route);
    return false;
}
