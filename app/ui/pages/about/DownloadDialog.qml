import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The installer download's progress; only its button closes it.
Popup {
    id: dialog
    property InstallerDownload download: null

    objectName: "downloadDialog"
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }
    width: Math.min(parent ? parent.width - 48 : 320, 360)
    padding: 24
    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            objectName: "downloadTitle"
            Layout.fillWidth: true
            text: dialog.download ? dialog.download.title : ""
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            ProgressBar {
                objectName: "downloadProgress"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: dialog.download ? dialog.download.fraction : 0
            }
            Label {
                objectName: "downloadPercent"
                text: dialog.download ? dialog.download.percentText : ""
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
            }
        }
        Button {
            objectName: "downloadButton"
            Layout.alignment: Qt.AlignRight
            compact: true
            text: dialog.download ? dialog.download.buttonLabel : ""
            handler: function() {
                if (dialog.download && dialog.download.status === InstallerDownload.Running)
                    dialog.download.cancel()
                Navigator.back()
            }
        }
    }
}
