import QtQuick
import QtQuick.Controls
import Tolmo

// The base of every dialog the window draws itself: a card centred in the
// window over a scrim that dims and blocks the rest. It fades in while
// rising into place and vanishes at once. Escape closes it; a press on the
// scrim does not.
Popup {
    id: card

    property color cardColor: Theme.surface
    // The card rises into place as it appears.
    property real rise: 0

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) + rise : 0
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
