import QtQuick
import Tolmo

// A text button: "secondary" (white, bordered; the default), "primary"
// (filled) or "soft" (small and light green). Disabled through
// enabledAction: half opacity and no clicks.
Rectangle {
    id: button

    property string text
    property string icon
    property string variant: "secondary"
    property bool enabledAction: true
    readonly property bool soft: variant === "soft"
    readonly property bool primary: variant === "primary"
    readonly property bool hovered: mouse.containsMouse && enabledAction

    signal clicked()

    implicitHeight: soft ? 32 : 36
    implicitWidth: content.implicitWidth + 2 * (soft ? 12 : 16)
    radius: 8
    opacity: enabledAction ? 1 : 0.5
    color: primary ? (hovered ? Theme.primaryHover : Theme.primary)
                   : soft ? (hovered ? "#dcebe2" : Theme.actionBg)
                          : (hovered ? Theme.actionBg : Theme.surface)
    border.width: primary ? 0 : 1
    border.color: Theme.actionBorder

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: button.icon.length > 0
            name: button.icon
            size: 18
            color: label.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: button.text
            textFormat: Text.PlainText
            color: button.primary ? "#ffffff" : Theme.primary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(button.soft ? 13 : 14)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabledAction
        cursorShape: button.enabledAction ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabledAction) clicked()
}
