import QtQuick
import QtQuick.Controls
import Tolmo

// A caption above a one-line text input. The owner sets `text` and learns
// of the user's typing through edited(); with `compact` the caption goes and
// the control serves as a cell of an input grid.
Column {
    id: field

    property string label
    property alias text: input.text
    property string placeholder
    property bool rightAligned: false
    property bool readOnly: false
    property alias echoMode: input.echoMode
    readonly property Item inputItem: input
    property bool compact: false

    signal edited(string text)
    signal focused()
    signal accepted()

    spacing: 5

    // A caption longer than the field goes on to a second line.
    Text {
        visible: !field.compact
        width: field.width
        text: field.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(12)
        font.weight: Font.DemiBold
    }

    TextField {
        id: input

        width: field.width
        height: 34
        leftPadding: 10
        rightPadding: 10
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: field.rightAligned ? TextInput.AlignRight : TextInput.AlignLeft
        placeholderText: field.placeholder
        placeholderTextColor: Theme.placeholder
        readOnly: field.readOnly
        selectByMouse: true
        color: field.readOnly ? Theme.textSecondary : Theme.text
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(14)
        Accessible.name: field.label

        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
        onActiveFocusChanged: {
            if (!activeFocus)
                return
            field.focused()
            // Tabbing in means replacing what is there; a click places the caret.
            if (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason)
                selectAll()
        }

        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.margins: -3
                visible: input.activeFocus
                radius: 11
                color: "transparent"
                border.width: 3
                border.color: "#e2efe7"
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: field.readOnly ? Theme.surfaceAlt : Theme.surface
                border.width: 1
                border.color: input.activeFocus ? Theme.primary : Theme.inputBorder
            }
        }
    }
}
