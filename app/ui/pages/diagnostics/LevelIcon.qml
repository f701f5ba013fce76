import QtQuick
import QtQuick.Controls
import Tiro

// A measured level: 1 red cross, 2 amber mark, 3 check in the primary colour;
// nothing for 0 (and any other value).
Rectangle {
    id: root
    property int level: 0
    readonly property bool shown: level >= 1 && level <= 3

    width: 22
    height: 22
    radius: 11
    visible: shown
    color: level === 1 ? "#E72D14" : level === 2 ? "#E8B76D" : Theme.primary
    TintedIcon {
        anchors.centerIn: parent
        width: 16
        height: 16
        source: root.level === 1 ? "qrc:/assets/images/close.svg"
              : root.level === 2 ? "qrc:/assets/images/exclamation.svg" : "qrc:/assets/images/check.svg"
        color: "white"
    }
}
