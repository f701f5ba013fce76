/*
 * Holds the steps shared by the ways of paying, as free functions without state. A caller awaits
 * the disconnect question first, runs its order call through the error filter, and hands a good
 * answer to the payment screen.
 */
#include "controllers/OrderPayment.h"

#include "kit/AppAlertDialog.h"
#include "kit/Navigator.h"
#include "rpc/JrpcError.h"
#include "services/VpnService.h"

#include <QVariantMap>

namespace OrderPayment {

QCoro::Task<bool> disconnectFirst()
{
    auto &vpn = VpnService::instance();
    if (vpn.isStopped())
        co_return true;
    AlertOptions options;
    options.title = QStringLiteral("斷開VPN連線?");
    options.okLabel = QStringLiteral("斷開並繼續");
    const std::optional<bool> answer =
        co_await AppAlertDialog::show(QStringLiteral("為獲得更好的購買體驗，需要斷開VPN連線"), std::move(options));
    // A dialog closed without an answer counts as a refusal.
    if (!answer.value_or(false))
        co_return false;
    co_await VpnService::instance().disconnect();
    co_return true;
}

QCoro::Task<QJsonObject> withErrorCodes(QCoro::Task<QJsonObject> call, QList<qint64> codes)
{
    try {
        co_return co_await std::move(call);
    } catch (const JrpcError &error) {
        // The code comes back as text, so -404 becomes {"error": "-404"} and callers must compare
        // strings.
        if (codes.contains(error.code()))
            co_return QJsonObject{{QStringLiteral("error"), QString::number(error.code())}};
        throw;
    }
}

QString channelRefused(int channelCount)
{
    return QString::fromUtf8(channelCount < 2 ? kNoChannel : kChannelRefused);
}

void open(const QJsonObject &answer, const QString &name, qint64 amount)
{
    QVariantMap payment = answer.toVariantMap();
    // Replaces a name already in the answer, whereas the amount below only fills a gap.
    payment.insert(QStringLiteral("name"), name);
    if (!payment.contains(QStringLiteral("amount")))
        payment.insert(QStringLiteral("amount"), amount);
    Navigator::instance().pushNamed(QStringLiteral("/pay"), payment);
}

} // namespace OrderPayment
