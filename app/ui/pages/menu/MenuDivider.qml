import QtQuick
import Tiro

Rectangle {
    implicitWidth: 172
    implicitHeight: 1
    color: Theme.onPrimary
}
