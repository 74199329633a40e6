import QtQuick
import Tolmo

// A row of exclusive options in one frame, a radio group named by `label`.
// It keeps no selection: a click reports the option's value and the user
// moves `value` itself. Tab reaches it; the arrow keys pick the option
// beside the chosen one.
Rectangle {
    id: choice

    property string label
    property var options: []
    property string value
    property real fontSize: 13
    property int sidePadding: 28

    signal picked(string value)

    function step(by) {
        let at = -1
        for (let i = 0; i < options.length; ++i) {
            if (options[i].value === value)
                at = i
        }
        const next = Math.max(0, Math.min(options.length - 1, at + by))
        if (next !== at && options.length > 0)
            picked(options[next].value)
    }

    implicitWidth: row.implicitWidth + 2
    implicitHeight: 32
    radius: 8
    color: Theme.surface
    border.color: activeFocus ? Theme.primary : Theme.inputBorder
    activeFocusOnTab: visible && options.length > 0
    Accessible.role: Accessible.Grouping
    Accessible.name: label
    Accessible.description: {
        for (const option of options) {
            if (option.value === value)
                return String(option.text)
        }
        return ""
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Left || event.key === Qt.Key_Up) {
            step(-1)
            event.accepted = true
        } else if (event.key === Qt.Key_Right || event.key === Qt.Key_Down) {
            step(1)
            event.accepted = true
        }
    }

    Row {
        id: row
        x: 1
        y: 1
        height: choice.height - 2
        Repeater {
            model: choice.options
            delegate: Rectangle {
                id: option
                required property var modelData
                readonly property bool on: modelData.value === choice.value

                width: label.implicitWidth + choice.sidePadding
                height: row.height
                radius: 7
                color: on ? Theme.primary : "transparent"
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.text
                Accessible.checked: on

                Text {
                    id: label
                    anchors.centerIn: parent
                    text: option.modelData.text
                    textFormat: Text.PlainText
                    color: option.on ? "white" : Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(choice.fontSize)
                }
                HoverArea {
                    onClicked: choice.picked(option.modelData.value)
                }
            }
        }
    }

    FocusRing { visible: choice.activeFocus }
}
