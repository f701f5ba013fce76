/*
 * Follows one order on the payment screen until it is paid. start() takes the order's data, opens
 * the payment link for H5 payments and begins polling; timer ticks, the user's button and a return
 * from the background all end in the same order check. The first check that sees the order paid
 * sets a done flag, which stops polling for good and keeps success from being reported twice.
 * Background tasks hold a guarded pointer, since the screen may close while they wait.
 */
#include "controllers/PayController.h"

#include "kit/AppAlertDialog.h"
#include "kit/Navigator.h"
#include "kit/UrlOpener.h"
#include "rpc/JrpcError.h"
#include "rpc/OrderProxy.h"
#include "services/UserService.h"
#include "util/Formatting.h"
#include "util/Links.h"
#include "util/Logging.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

constexpr char kHome[] = "/home";

// Pops until the top entry is not a dialog, leaving the screen beneath in place.
void closeDialogs()
{
    Navigator::instance().popUntil([](const Navigator::Entry &top) { return !top.dialog; });
}

void popToHome()
{
    Navigator::instance().popUntil([](const Navigator::Entry &top) { return top.name == QLatin1String(kHome); });
}

} // namespace

PayController::PayController(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kPollIntervalMs);
    // Ticks check silently; only the user's own check shows the pending dialog.
    connect(&m_timer, &QTimer::timeout, this, [this] { runCheck(false); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this, &PayController::didChangeAppLifecycleState);
}

PayController::~PayController()
{
    disconnect(m_lifecycle);
}

// Reads the map built by OrderPayment::open(). The members must be set before the launch and the
// first tick, which use the link and the trade number.
void PayController::start(const QVariantMap &arguments)
{
    m_name = arguments.value(QStringLiteral("name")).toString();
    m_amount = arguments.value(QStringLiteral("amount")).toLongLong();
    m_channel = arguments.value(QStringLiteral("paymentChannel")).toString();
    m_type = arguments.value(QStringLiteral("paymentType")).toString();
    m_outTradeNo = arguments.value(QStringLiteral("outTradeNo")).toString();
    m_data = arguments.value(QStringLiteral("data")).toString();
    m_qrData = arguments.value(QStringLiteral("qrData")).toString();
    Q_EMIT argumentsChanged();
    if (isH5())
        launch();
    _startTimer();
}

QString PayController::amountText() const
{
    return toCurrency(m_amount);
}

QString PayController::caption() const
{
    if (isH5())
        return QStringLiteral("請在瀏覽器或APP中完成支付");
    if (m_channel == QLatin1String("unionpay"))
        return QStringLiteral("請使用手機PAY、雲閃付或銀行APP掃碼支付");
    if (m_channel == QLatin1String("alipay"))
        return QStringLiteral("請使用支付寶掃碼支付");
    if (m_channel == QLatin1String("wechatpay"))
        return QStringLiteral("請使用微信掃碼支付");
    return QStringLiteral("請掃碼支付");
}

QString PayController::appButtonText() const
{
    if (!isH5())
        return QString();
    QString app = QStringLiteral("APP");
    if (m_channel == QLatin1String("wechatpay"))
        app = QStringLiteral("微信APP");
    else if (m_channel == QLatin1String("alipay"))
        app = QStringLiteral("支付寶APP");
    else if (m_channel == QLatin1String("unionpay"))
        app = QStringLiteral("雲閃付APP");
    return QStringLiteral("使用") + app + QStringLiteral("付款");
}

void PayController::launch()
{
    // Whatever the backend sends, only a web address leaves the application.
    if (!isHttpUrl(m_data)) {
        qCWarning(lcApp) << "payment link is not a web address; not opened";
        return;
    }
    openUrl(m_data);
}

void PayController::_startTimer()
{
    // A resume can come after the payment was seen; polling must not start again then.
    if (m_done)
        return;
    m_timer.start();
    Q_EMIT pollingChanged();
}

void PayController::stopTimer()
{
    // The signal is sent only when a running timer really stops, so repeated calls are harmless.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    Q_EMIT pollingChanged();
}

void PayController::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    // The inactive state is ignored, so a mere loss of focus keeps polling. Only a real stay in
    // the background sets the flag that the return below needs.
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        m_inBackground = true;
        stopTimer();
    } else if (state == Qt::ApplicationActive && m_inBackground) {
        m_inBackground = false;
        // Checks at once on return, as the user may just have paid in another app, instead of
        // waiting a full interval.
        [](QPointer<PayController> self) -> QCoro::Task<void> {
            bool paid = false;
            try {
                if (self)
                    paid = co_await self->_checkOrder(false);
            } catch (const std::exception &error) {
                qCWarning(lcApp) << "order check failed:" << error.what();
            }
            // The application may have gone to the background again during the check, in which
            // case polling stays off until the next return.
            if (self && !paid && !self->m_inBackground)
                self->_startTimer();
        }(this);
    }
}

void PayController::checkOrder()
{
    runCheck(true);
}

void PayController::runCheck(bool showPending)
{
    // The guarded pointer is a parameter, not a capture, because the coroutine outlives this
    // lambda. Errors end here in the log, so one failed tick does not stop the polling.
    [](QPointer<PayController> self, bool pending) -> QCoro::Task<void> {
        try {
            if (self)
                co_await self->_checkOrder(pending);
        } catch (const std::exception &error) {
            qCWarning(lcApp) << "order check failed:" << error.what();
        }
    }(this, showPending);
}

QCoro::Task<bool> PayController::_checkOrder(bool showPending)
{
    QPointer<PayController> self(this);
    qint64 state = -2;
    try {
        state = co_await OrderProxy::instance().query(m_outTradeNo, showPending);
    } catch (const JrpcError &) {
        // A backend error counts as not paid yet: the next tick asks again, and a press still gets
        // the pending dialog.
        state = -2;
    }
    if (!self)
        co_return state == 2;
    if (state == 2) {
        // A tick and a press may both see it: the first one reports.
        if (m_done)
            co_return true;
        // Set before the wait below, or a second check finishing meanwhile would report the
        // payment again.
        m_done = true;
        stopTimer();
        try {
            // Refreshes the plans before success is announced. A backend error here is swallowed,
            // since the payment itself went through and must still be reported.
            co_await UserService::instance().updatePlans();
        } catch (const JrpcError &) {
        }
        // The controller may have been destroyed during the refresh, so the pointer is tested a
        // second time.
        if (self) {
            Q_EMIT self->paid();
            self->_showCompleted();
        }
        co_return true;
    }
    if (showPending)
        _showPending();
    co_return false;
}

void PayController::_showCompleted()
{
    // A pending dialog from an earlier press may still be open and would otherwise lie under the
    // success message.
    closeDialogs();
    AlertOptions options;
    options.title = QStringLiteral("支付成功");
    options.cancelLabel = QStringLiteral("查看套餐");
    options.onCancel = [] {
        // Going home first removes the payment screen from the stack, so going back from the plans
        // does not return to a paid order.
        popToHome();
        Navigator::instance().pushNamed(QStringLiteral("/personal/plans"));
    };
    options.onOk = [] { popToHome(); };
    // The user has to pick one of the two buttons, and both lead away from the payment screen.
    options.dismissible = false;
    AppAlertDialog::show(QStringLiteral("為防止您的帳號丟失，請妥善保管好您的付款憑證"), std::move(options));
}

void PayController::_showPending()
{
    closeDialogs();
    AlertOptions options;
    options.title = QStringLiteral("訂單支付遇到問題？");
    options.cancelLabel = QStringLiteral("查看訂單");
    options.onCancel = [] {
        // Only dialogs are closed here: the payment screen stays beneath the order list, because
        // the order may still be paid.
        closeDialogs();
        Navigator::instance().pushNamed(QStringLiteral("/personal/orders"));
    };
    AppAlertDialog::show(QStringLiteral("請確認是否支付成功或者稍後在訂單紀錄裏查看訂單狀態"), std::move(options));
}

void PayController::requestLeave()
{
    [](QPointer<PayController> self) -> QCoro::Task<void> {
        AlertOptions options;
        options.title = QStringLiteral("退出支付嗎？");
        const std::optional<bool> answer =
            co_await AppAlertDialog::show(QStringLiteral("若已完成支付，退出此界面並不影響支付結果"), std::move(options));
        // Closing the dialog without an answer means staying. The controller only signals; whoever
        // handles leave() closes the screen.
        if (answer.value_or(false) && self)
            Q_EMIT self->leave();
    }(this);
}
