import QtQuick
import Tiro

// The rule's strategy; stays open until the user goes back.
AppPage {
    title: "策略"

    RadioTile {
        objectName: "directTile"
        label: "直連"
        value: 0
        groupValue: SmartUrlStrategy.value
        onChanged: function(value) { SmartUrlStrategy.value = value }
    }
    RadioTile {
        objectName: "proxyTile"
        label: "代理"
        value: 1
        groupValue: SmartUrlStrategy.value
        onChanged: function(value) { SmartUrlStrategy.value = value }
    }
}
