import QtQuick
import QtQuick.Controls
import Tiro

// The page frame with its children as a list.
AppPage {
    id: page
    property alias model: list.model
    property alias delegate: list.delegate

    ListView {
        id: list
        Layout.fillWidth: true
        Layout.preferredHeight: contentHeight
        interactive: false
    }
}
