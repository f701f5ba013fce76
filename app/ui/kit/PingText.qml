import QtQuick
import Tiro

// A node's latency beside its name: " 85 ms" in green, orange or red,
// " 超時" in red, nothing before the first answer. Measures while shown.
Text {
    id: root
    // The node's latency endpoint; port 0 means it has none.
    property string address
    property int port

    PingTextState {
        id: state
        address: root.address
        port: root.port
    }

    text: state.text
    color: state.color
    font.pixelSize: 12
    font.bold: true
}
