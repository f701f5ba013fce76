#pragma once

#include "controllers/QmlProxyState.h"
#include "proxy/ProxyState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The connection and display settings several screens read: proxy mode,
// transparent mode, website shortcuts and the two local ports.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    Q_PROPERTY(QmlProxyMode::Value proxyMode READ qmlProxyMode NOTIFY proxyModeChanged)
    Q_PROPERTY(bool smartMode READ smartMode NOTIFY proxyModeChanged)
    Q_PROPERTY(bool wintunMode READ wintunMode NOTIFY wintunModeChanged)
    Q_PROPERTY(bool websiteNav READ websiteNav WRITE setWebsiteNav NOTIFY websiteNavChanged)
    Q_PROPERTY(int httpPort READ httpPort NOTIFY portsChanged)
    Q_PROPERTY(int socksPort READ socksPort NOTIFY portsChanged)
    Q_PROPERTY(QString modeLabel READ modeLabel NOTIFY modeLabelChanged)
public:
    static constexpr char kWintunTitle[] = "開啟此實驗性功能？";
    static constexpr char kWintunText[] = "開啟此功能可能會影響應用的穩定性，如遇到問題，可嘗試關閉此功能";
    static constexpr char kTransparent[] = "透明代理";
    static constexpr char kSmart[] = "智能代理";
    static constexpr char kGlobal[] = "全局代理";

    explicit SettingsController(QObject *parent = nullptr);

    static SettingsController *find();

    void onInit();

    ProxyMode proxyMode() const { return m_proxyMode; }
    QmlProxyMode::Value qmlProxyMode() const { return QmlProxyMode::of(m_proxyMode); }
    bool smartMode() const { return m_proxyMode == ProxyMode::smart; }
    bool wintunMode() const { return m_wintunMode; }
    bool websiteNav() const { return m_websiteNav; }
    int httpPort() const { return m_httpPort; }
    int socksPort() const { return m_socksPort; }
    // The connect screen's mode link.
    QString modeLabel() const;

    // Always switches to the other mode; the argument is not consulted.
    QCoro::Task<void> setProxyMode(ProxyMode mode);
    // Turning it on asks first.
    QCoro::Task<void> setWintunMode(bool on);
    void setWebsiteNav(bool on);
    // A changed port (0: automatic) is stored and a live connection is
    // rebuilt on it; false when the value was the same and nothing happened.
    QCoro::Task<bool> setHttpPort(int port);
    QCoro::Task<bool> setSocksPort(int port);

    Q_INVOKABLE void toggleProxyMode() { setProxyMode(m_proxyMode); }
    Q_INVOKABLE void requestWintunMode(bool on) { setWintunMode(on); }

Q_SIGNALS:
    void proxyModeChanged();
    void wintunModeChanged();
    void websiteNavChanged();
    void portsChanged();
    void modeLabelChanged();

private:
    QCoro::Task<bool> _setPort(int SettingsController::*field, const char *key, int port);

    ProxyMode m_proxyMode = ProxyMode::all;
    bool m_wintunMode = false;
    bool m_websiteNav = true;
    int m_httpPort = 0;
    int m_socksPort = 0;
};
