#pragma once

#include "kit/AsyncResult.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The user's plans screen: a card per plan with its data use and upgrade
// offers, and upgrading, which ends on the payment screen.
class UserPlansController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Cards of UserPlanLook, in the order of the user's plans.
    Q_PROPERTY(QVariantList plans READ plans NOTIFY plansChanged)
    Q_PROPERTY(QStringList channels READ channels NOTIFY channelsChanged)
public:
    static constexpr char kNoUpgrade[] = "套餐不存在或無法升級";

    explicit UserPlansController(QObject *parent = nullptr);

    QVariantList plans() const;
    QStringList channels() const;

    // The plans with their upgrade offers and the payment channels, side by
    // side; the value is the plans' answer.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load();

    // "支付" on the upgrade sheet; a channel index outside the list sends none.
    Q_INVOKABLE void upgrade(qint64 type, qint64 target, qint64 amount, int channelIndex);
    static QCoro::Task<void> _onUpgrade(qint64 type, qint64 target, qint64 amount, std::optional<QString> channel);

Q_SIGNALS:
    void plansChanged();
    void channelsChanged();
};
