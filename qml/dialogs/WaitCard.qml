import QtQuick
import QtQuick.Controls
import Tolmo

// While work of the program runs beside the window (a restore, a sealed
// archive, the reading of a file to import), the window waits for it: the
// card says what it waits for over a scrim that takes every click and key,
// and offers to stop what may be stopped. It closes by itself when the
// work has ended.
ModalCard {
    id: card
    objectName: "waitCard"

    readonly property bool waiting: App.waitText !== ""
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    closePolicy: Popup.NoAutoClose

    onWaitingChanged: waiting ? open() : close()
    Component.onCompleted: if (waiting) open()

    contentItem: Column {
        padding: 24
        spacing: 16
        focus: true
        // Escape stops what may be stopped and is otherwise swallowed.
        Keys.onEscapePressed: event => {
            if (App.waitStoppable)
                App.stopWaiting()
            event.accepted = true
        }
        Row {
            spacing: 14
            BusyIndicator {
                running: card.visible
                width: 32
                height: 32
            }
            Text {
                width: card.width - 48 - 46
                anchors.verticalCenter: parent.verticalCenter
                text: App.waitText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
            }
        }
        ActionButton {
            objectName: "waitStop"
            visible: App.waitStoppable
            anchors.right: parent.right
            anchors.rightMargin: 24
            text: "Спри"
            onClicked: App.stopWaiting()
        }
    }
}
