#pragma once

#include "models/UserPlan.h"
#include "rpc/UserProxy.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// What the program knows of the signed-in user: account fields (kept in the
// settings so screens can show them before the backend answers), the plans
// and which is current, payment channels, upgrade options, and whether a new
// program version exists.
class UserService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(bool passwordSet READ isPasswordSet NOTIFY userChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY userChanged)
    Q_PROPERTY(QString inviterCode READ inviterCode NOTIFY userChanged)
    Q_PROPERTY(int level READ level NOTIFY userChanged)
    Q_PROPERTY(int planCount READ planCount NOTIFY plansChanged)
    Q_PROPERTY(QStringList paymentChannels READ paymentChannels NOTIFY paymentChannelsChanged)
    Q_PROPERTY(bool newVersion READ newVersion WRITE setNewVersion NOTIFY newVersionChanged)
public:
    explicit UserService(QObject *parent = nullptr);

    // Creates the service with the stored account fields loaded.
    static std::unique_ptr<UserService> init();
    static UserService &instance();

    QString username() const { return m_username; }
    QString email() const { return m_email; }
    bool isPasswordSet() const { return m_passwordSet; }
    QString inviteCode() const { return m_inviteCode; }
    QString inviterCode() const { return m_inviterCode; }
    int level() const { return m_level; }
    const QList<UserPlan> &plans() const { return m_plans; }
    int planCount() const { return int(m_plans.size()); }
    QStringList paymentChannels() const { return m_paymentChannels; }
    // Plan type -> its upgrade offers.
    const QMap<qint64, QList<UserProxy::Upgrade>> &upgradeOptions() const { return m_upgradeOptions; }
    bool newVersion() const { return m_newVersion; }
    void setNewVersion(bool value);

    // The first plan in force, or none.
    std::optional<UserPlan> currentPlan() const;
    // The current plan, else the one stored for this user.
    std::optional<UserPlan> currentPlanWithCache() const;

    // Sets the fields named in the map ("username", "email", "inviteCode",
    // "inviterCode", "passwordSet", "level"); others stay.
    QCoro::Task<void> update(QVariantMap map);
    QCoro::Task<bool> updateInfo();
    QCoro::Task<bool> updatePlans(bool withUpgrade = false);
    QCoro::Task<bool> getPaymentChannels();
    QCoro::Task<void> reset();
    // Announces coupons the user has not seen yet; "查看" opens the coupons screen.
    QCoro::Task<void> checkCoupons();

    void _load();
    // Starts the six writes and does not wait.
    void _save();

    // For tests and screens that already hold the list.
    void setPlans(QList<UserPlan> plans);

Q_SIGNALS:
    void userChanged();
    void plansChanged();
    void paymentChannelsChanged();
    void newVersionChanged();

private:
    QString m_username;
    QString m_email;
    bool m_passwordSet = false;
    QString m_inviteCode;
    QString m_inviterCode;
    int m_level = -1;
    QList<UserPlan> m_plans;
    QStringList m_paymentChannels;
    QMap<qint64, QList<UserProxy::Upgrade>> m_upgradeOptions;
    bool m_newVersion = false;
};
