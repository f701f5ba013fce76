#pragma once

#include "proxy/ProxyState.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class HttpProxy;

// The one way screens connect, disconnect, switch the proxy mode and renew a
// connection. Owns the connection controller and mirrors its state.
class VpnService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY stateChanged)
    Q_PROPERTY(bool isStopped READ isStopped NOTIFY stateChanged)
    Q_PROPERTY(bool wintunMode READ wintunMode CONSTANT)
public:
    // Shown when a connect is refused because the transparent mode is on,
    // which this platform does not offer.
    static constexpr char kWintunUnavailable[] = "透明代理模式在此系統上不可用，無法連線";

    explicit VpnService(QObject *parent = nullptr);
    ~VpnService() override;

    static VpnService &instance();

    ProxyState state() const { return m_state; }
    bool isConnected() const { return m_state == ProxyState::connected; }
    bool isStopped() const { return m_state == ProxyState::disconnected; }
    ProxyMode mode() const { return m_mode; }
    bool wintunMode() const { return m_wintunMode; }
    // A renewal is under way (the connection may be down meanwhile).
    bool renewing() const { return m_renewing > 0; }
    // The controller; none in wintun mode and after onClose.
    HttpProxy *httpProxy() const { return m_httpProxy.get(); }

    // Whether a connection could listen on the port (see HttpProxy::portUsable).
    bool portUsable(int port) const;

    QCoro::Task<bool> prepare();
    // udp comes with a profile from the backend and is not used.
    QCoro::Task<bool> connect(QString uri, ProxyMode mode, bool udp = false);
    QCoro::Task<bool> disconnect();
    QCoro::Task<void> proxyMode(ProxyMode mode);
    QCoro::Task<bool> resetSmartMode();
    // Renews a live connection; with refresh, first asks the backend for a
    // fresh profile of the current node.
    QCoro::Task<bool> reconnect(bool refresh = false);

    void _onStateChanged(ProxyState state);
    // Releases the controller (on removal from the registry).
    void onClose();

Q_SIGNALS:
    void stateChanged();
    void modeChanged();

private:
    void wireController();
    QCoro::Task<bool> _reconnect(bool refresh);

    ProxyState m_state = ProxyState::disconnected;
    std::unique_ptr<HttpProxy> m_httpProxy;
    bool m_wintunMode = false;
    ProxyMode m_mode = ProxyMode::all;
    int m_renewing = 0;
};
