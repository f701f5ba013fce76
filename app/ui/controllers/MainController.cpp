/*
 * Decides what a request to close the application does. onInit() registers tryClose() with the
 * platform service and onClose() withdraws it. In between, a request first ends a running network
 * test, then quits at once if no VPN is up, or else asks the user. The host learns the decision
 * through terminate() or noterminate().
 */
#include "controllers/MainController.h"

#include "controllers/NetworkTestController.h"
#include "kit/AppAlertDialog.h"
#include "kit/Navigator.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"

#include <QPointer>

MainController::MainController(QObject *parent)
    : QObject(parent)
{
}

void MainController::onInit()
{
    PlatformChannelService::instance().setCloseHandler([this] { return tryClose(); });
}

// The handler captures this, so it must be withdrawn before the controller goes.
void MainController::onClose()
{
    if (auto *platform = ServiceRegistry::instance().find<PlatformChannelService>())
        platform->clearCloseHandler();
}

QCoro::Task<void> MainController::tryClose()
{
    // A running network test holds a connection of its own: end it first.
    if (auto *test = NetworkTestController::find(); test && test->testing()) {
        QPointer<MainController> self(this);
        co_await test->cancelTest();
        if (!self)
            co_return;
    }
    auto &platform = PlatformChannelService::instance();
    auto *vpn = ServiceRegistry::instance().find<VpnService>();
    if (!vpn || vpn->isStopped()) {
        co_await platform.terminate();
        co_return;
    }

    Navigator::instance().showWindow();
    const QString title = QString::fromUtf8(kQuitTitle);
    // A repeated request only brings the window forward; the call that opened the dialog gives the
    // host its answer.
    if (AppAlertDialog::isDialogOpen(title))
        co_return;
    AlertOptions options;
    options.title = title;
    options.okLabel = QString::fromUtf8(kQuitConfirm);
    options.cancelLabel = QString::fromUtf8(AppAlertDialog::kCancel);
    const std::optional<bool> answer = co_await AppAlertDialog::show(QString::fromUtf8(kQuitText), options);
    if (answer == true) {
        // Looked up again, because the service may have gone while the dialog was open.
        if (auto *current = ServiceRegistry::instance().find<VpnService>())
            co_await current->disconnect();
        co_await platform.terminate();
    } else {
        // Cancelled or dismissed: the host forgets the pending quit.
        co_await platform.noterminate();
    }
}
