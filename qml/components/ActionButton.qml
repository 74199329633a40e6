import QtQuick
import Tolmo

// A text button in one of four looks: "secondary" (white, bordered; the
// default), "primary" (filled), "soft" (light green, compact) or "ghost"
// (text only). Unavailable through enabledAction: half opacity, no clicks.
// It can be reached with Tab and pressed with Space or Enter, so that a
// dialog can be answered from the keyboard.
Rectangle {
    id: button

    property string text
    property string icon
    property string variant: "secondary"
    property bool small: variant === "soft"
    property bool enabledAction: true
    readonly property color fg: variant === "primary" ? "white"
                              : variant === "ghost" ? Theme.textSubtle : Theme.primary
    readonly property bool hovered: area.containsMouse && enabledAction

    signal clicked()

    implicitHeight: small ? 32 : 36
    implicitWidth: content.implicitWidth + (small ? 24 : 32)
    radius: 8
    opacity: enabledAction ? 1 : 0.5
    color: variant === "primary" ? (hovered ? Theme.primaryHover : Theme.primary)
         : variant === "soft" ? (hovered ? "#dcebe2" : Theme.actionBg)
         : variant === "ghost" ? (hovered ? "#e9eeeb" : "transparent")
         : (hovered ? Theme.actionBg : Theme.surface)
    border.width: variant === "secondary" || variant === "soft" ? 1 : 0
    border.color: Theme.actionBorder
    activeFocusOnTab: true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (button.enabledAction)
                button.clicked()
        }
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 7
        Icon {
            visible: button.icon.length > 0
            name: button.icon
            size: button.small ? 18 : 19
            color: button.fg
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            textFormat: Text.PlainText
            color: button.fg
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(button.small ? 13 : 14)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    FocusRing { visible: button.activeFocus }

    HoverArea {
        id: area
        enabled: button.enabledAction
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabledAction) clicked()
}
