import QtQuick

// The click-and-hover surface of every clickable element: declared last in
// the item it makes clickable, so that it lies above that item's content.
MouseArea {
    anchors.fill: parent
    hoverEnabled: true
    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
}
