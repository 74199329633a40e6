import QtQuick
import Tolmo

// One end of a ribbon row that is wider than the window: a narrow strip
// with an arrow that scrolls the row that way, greyed once the row's end
// is in sight. The keyboard needs none: a focused button scrolls itself
// into view.
Item {
    id: arrow

    property string icon
    property bool disabled: false

    signal clicked()

    width: 24

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: area.containsMouse && !arrow.disabled ? Theme.hoverOnLight : Theme.surface
    }

    Icon {
        anchors.centerIn: parent
        name: arrow.icon
        size: 22
        color: arrow.disabled ? Theme.disabledIcon : Theme.primary
    }

    HoverArea {
        id: area
        enabled: !arrow.disabled
        onClicked: arrow.clicked()
    }

    Accessible.role: Accessible.Button
    Accessible.name: icon === "chevron_left" ? "Превърти наляво" : "Превърти надясно"
    Accessible.onPressAction: if (!disabled) clicked()
}
