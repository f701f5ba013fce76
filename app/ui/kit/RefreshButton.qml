import QtQuick
import Tiro

// The title bar's refresh button.
IconButton {
    objectName: "refreshButton"
    iconSource: "qrc:/assets/images/refresh.svg"
    iconColor: Theme.onSurfaceVariant
}
