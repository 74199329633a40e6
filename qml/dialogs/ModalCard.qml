import QtQuick
import QtQuick.Controls
import Tolmo

// The base of every dialog the window draws itself: a card centred in the
// window as it opens, over a scrim that dims and blocks the rest. It fades
// in while rising into place and vanishes at once. Escape closes it; a
// press on the scrim does not.
Popup {
    id: card

    property color cardColor: Theme.surface
    // The card rises into place as it appears.
    property real rise: 0
    // The top the card took once open. It keeps it while its content grows
    // or shrinks (a field that appears or goes), so that the next click
    // lands where the user aimed; it rises only as far as the window needs
    // to hold it. A window of another height centres it anew.
    property real placedTop: -1
    readonly property real centredTop: parent ? Math.round((parent.height - height) / 2) : 0
    readonly property real lowestTop: parent ? Math.max(parent.height - height - 24, centredTop) : 0

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: (placedTop < 0 ? centredTop : Math.min(placedTop, lowestTop)) + rise
    onAboutToShow: placedTop = -1
    onOpened: placedTop = centredTop

    Connections {
        target: card.parent
        function onHeightChanged() {
            if (card.placedTop >= 0)
                card.placedTop = card.centredTop
        }
    }
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        radius: 14
        color: card.cardColor
    }

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
            NumberAnimation { property: "rise"; from: 8; to: 0; duration: 180; easing.type: Easing.OutCubic }
        }
    }
}
