import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tiro

// The payment channels of a sheet, a picture and a radio button each; shown
// only when there is a choice.
ColumnLayout {
    id: root
    property var channels: []
    property int choice: 0
    signal chosen(int index)

    Layout.fillWidth: true
    spacing: 12
    visible: channels.length >= 2

    Repeater {
        model: root.channels.length >= 2 ? root.channels : []
        RowLayout {
            required property string modelData
            required property int index
            Layout.fillWidth: true
            Image {
                objectName: "channelPicture"
                Layout.preferredHeight: 20
                Layout.preferredWidth: 100
                source: "qrc:/assets/images/" + modelData + ".svg"
                sourceSize.height: 40
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
            }
            Item { Layout.fillWidth: true }
            RadioButton {
                objectName: "channelRadio"
                checked: index === root.choice
                onClicked: root.chosen(index)
            }
        }
    }
}
