import QtQuick
import Tiro

// The loaders' waiting indicator: a 48-pixel three-dot wave in the secondary
// colour, centred in a box 240 high.
Item {
    implicitHeight: 240
    implicitWidth: 240
    WaveDots {
        anchors.centerIn: parent
        size: 48
        color: Theme.secondary
    }
}
