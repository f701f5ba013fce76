import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The first screen of a new user: the guide, then the instant account or log-in.
Page {
    id: page
    property string routeName
    property WelcomeController welcomeController

    background: Rectangle { color: Theme.surface }

    // Opening another route while this one is still being created would
    // stack it underneath.
    Component.onCompleted: Qt.callLater(function() { if (page.welcomeController) page.welcomeController.ready() })

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Guide {
            objectName: "guide"
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: page.welcomeController
        }
        ColumnLayout {
            id: buttons
            objectName: "welcomeButtons"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(360, page.width - 48)
            Layout.bottomMargin: 24
            spacing: 12
            readonly property bool shown: page.welcomeController !== null && page.welcomeController.buttonsShown
            opacity: shown ? 1 : 0
            enabled: shown
            Behavior on opacity { NumberAnimation { duration: 500 } }

            Button {
                objectName: "registerButton"
                filled: true
                text: "立即體驗"
                handler: function() { page.welcomeController.registerAccount() }
            }
            Button {
                objectName: "loginButton"
                text: "帳號登錄"
                handler: function() { Navigator.pushNamed("/login") }
            }
        }
    }
}
