/*
 * Decides how a website shortcut is opened. A tap first looks for a node that suits the site
 * better, then asks whether to connect or switch, and ends by opening the address, unless the user
 * backs out or the node is not permitted. Connecting runs behind a loading dialog and is followed
 * by a pause that depends on the proxy mode. A failed connect does not stop the site from being
 * opened.
 */
#include "controllers/WebsiteOpener.h"

#include "controllers/ConnectController.h"
#include "controllers/SettingsController.h"
#include "kit/AppAlertDialog.h"
#include "kit/LoadingDialog.h"
#include "kit/Navigator.h"
#include "kit/UrlOpener.h"
#include "services/NodeService.h"
#include "services/UserService.h"
#include "services/VpnService.h"
#include "util/Logging.h"

#include <QPointer>
#include <QRandomGenerator>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Opens the site when the desktop can; failures are ignored.
QCoro::Task<void> openSite(QString uri)
{
    // Tested before the pause, so an address the desktop cannot open ends at once.
    const bool openable = co_await canOpenUrl(uri);
    if (!openable)
        co_return;
    const std::chrono::milliseconds pause = 200ms;
    co_await QCoro::sleepFor(pause);
    co_await openUrl(uri);
}

// Connects (through target when given) unless a connect is under way, then
// gives the connection time to take effect.
QCoro::Task<bool> connectFirst(std::optional<Node> target)
{
    // The controller may go away while the node change is awaited, so it is tested again before
    // the second step.
    QPointer<ConnectController> controller(ConnectController::find());
    bool connected = false;
    // With no controller, or with a connect under way, nothing is started and connected stays
    // false, which also skips the delay.
    if (controller && !controller->pending()) {
        if (target) {
            QCoro::Task<bool> moving = controller->updateNode(*target);
            connected = co_await std::move(moving);
        }
        // Reached without a target, or when moving to it did not connect. A VPN that is already
        // running is left alone.
        if (!connected && controller && VpnService::instance().isStopped()) {
            QCoro::Task<bool> connecting = controller->switchVpn();
            connected = co_await std::move(connecting);
        }
    }
    QCoro::Task<bool> delay = WebsiteOpener::_jumpDelay(connected);
    const bool result = co_await std::move(delay);
    co_return result;
}

QCoro::Task<void> connectThenOpen(std::optional<Node> target, QString uri)
{
    const QString busyText = QString::fromUtf8(WebsiteOpener::kConnecting);
    try {
        QCoro::Task<std::optional<bool>> busy = LoadingDialog::show(connectFirst(std::move(target)), busyText);
        co_await std::move(busy);
    } catch (const std::exception &error) {
        // The connect has told the user what it could; the site may still open.
        qCWarning(lcApp) << "connect before opening a site failed:" << error.what();
    }
    // Closes the dialogs on top until a screen is uppermost, after a failed connect as well as a
    // good one.
    Navigator::instance().popUntil([](const Navigator::Entry &top) { return !top.dialog; });
    co_await openSite(uri);
}

// The answer has three outcomes, and callers must keep them apart: true goes ahead with the
// connection, false opens the site directly, and no value drops the tap.
QCoro::Task<std::optional<bool>> ask(const char *title, const char *text, const char *ok)
{
    AlertOptions options;
    options.title = QString::fromUtf8(title);
    options.okLabel = QString::fromUtf8(ok);
    options.cancelLabel = QString::fromUtf8(WebsiteOpener::kOpenDirectly);
    const QVariant content(QString::fromUtf8(text));
    QCoro::Task<std::optional<bool>> dialog = AppAlertDialog::show(content, std::move(options));
    const std::optional<bool> answer = co_await std::move(dialog);
    co_return answer;
}

} // namespace

WebsiteOpener::WebsiteOpener(QObject *parent)
    : QObject(parent)
{
}

void WebsiteOpener::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    const ConnectController *controller = ConnectController::find();
    // The website is copied, so it stays valid if the controller goes away. A missing controller
    // or an index outside the list, such as 3 in a list of three, gives an empty Website.
    m_website = controller && index >= 0 && index < controller->websites().size() ? controller->websites().at(index) : Website();
    Q_EMIT websiteChanged();
}

qint64 WebsiteOpener::judgeSwitchNode(const Website &site, const QMap<qint64, Node> &nodes,
                                      const std::optional<UserPlan> &plan, qint64 currentId, const Pick &pick)
{
    // Say the site lists 3, 5 and 8, node 5 is unknown and the plan allows the other two: 3 and 8
    // are suitable. With 8 as the current node nothing changes; with 2 as the current one, a pick
    // of 0 gives 3.
    QList<qint64> suitable;
    for (qint64 id : site.nodes) {
        const auto node = nodes.constFind(id);
        if (node != nodes.constEnd() && !nodeRefusal(*node, plan))
            suitable.append(id);
    }
    // This return also keeps the choice below from running on an empty list, where no index would
    // be valid.
    if (suitable.isEmpty() || suitable.contains(currentId))
        return kNoChange;
    // The random bound is exclusive, so the index stays inside the list. A pick passed in must
    // keep to the same range, as its result is not checked.
    const qsizetype chosen = pick ? pick(suitable.size()) : QRandomGenerator::global()->bounded(suitable.size());
    return suitable.at(chosen);
}

qint64 WebsiteOpener::_judgeSwithNode() const
{
    auto &nodes = NodeService::instance();
    return judgeSwitchNode(m_website, nodes.nodesMap(), UserService::instance().currentPlanWithCache(), nodes.current().id);
}

QCoro::Task<void> WebsiteOpener::_jumptoUri()
{
    // Copied before the dialogs, since the index, and the website with it, can change while the
    // user decides.
    const QString uri = m_website.uri;
    const qint64 target = _judgeSwithNode();
    if (target == kNoChange) {
        // The current node will do, or no better one is known, and the VPN is not stopped, so
        // there is nothing to ask.
        if (!VpnService::instance().isStopped()) {
            co_await openSite(uri);
            co_return;
        }
        const std::optional<bool> answer = co_await ask(kConnectTitle, kConnectText, kConnectOk);
        if (!answer)
            co_return;
        if (*answer) {
            // Checked only when the user chose to connect; opening directly needs no permitted
            // node. The switch further down has no such check, because its target already passed
            // the plan test in judgeSwitchNode().
            if (!checkNodePermission(NodeService::instance().current()))
                co_return;
            // No target is given: the connection goes through the node already selected.
            QCoro::Task<void> opening = connectThenOpen(std::nullopt, uri);
            co_await std::move(opening);
        } else {
            co_await openSite(uri);
        }
        co_return;
    }
    // The id was found in this same map just before, with no wait in between, so the lookup
    // succeeds. The copy keeps the node usable if the list changes during the dialog.
    const Node node = NodeService::instance().nodesMap().value(target);
    const std::optional<bool> answer = co_await ask(kSwitchTitle, kSwitchText, kSwitchOk);
    if (!answer)
        co_return;
    if (*answer) {
        QCoro::Task<void> opening = connectThenOpen(node, uri);
        co_await std::move(opening);
    } else {
        co_await openSite(uri);
    }
}

void WebsiteOpener::jump()
{
    _jumptoUri();
}

QCoro::Task<bool> WebsiteOpener::_jumpDelay(bool connected)
{
    if (connected) {
        const SettingsController *settings = SettingsController::find();
        // Without a settings controller the shorter pause applies. A connect that did not succeed
        // skips the wait altogether.
        const std::chrono::milliseconds pause = settings && settings->wintunMode() ? 2500ms : 500ms;
        co_await QCoro::sleepFor(pause);
    }
    co_return connected;
}
