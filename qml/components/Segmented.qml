import QtQuick
import Tolmo

// A row of exclusive options in one frame. It keeps no selection: a click
// reports the option's value and the user moves `value` itself.
Rectangle {
    id: choice

    property var options: []
    property string value
    property real fontSize: 13
    property int sidePadding: 28

    signal picked(string value)

    implicitWidth: row.implicitWidth + 2
    implicitHeight: 32
    radius: 8
    color: Theme.surface
    border.color: Theme.inputBorder
    clip: true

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
}
