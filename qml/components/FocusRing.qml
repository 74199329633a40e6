import QtQuick
import Tolmo

// The mark of the element that has the keyboard focus, drawn just outside
// its parent's edges so that it covers nothing of the content.
Rectangle {
    anchors.fill: parent
    anchors.margins: -2
    radius: parent.radius !== undefined ? parent.radius + 2 : 4
    color: "transparent"
    border.width: 2
    border.color: onDark ? "white" : Theme.primary

    // On the green and dark strips the ring is white.
    property bool onDark: false
}
