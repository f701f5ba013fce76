import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tiro

ApplicationWindow {
    id: window
    width: 420
    height: 760
    minimumWidth: 360
    minimumHeight: 560
    visible: true

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    color: Theme.surface
    font.family: Theme.fontFamily

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent

        // The navigator drives the stack through these two.
        function pushPage(page, replaceAll) {
            if (replaceAll)
                stack.replace(null, page)
            else
                stack.push(page)
        }
        function removePage(page) {
            if (stack.currentItem === page)
                stack.pop()
            else if (page)
                page.visible = false
        }
    }

    MessageBar {
        windowWidth: window.width
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
