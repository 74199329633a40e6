import QtQuick
import Tolmo

// The mark of the element that has the keyboard focus, drawn just outside
// its parent's edges so that it covers nothing of the content. A line of
// the page's colour runs inside the ring: beside a control filled with the
// ring's own colour (a checked box) the ring still shows (WCAG 1.4.11).
Rectangle {
    id: ring

    anchors.fill: parent
    anchors.margins: -3
    radius: parent.radius !== undefined ? parent.radius + 3 : 4
    color: "transparent"
    border.width: 2
    border.color: onDark ? Theme.focusRingOnDark : Theme.focusRing

    // On the green and dark strips the ring is white.
    property bool onDark: false

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.radius - ring.border.width)
        color: "transparent"
        border.width: 1
        border.color: ring.onDark ? Theme.focusHaloOnDark : Theme.focusHalo
    }
}
