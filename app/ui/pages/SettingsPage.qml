import QtQuick
import QtQuick.Layouts
import Tiro

// The proxy mode, the two local ports, the rule screens, the theme and the
// website shortcuts. Rows the desktop does not offer exist but stay hidden.
AppPage {
    id: page
    title: "應用設置"

    SettingsScreen { id: screen }
    readonly property SettingsController settings: screen.settings
    readonly property bool transparent: !!settings && settings.wintunMode

    SettingHeading { text: "代理設置" }
    SettingRow {
        objectName: "smartRow"
        title: "智能代理"
        subtitle: "又快又省心"
        switchable: true
        checked: !!page.settings && page.settings.smartMode
        enabled: !page.transparent
        onActivated: page.settings.toggleProxyMode()
    }
    SettingRow {
        objectName: "globalRow"
        title: "全局代理"
        subtitle: "代理所有流量，安全性更強，但訪問中國大陸網站可能變慢"
        switchable: true
        checked: !!page.settings && !page.settings.smartMode
        enabled: !page.transparent
        onActivated: page.settings.toggleProxyMode()
    }
    SettingRow {
        objectName: "transparentRow"
        visible: false
        title: "透明代理（實驗性）"
        subtitle: "系統所有流量都走代理"
        switchable: true
        checked: page.transparent
        onActivated: page.settings.requestWintunMode(!page.transparent)
    }
    SettingRow {
        objectName: "httpPortRow"
        title: "系統代理端口"
        value: screen.httpPortText
        valueColor: screen.httpPortLive ? Theme.primary : "grey"
        arrow: true
        onActivated: Navigator.pushNamed("/settings/http_port")
    }
    SettingRow {
        objectName: "socksPortRow"
        title: "SOCKS5端口"
        value: screen.socksPortText
        valueColor: screen.socksPortLive ? Theme.primary : "grey"
        arrow: true
        onActivated: Navigator.pushNamed("/settings/socks_port")
    }
    SettingRow {
        objectName: "smartUrlRow"
        title: "智能代理自定義規則"
        arrow: true
        onActivated: Navigator.pushNamed("/settings/smart_url")
    }
    SettingRow {
        objectName: "proxyAppRow"
        visible: false
        title: "分應用代理"
        subtitle: "單獨控制每個應用是否使用代理"
        arrow: true
        onActivated: Navigator.pushNamed("/settings/proxy_app")
    }

    SettingHeading { text: "主題設置" }
    SettingRow {
        objectName: "darkRow"
        title: "深色主題"
        subtitle: "應用使用深色主題顏色"
        switchable: true
        checked: screen.dark
        onActivated: screen._changeDarkTheme(!screen.dark)
    }

    SettingHeading { text: "顯示設置" }
    SettingRow {
        objectName: "hideRow"
        visible: false
        title: "任務欄隱藏"
        subtitle: "最小化時隱藏到系統托盤，不在任務欄顯示"
        switchable: true
        checked: SystemTray.hide
        onActivated: SystemTray.hide = !SystemTray.hide
    }
    SettingRow {
        objectName: "websiteRow"
        visible: screen.websitesOffered
        title: "網站導航"
        switchable: true
        checked: !!page.settings && page.settings.websiteNav
        onActivated: page.settings.websiteNav = !page.settings.websiteNav
    }
    SettingRow {
        objectName: "notificationRow"
        visible: false
        title: "連線狀態"
        switchable: true
        checked: screen.notificationsEnabled
        onActivated: screen._changeNotification(!screen.notificationsEnabled)
    }
}
