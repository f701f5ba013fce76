import QtQuick
import Tiro

// Stands for a screen that is not built yet.
AppPage {
    property string pageName
    title: routeName

    Text {
        text: pageName
        color: Theme.onSurfaceVariant
        font.pixelSize: Theme.bodyLarge
    }
}
