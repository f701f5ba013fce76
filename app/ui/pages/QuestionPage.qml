import QtQuick
import QtQuick.Layouts
import Tiro

// The frequently asked questions as an accordion: one answer open at a
// time, the first at start.
AppLoaderPage {
    id: page
    property int openIndex: 0

    title: "常見問題"
    loader: function(force) { return ContentLoader.questions() }
    content: Component {
        ColumnLayout {
            property var value
            spacing: 0
            Repeater {
                model: value || []
                QuestionEntry {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    title: modelData.title
                    answer: modelData.answer
                    open: page.openIndex === modelData.index
                    onToggled: page.openIndex = open ? -1 : modelData.index
                }
            }
        }
    }
}
