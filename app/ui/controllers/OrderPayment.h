#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// What every road to the payment screen shares (buying, upgrading, paying an
// order again): the VPN goes off first, the backend codes a screen words
// itself come back as answers, and the payment screen opens with the order.
namespace OrderPayment {

inline constexpr char kCreating[] = "正在創建訂單";
inline constexpr char kNoChannel[] = "服務錯誤，請聯繫客服";
inline constexpr char kChannelRefused[] = "當前支付方式不支持，請嘗試其他支付方式";

// Asks to disconnect a running VPN; true when paying may go on (nothing was
// running, or it has been disconnected), false when the user declined.
QCoro::Task<bool> disconnectFirst();
// The answer of an order call, or {"error": "<code>"} for a backend error
// with one of the codes; other failures go on to the caller.
QCoro::Task<QJsonObject> withErrorCodes(QCoro::Task<QJsonObject> call, QList<qint64> codes);
// The message for a payment channel the backend refused (-400): with no
// other channel to choose, it is a fault of the service.
QString channelRefused(int channelCount);
// Opens the payment screen with the order's payment map under the name
// given, and the amount given when the answer holds none.
void open(const QJsonObject &answer, const QString &name, qint64 amount);

} // namespace OrderPayment
