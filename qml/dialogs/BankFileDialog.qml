import QtQuick
import QtQuick.Controls
import Tolmo

// The files exchanged with the bank: the statement to import, or where the
// SEPA file of the ordered payments is written. The path is proposed and the
// user may change it.
ModalCard {
    id: dialog

    // The window's table model, for its path and URL conversions.
    property var tableModel
    property string mode: "camt"
    // The draft bank document of an imported statement.
    signal imported(var documentId)

    function ask(what) {
        mode = what
        if (mode === "camt") {
            const folder = tableModel.localPath(App.samplesFolder())
            path.text = folder.length > 0 ? folder + "/" : ""
        } else {
            path.text = tableModel.localPath(App.suggestedSepaUrl())
        }
        open()
        path.forceActiveFocus()
    }

    function run() {
        const file = path.text.trim()
        if (file.length === 0)
            return
        close()
        if (mode === "camt") {
            const id = App.importCamt(tableModel.fileUrl(file))
            if (id > 0)
                dialog.imported(id)
        } else {
            App.exportSepa(tableModel.fileUrl(file))
        }
    }

    width: 560
    contentItem: Column {
        padding: 24
        spacing: 14
        Text {
            width: 512
            text: dialog.mode === "camt" ? "Импорт на банково извлечение" : "SEPA файл за банката"
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(17)
            font.weight: Font.DemiBold
        }
        Text {
            width: 512
            wrapMode: Text.WordWrap
            text: dialog.mode === "camt"
                  ? "Файл с извлечение: CAMT.053 (xml), MT940 (sta, mt940, 940, txt) или CSV"
                  : "Файл за запис: одобрените платежни нареждания и плащанията към бюджета"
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
            onAccepted: dialog.run()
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
                text: dialog.mode === "camt" ? "Импортирай" : "Запиши"
                variant: "primary"
                enabledAction: path.text.trim().length > 0
                onClicked: dialog.run()
            }
        }
    }
}
