import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The question before a dialog throws away what was typed in it: back to
// the input, give it up, or (where the dialog can keep it) keep it. The
// buttons stand from left to right as "Продължи въвеждането", "Откажи
// промените" and the keeping one, and Tab and Shift+Tab walk them in that
// order whichever line a narrow card puts them on. Escape goes back.
ModalCard {
    id: card

    property string text
    // Empty: nothing can be kept, and the question opens on the way back.
    property string keepText: ""

    signal keepRequested()
    signal discardRequested()

    objectName: "discardQuestion"
    width: Math.min(480, parent ? parent.width - 48 : 480)

    function ask() {
        open()
        if (keepText.length > 0)
            keepButton.forceActiveFocus()
        else
            backButton.forceActiveFocus()
    }

    // The buttons in the order they stand, left to right.
    readonly property var order: keepText.length > 0 ? [backButton, discardButton, keepButton]
                                                     : [backButton, discardButton]
    function neighbour(button, step) {
        const at = order.indexOf(button)
        return order[(at + step + order.length) % order.length]
    }

    contentItem: ColumnLayout {
        spacing: 0
        Keys.onReturnPressed: card.keepText.length > 0 ? card.keepRequested() : card.close()
        Keys.onEnterPressed: card.keepText.length > 0 ? card.keepRequested() : card.close()
        Text {
            Layout.topMargin: 22
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: "Да се откажат ли промените?"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(17)
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.topMargin: 8
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: card.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textSubtle
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(14)
        }
        // Right to left, so that the keeping button stands at the right edge
        // and a line that does not fit breaks at the left.
        Flow {
            Layout.topMargin: 20
            Layout.bottomMargin: 18
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 8
            ActionButton {
                id: keepButton
                objectName: "discardKeepDraft"
                visible: card.keepText.length > 0
                text: card.keepText
                variant: "primary"
                onClicked: card.keepRequested()
                KeyNavigation.tab: card.neighbour(keepButton, 1)
                KeyNavigation.backtab: card.neighbour(keepButton, -1)
            }
            ActionButton {
                id: discardButton
                objectName: "discardChanges"
                text: "Откажи промените"
                variant: "secondary"
                onClicked: card.discardRequested()
                KeyNavigation.tab: card.neighbour(discardButton, 1)
                KeyNavigation.backtab: card.neighbour(discardButton, -1)
            }
            ActionButton {
                id: backButton
                objectName: "discardBack"
                text: "Продължи въвеждането"
                variant: "ghost"
                onClicked: card.close()
                KeyNavigation.tab: card.neighbour(backButton, 1)
                KeyNavigation.backtab: card.neighbour(backButton, -1)
            }
        }
    }
}
