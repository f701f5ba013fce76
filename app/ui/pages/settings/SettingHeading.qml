import QtQuick
import QtQuick.Layouts
import Tiro

// A group heading of the settings list.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 12
    leftPadding: 8
    color: Theme.primary
    font.pixelSize: Theme.titleSmall
    font.family: Theme.fontFamily
    font.bold: true
}
