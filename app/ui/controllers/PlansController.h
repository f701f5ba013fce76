#pragma once

#include "controllers/RankCoupons.h"
#include "kit/AsyncResult.h"
#include "models/Coupon.h"
#include "models/Plan.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The plans screen: the plans on sale by type, the payment channels, every
// unused coupon valued for every plan, and buying a plan, which ends on the
// payment screen.
class PlansController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the plans route")
    // Plan cards: {id, type, typeCode, title, priceLine, hasCoupon,
    // discountedLine, reducedText, features, labels}.
    Q_PROPERTY(QVariantList plans READ plansVariant NOTIFY plansChanged)
    Q_PROPERTY(QStringList channels READ channels NOTIFY channelsChanged)
    Q_PROPERTY(int channelIndex READ channelIndex WRITE setChannelIndex NOTIFY channelIndexChanged)
    Q_PROPERTY(int couponIndex READ couponIndex WRITE setCouponIndex NOTIFY couponIndexChanged)
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadingChanged)
    Q_PROPERTY(QString planType READ planType WRITE setPlanType NOTIFY planTypeChanged)
    // [[name, code], …] in the order LITE, PRO, PREMIUM.
    Q_PROPERTY(QVariantList planTypes READ planTypesVariant NOTIFY plansChanged)
public:
    static constexpr char kGone[] = "套餐或優惠券不存在";

    explicit PlansController(QObject *parent = nullptr);

    static PlansController *find();

    const QList<Plan> &plans() const { return m_plans; }
    QVariantList plansVariant() const;
    QStringList channels() const { return m_channels; }
    int channelIndex() const { return m_channelIndex; }
    void setChannelIndex(int index);
    int couponIndex() const { return m_couponIndex; }
    void setCouponIndex(int index);
    bool reloading() const { return m_reloading; }
    QString planType() const { return m_planType; }
    void setPlanType(const QString &type);
    const QList<QStringList> &planTypes() const { return m_planTypes; }
    QVariantList planTypesVariant() const;
    const QMap<qint64, RankCoupons> &rankCoupons() const { return m_rankCoupons; }

    // Loads coupons, channels and plans (the value is always false).
    QCoro::Task<bool> _load(bool force);
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<void> reloadData();

    // Opening the purchase sheet of a plan: the best coupon chosen, if any.
    Q_INVOKABLE void preBuy(qint64 planId);
    // What the purchase sheet shows for the chosen coupon: {couponText,
    // couponTone ("error", "disabled" or ""), price (s2Y), couponId}.
    Q_INVOKABLE QVariantMap sheet(qint64 planId) const;
    // Coupon cards of a plan, best first.
    Q_INVOKABLE QVariantList usableCoupons(qint64 planId) const;
    Q_INVOKABLE QVariantList unusableCoupons(qint64 planId) const;
    // "支付" on the sheet.
    Q_INVOKABLE void buy(qint64 planId, qint64 couponId);
    QCoro::Task<void> _buy(Plan plan, qint64 couponId);
    // The order's payment map, or {"error": "-400"} / {"error": "-404"}.
    static QCoro::Task<QJsonObject> _createOrder(qint64 planId, qint64 couponId, QString channel);

    // The comparison page opens by itself once, when there is something to compare.
    Q_INVOKABLE bool compareWanted() const;
    // The comparison rows the home screen loaded: [feature, LITE, PRO, PREMIUM].
    Q_INVOKABLE QVariantList compareRows() const;
    Q_INVOKABLE void markCompared();

    // What a coupon takes off a price; below 1 when it does not apply.
    static qint64 _calDiscount(qint64 price, const Coupon &coupon, const QDateTime &now);
    // The coupons valued for a price, best first; equal values expiring first.
    static RankCoupons rank(qint64 price, const QList<Coupon> &coupons, const QDateTime &now);
    // The type codes present, and which to show given the current one.
    static QList<QStringList> typesOf(const QList<Plan> &plans);
    static QString chooseType(const QList<QStringList> &types, const QString &current);

Q_SIGNALS:
    void plansChanged();
    void channelsChanged();
    void channelIndexChanged();
    void couponIndexChanged();
    void reloadingChanged();
    void planTypeChanged();

private:
    std::optional<Plan> planById(qint64 id) const;
    // The chosen usable coupon's value for the plan, 0 for none.
    qint64 chosenValue(qint64 planId) const;
    void _adjustCoupons();
    void setReloading(bool reloading);

    QList<Plan> m_plans;
    QStringList m_channels;
    int m_channelIndex = -1;
    QMap<qint64, RankCoupons> m_rankCoupons;
    int m_couponIndex = -1;
    bool m_reloading = false;
    QString m_planType;
    QList<QStringList> m_planTypes;
};
