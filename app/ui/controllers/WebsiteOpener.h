#pragma once

#include "models/Node.h"
#include "models/UserPlan.h"
#include "models/Website.h"

#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// A website shortcut's tap: offers to connect the VPN first, or to move to a
// node that suits the site, then asks the desktop to open the site.
class WebsiteOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The shortcut's position in the connect controller's list.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY websiteChanged)
public:
    static constexpr char kConnectTitle[] = "連線VPN？";
    static constexpr char kConnectText[] = "連線VPN以打開此網站";
    static constexpr char kConnectOk[] = "繼續";
    static constexpr char kSwitchTitle[] = "更換線路？";
    static constexpr char kSwitchText[] = "更換線路以打開此網站";
    static constexpr char kSwitchOk[] = "更換";
    static constexpr char kOpenDirectly[] = "直接打開";
    static constexpr char kConnecting[] = "正在連線...";
    static constexpr qint64 kNoChange = -1;

    // Picks one of n suitable nodes, 0 to n - 1.
    using Pick = std::function<qsizetype(qsizetype)>;

    explicit WebsiteOpener(QObject *parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index);
    const Website &website() const { return m_website; }

    // The node the site is better reached through: one the site lists, the
    // node list knows and the plan allows, chosen at random; kNoChange when
    // there is none or the current node is one of them.
    static qint64 judgeSwitchNode(const Website &site, const QMap<qint64, Node> &nodes,
                                  const std::optional<UserPlan> &plan, qint64 currentId, const Pick &pick = {});
    qint64 _judgeSwithNode() const;
    QCoro::Task<void> _jumptoUri();
    Q_INVOKABLE void jump();
    // After a connect, time for the system proxy (longer for the transparent
    // mode) to take effect; gives connected back.
    static QCoro::Task<bool> _jumpDelay(bool connected);

Q_SIGNALS:
    void websiteChanged();

private:
    int m_index = -1;
    Website m_website;
};
