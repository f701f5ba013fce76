import QtQuick
import QtQuick.Layouts
import Tiro

// The about screen: the two agreements, the update check (with the
// new-version mark) and the version history.
AppPage {
    id: page
    readonly property alias checker: checker

    objectName: "aboutPage"
    title: "關於產品"

    Version { id: checker }

    AppMenuItem {
        objectName: "aboutPrivacy"
        icon: "qrc:/assets/images/about_privacy.svg"
        iconColor: Theme.onSurfaceVariant
        label: "隱私協議"
        address: "tiro:///protocols/private"
    }
    AppMenuItem {
        objectName: "aboutService"
        icon: "qrc:/assets/images/about_service.svg"
        iconColor: Theme.onSurfaceVariant
        label: "用戶協議"
        address: "tiro:///protocols/service"
    }
    AppMenuItem {
        objectName: "aboutCheck"
        icon: "qrc:/assets/images/about_update.svg"
        iconColor: Theme.onSurfaceVariant
        label: "檢查更新"
        alert: checker.newVersion
        tapAction: function() { checker.check(true) }
    }
    AppMenuItem {
        objectName: "aboutVersions"
        icon: "qrc:/assets/images/about_versions.svg"
        iconColor: Theme.onSurfaceVariant
        label: "版本歷史"
        address: "tiro:///about/versions"
    }
}
