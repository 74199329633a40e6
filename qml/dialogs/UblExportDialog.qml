import QtQuick
import QtQuick.Controls
import Tolmo

// Where a posted sale's e-invoice is saved: the proposed file, which the
// user may change. The document actions write it and report the outcome.
ModalCard {
    id: dialog

    required property DocumentActions actions
    property int docId: 0

    function ask(id) {
        docId = id
        path.text = actions.localPath(actions.suggestedUblUrl(id))
        open()
        path.forceActiveFocus()
    }

    function save() {
        const file = path.text.trim()
        if (file.length === 0)
            return
        close()
        actions.exportUbl(docId, actions.fileUrl(file))
    }

    width: 560
    contentItem: Column {
        padding: 24
        spacing: 14
        Text {
            width: 512
            text: "Електронна фактура (UBL)"
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(17)
            font.weight: Font.DemiBold
        }
        Text {
            width: 512
            text: "Файл"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(13)
        }
        TextField {
            id: path
            width: 512
            font.family: Theme.fontMono
            font.pointSize: Theme.pt(13)
            selectByMouse: true
            Accessible.name: "Файл"
            onAccepted: dialog.save()
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            spacing: 8
            ActionButton {
                text: "Отказ"
                onClicked: dialog.close()
            }
            ActionButton {
                text: "Запиши"
                variant: "primary"
                onClicked: dialog.save()
            }
        }
    }
}
