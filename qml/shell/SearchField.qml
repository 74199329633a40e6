import QtQuick
import Tolmo

// The global search box on the green strip. It only edits its text; the
// window filters with it as the user types.
Rectangle {
    id: field

    property alias text: input.text

    signal accepted(string text)
    // Down from the search: to the rows it found.
    signal toResults()

    function focusSearch() {
        input.forceActiveFocus()
        input.selectAll()
    }

    function clear() {
        input.text = ""
        input.focus = false
    }

    implicitWidth: 360
    implicitHeight: 32
    radius: 8
    color: Theme.searchFill
    border.width: input.activeFocus ? 1 : 0
    border.color: Qt.rgba(1, 1, 1, 0.45)

    Icon {
        id: magnifier
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 19
        color: "white"
    }

    TextInput {
        id: input
        objectName: "searchInput"
        anchors.left: magnifier.right
        anchors.leftMargin: 8
        anchors.right: hint.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        selectionColor: Qt.rgba(1, 1, 1, 0.3)
        selectedTextColor: "white"
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(13.5)
        clip: true
        selectByMouse: true
        Accessible.name: "Търсене"
        Keys.onReturnPressed: field.accepted(input.text)
        Keys.onEnterPressed: field.accepted(input.text)
        Keys.onEscapePressed: field.clear()
        // In reading order after save and undo, and Tab goes on along the
        // window's order (the tabs, the ribbon); Down goes to the rows that
        // the search found.
        activeFocusOnTab: true
        Keys.onDownPressed: field.toResults()

        Text {
            anchors.fill: parent
            visible: input.text.length === 0
            text: "Документ, сметка, контрагент, сума, @потребител, 11.2026…"
            textFormat: Text.PlainText
            color: Theme.searchHint
            font: input.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    Text {
        id: hint
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: App.shortcutLabel("Ctrl+K")
        textFormat: Text.PlainText
        color: "white"
        font.family: Theme.fontMono
        font.pointSize: Theme.pt(11.5)
        font.weight: Font.Medium
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.IBeamCursor
    }
}
