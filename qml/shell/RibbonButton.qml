import QtQuick
import Tolmo

// The large command button of the ribbon: an icon tile over a caption of up
// to two lines. It sizes itself to its caption (64 to 96 pixels, wider only
// for a long single word) and reports a click; Space and Enter press it
// when it has the keyboard focus.
Item {
    id: button

    property string icon
    property string label
    property bool active: false
    property bool primary: false
    property bool disabled: false
    readonly property bool hot: primary || active

    signal clicked()

    // The longest word by characters, the first of equally long ones.
    readonly property string longestWord: {
        let best = ""
        for (const piece of label.split(" ")) {
            if (piece.length > best.length)
                best = piece
        }
        return best
    }

    width: Math.max(64, Math.min(96, Math.ceil(whole.width) + 12), Math.ceil(word.width) + 12)
    height: column.implicitHeight + 5
    activeFocusOnTab: true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!button.disabled)
                button.clicked()
        }
    }

    TextMetrics {
        id: whole
        text: button.label
        font: caption.font
    }
    TextMetrics {
        id: word
        text: button.longestWord
        font: caption.font
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 8
        color: button.active ? Theme.selection
             : area.containsMouse && !button.disabled ? Theme.hoverOnLight : "transparent"
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        spacing: 3
        Rectangle {
            width: 34
            height: 34
            radius: 8
            anchors.horizontalCenter: parent.horizontalCenter
            color: button.disabled ? Theme.disabledTile : button.hot ? Theme.primary : Theme.iconTile
            Icon {
                anchors.centerIn: parent
                name: button.icon
                size: 20
                color: button.disabled ? Theme.disabledIcon : button.hot ? "white" : Theme.primary
            }
        }
        Text {
            id: caption
            width: button.width - 8
            // Exactly one fixed line height per line shown.
            height: lineCount * 14.4
            text: button.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            lineHeightMode: Text.FixedHeight
            lineHeight: 14.4
            color: button.disabled ? Theme.disabledText : Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.DemiBold
        }
    }

    FocusRing {
        anchors.margins: 0
        radius: 8
        visible: button.activeFocus
    }

    HoverArea {
        id: area
        enabled: !button.disabled
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: active
    Accessible.onPressAction: if (!disabled) clicked()
}
