/*
 * Shows the plans and payment channels held by the user service and keeps no copy of either: the
 * getters read the service on every call, and its change signals are passed on as this object's
 * own. Loading refreshes the service and then signals once more. An upgrade turns the chosen index
 * into a channel, has the connection dealt with, creates the order and hands the answer to the
 * payment screen.
 */
#include "controllers/UserPlansController.h"

#include "controllers/OrderPayment.h"
#include "controllers/UserPlanLook.h"
#include "kit/LoadingDialog.h"
#include "kit/Messenger.h"
#include "rpc/OrderProxy.h"
#include "services/UserService.h"
#include "util/Logging.h"

#include <QDateTime>
#include <QPointer>

UserPlansController::UserPlansController(QObject *parent) : QObject(parent)
{
    auto &user = UserService::instance();
    connect(&user, &UserService::plansChanged, this, &UserPlansController::plansChanged);
    connect(&user, &UserService::paymentChannelsChanged, this, &UserPlansController::channelsChanged);
}

QVariantList UserPlansController::plans() const
{
    const UserService &user = UserService::instance();
    // One time is taken for the whole list, so all cards judge expiry against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantList cards;
    for (const UserPlan &plan : user.plans())
        cards.append(UserPlanLook::toMap(plan, user.upgradeOptions().value(plan.type), now));
    return cards;
}

QStringList UserPlansController::channels() const
{
    return UserService::instance().paymentChannels();
}

// The flag is unnamed and unused: a load refreshes from the service whether it is true or false.
AsyncResult UserPlansController::load(bool)
{
    return AsyncResult::of(_load());
}

QCoro::Task<bool> UserPlansController::_load()
{
    // The screen may close during the calls. The pointer then turns null and the signal is
    // skipped, while the answer is still returned.
    QPointer<UserPlansController> self(this);
    auto &user = UserService::instance();
    // Both calls run at once (a task starts when it is made).
    auto plans = user.updatePlans(/*withUpgrade=*/true);
    auto channels = user.getPaymentChannels();
    const bool value = co_await std::move(plans);
    co_await std::move(channels);
    // The upgrade offers change without a signal of their own.
    if (self)
        Q_EMIT self->plansChanged();
    co_return value;
}

void UserPlansController::upgrade(qint64 type, qint64 target, qint64 amount, int channelIndex)
{
    const QStringList list = channels();
    std::optional<QString> channel;
    // The index becomes a name now, before anything is awaited, so a later change of the list
    // cannot shift the choice. With two channels, 1 picks the second, while -1 and 2 leave it
    // unset and an empty string is sent.
    if (channelIndex >= 0 && channelIndex < list.size())
        channel = list.at(channelIndex);
    // The lambda takes its values as parameters, which the coroutine keeps; captures would vanish
    // with the temporary lambda at the first suspension. Nobody awaits this task, so failures are
    // caught and logged here.
    [](qint64 t, qint64 to, qint64 a, std::optional<QString> c) -> QCoro::Task<void> {
        try {
            co_await _onUpgrade(t, to, a, std::move(c));
        } catch (const std::exception &error) {
            qCWarning(lcApp) << "upgrading failed:" << error.what();
        }
    }(type, target, amount, std::move(channel));
}

// Static, so it holds no controller, and an upgrade under way does not depend on the screen
// staying open.
QCoro::Task<void> UserPlansController::_onUpgrade(qint64 type, qint64 target, qint64 amount, std::optional<QString> channel)
{
    const int channelCount = int(UserService::instance().paymentChannels().size());
    if (channelCount == 0) {
        Messenger::instance().show(QString::fromUtf8(OrderPayment::kNoChannel));
        co_return;
    }
    // Comes before the order is created, so a refusal here leaves no order behind.
    const bool goOn = co_await OrderPayment::disconnectFirst();
    if (!goOn)
        co_return;
    // These are the two refusals told apart below, where they are read as text from the "error"
    // field of the answer.
    QList<qint64> codes{-400, -404};
    auto call = OrderPayment::withErrorCodes(OrderProxy::instance().createUpgrade(type, target, amount, channel.value_or(QString())),
                                             std::move(codes));
    auto shown = LoadingDialog::show(std::move(call), QString::fromUtf8(OrderPayment::kCreating));
    const std::optional<QJsonObject> result = co_await std::move(shown);
    if (!result)
        co_return;
    const QString error = result->value(QStringLiteral("error")).toString();
    if (error == QLatin1String("-400")) {
        Messenger::instance().show(OrderPayment::channelRefused(channelCount));
        co_return;
    }
    if (error == QLatin1String("-404")) {
        Messenger::instance().show(QString::fromUtf8(kNoUpgrade));
        co_return;
    }
    OrderPayment::open(*result, QStringLiteral("升級套餐") + UserPlanLook::targetName(target), amount);
}
