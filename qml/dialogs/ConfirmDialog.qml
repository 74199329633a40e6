import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The question before an action that needs the user's consent. Enter
// confirms and Escape cancels; a question that reverses or deletes
// something opens on "Отказ", so that Enter pressed on the way leaves it
// standing. A question asked while another is open
// waits for its turn rather than replacing it unseen, and the questions of
// a window that closes (a view window) are withdrawn with it.
ModalCard {
    id: dialog

    property string title
    property string text
    property string okText: "Потвърди"
    property var onConfirm: null
    // Who asked the open question (null: the main window).
    property var asker: null
    // The open question opened on "Отказ".
    property bool cancelFirst: false
    // The questions waiting while one is open, oldest first.
    property var waiting: []

    function ask(title, text, okText, callback, asker) {
        queue({ title: title, text: text, okText: okText, callback: callback,
                asker: asker === undefined ? null : asker, cancelFirst: false })
    }
    // The question whose answer reverses or deletes something.
    function askReversal(title, text, okText, callback, asker) {
        queue({ title: title, text: text, okText: okText, callback: callback,
                asker: asker === undefined ? null : asker, cancelFirst: true })
    }
    function queue(question) {
        if (visible)
            waiting = waiting.concat([question])
        else
            present(question)
    }

    function present(question) {
        body.contentY = 0
        dialog.title = question.title
        dialog.text = question.text
        dialog.okText = question.okText
        dialog.onConfirm = question.callback
        dialog.asker = question.asker
        dialog.cancelFirst = question.cancelFirst
        open()
        if (question.cancelFirst)
            cancelButton.forceActiveFocus()
        else
            content.forceActiveFocus()
    }

    // Withdraws every question that `asker` asked: the open one is closed
    // without running its callback.
    function cancelFor(asker) {
        if (!asker)
            return
        waiting = waiting.filter(q => q.asker !== asker)
        if (visible && dialog.asker === asker) {
            dialog.onConfirm = null
            close()
        }
    }

    function confirm() {
        const run = dialog.onConfirm
        close()
        if (run)
            run()
    }

    function presentNext() {
        if (visible || waiting.length === 0)
            return
        const next = waiting[0]
        waiting = waiting.slice(1)
        present(next)
    }

    width: 440
    onClosed: {
        asker = null
        Qt.callLater(presentNext)
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 0
        focus: true

        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()

        Text {
            Layout.topMargin: 22
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(17)
            font.weight: Font.DemiBold
        }
        // A long question (what a closing leaves open, say) scrolls within
        // the card, so that its buttons stay in the window.
        Flickable {
            id: body
            objectName: "confirmBody"
            Layout.topMargin: 8
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(bodyText.implicitHeight,
                                             dialog.parent ? Math.max(120, dialog.parent.height - 220)
                                                           : bodyText.implicitHeight)
            contentWidth: width
            contentHeight: bodyText.implicitHeight
            clip: contentHeight > height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: body.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            Text {
                id: bodyText
                width: body.width
                text: dialog.text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                lineHeight: 1.15
                color: Theme.textSubtle
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
            }
        }
        RowLayout {
            Layout.topMargin: 20
            Layout.bottomMargin: 18
            Layout.rightMargin: 24
            Layout.alignment: Qt.AlignRight
            spacing: 8
            ActionButton {
                id: cancelButton
                objectName: "confirmCancel"
                text: "Отказ"
                variant: dialog.cancelFirst ? "secondary" : "ghost"
                onClicked: dialog.close()
            }
            ActionButton {
                objectName: "confirmOk"
                text: dialog.okText
                variant: "primary"
                onClicked: dialog.confirm()
            }
        }
    }
}
