import QtQuick
import Tiro

// Turns a result on its way into content: the initial value's content before
// anything is requested, the waiting indicator while it runs, the content for
// the value, or the error view with a retry button. Give it `result` (an
// AsyncResult or a value), or share a LoaderState through `state`.
Item {
    id: root
    property var result
    property var initialValue
    property Component content: null
    property var retry: null
    property LoaderState state: LoaderState {}
    // SliverLoader: the waiting and error views fill this height.
    property real fillHeight: 0
    readonly property var value: state.status === LoaderState.Done ? state.value : initialValue
    readonly property bool showsContent: state.status === LoaderState.Done
                                         || (state.status === LoaderState.Initial && content !== null)

    implicitWidth: parent ? parent.width : 0
    implicitHeight: showsContent ? (body.item ? body.item.implicitHeight : 0)
                                 : Math.max(fillHeight, state.status === LoaderState.Failed ? error.implicitHeight + 48
                                                                                             : waiting.implicitHeight)

    onResultChanged: if (result !== undefined) state.await(result)
    Component.onCompleted: if (result !== undefined && state.status === LoaderState.Initial) state.await(result)

    Loader {
        id: body
        width: root.width
        active: root.showsContent
        sourceComponent: root.content
        onLoaded: {
            if ("value" in item)
                item.value = Qt.binding(function() { return root.value })
        }
    }
    WaitingIndicator {
        id: waiting
        objectName: "waitingIndicator"
        anchors.centerIn: parent
        visible: root.state.status === LoaderState.Waiting
    }
    ErrorWidget {
        id: error
        objectName: "errorWidget"
        anchors.centerIn: parent
        visible: root.state.status === LoaderState.Failed
        text: root.state.errorText
        retry: root.retry
    }
}
