#pragma once

#include "controllers/QmlProxyState.h"
#include "models/Node.h"
#include "models/UserPlan.h"
#include "models/Website.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

#include "kit/LoaderState.h"

// The connect button's logic: make sure of a plan and a node the user may
// use, fetch the node's connection profile and hand it to the VPN service.
class ConnectController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // Connecting while pending, else the VPN's state.
    Q_PROPERTY(QmlProxyState::Value state READ state NOTIFY stateChanged)
    // The running or last node check; the connect screen waits on it.
    Q_PROPERTY(LoaderState *future READ future CONSTANT)
    Q_PROPERTY(QVariantList websites READ websitesVariant NOTIFY websitesChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    // The current node, for the node button and the high-speed note.
    Q_PROPERTY(QString nodeName READ nodeName NOTIFY nodeChanged)
    Q_PROPERTY(bool highSpeed READ highSpeed NOTIFY nodeChanged)
public:
    static constexpr char kNoNodeAvailable[] = "暫無可用線路，請稍後再試";
    static constexpr char kNoNodeUsable[] = "暫無線路可用，請稍後再試";
    static constexpr char kPrepareFailed[] = "連線斷開:2001";
    static constexpr char kPlanForbids[] = "無法連線，請檢查套餐權益";
    static constexpr char kNodeUnavailable[] = "線路不可用，請切換至其他線路";
    static constexpr char kNoProfile[] = "無法連線，請稍候再試";

    explicit ConnectController(QObject *parent = nullptr);
    ~ConnectController() override;

    static ConnectController *find();

    void onInit();
    void onClose();

    bool pending() const { return m_pending; }
    QmlProxyState::Value state() const;
    LoaderState *future() const { return m_future; }
    const QList<Website> &websites() const { return m_websites; }
    QVariantList websitesVariant() const;
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    QString nodeName() const;
    // Whether the current node uses the plan's high-speed data.
    bool highSpeed() const;

    // The button's action.
    QCoro::Task<bool> switchVpn();
    Q_INVOKABLE void press();
    // Chooses a node; a live connection moves to it at once.
    QCoro::Task<bool> updateNode(Node node);
    Q_INVOKABLE void updateData();
    // The website sheet opens: a fresh nodes controller, whose load fills the
    // node map that the shortcuts choose from.
    Q_INVOKABLE void renewNodesController();
    QCoro::Task<bool> syncNotificationPermission(bool enable);
    void cancelLocalNotification();

    QCoro::Task<bool> _connect();
    QCoro::Task<Node> _ensureNode();
    QCoro::Task<std::optional<UserPlan>> _ensurePlan();
    QCoro::Task<void> _updateWebsite();

Q_SIGNALS:
    void pendingChanged();
    void stateChanged();
    void websitesChanged();
    void notificationsEnabledChanged();
    void nodeChanged();

private:
    void setPending(bool pending);

    bool m_pending = false;
    LoaderState *m_future = nullptr;
    QList<Website> m_websites;
    bool m_notificationsEnabled = true;
};
