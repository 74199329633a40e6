import QtQuick
import QtQuick.Controls
import Tolmo

// A report period of the user's own for a table, within one fiscal year.
// The dialog only collects the two dates as typed: the table model parses,
// checks and stores them, and its refusal is shown as it is.
ModalCard {
    id: dialog

    required property TableModel table
    // The month the window works in, in place of a report's range: the VAT
    // ledgers and return, the payroll and the reports follow it.
    property bool monthMode: false

    function start() {
        monthMode = false
        fromField.text = table.rangeFromText
        toField.text = table.rangeToText
        errorLine.text = ""
        open()
        fromField.inputItem.forceActiveFocus()
    }

    function startMonth() {
        monthMode = true
        monthField.text = App.periodLabel
        errorLine.text = ""
        open()
        monthField.inputItem.forceActiveFocus()
    }

    function apply() {
        const refusal = monthMode ? App.choosePeriod(monthField.text)
                                  : table.setRange("custom", fromField.text, toField.text)
        if (refusal.length === 0)
            close()
        else
            errorLine.text = refusal
    }

    width: 420

    contentItem: Column {
        Item { width: 1; height: 22 }
        Text {
            x: 24
            width: dialog.width - 48
            text: dialog.monthMode ? "Работен месец" : "Период на справката"
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(17)
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 6 }
        Text {
            x: 24
            width: dialog.width - 48
            text: dialog.monthMode
                  ? "Дневниците и декларацията по ДДС, ведомостта и справките се показват за избрания месец; "
                    + "месеците се приключват поред. Празно поле връща първия неприключен месец."
                  : "В рамките на една финансова година; началните салда са към 01.01."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textSubtle
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(13)
        }
        Item { width: 1; height: 16 }
        FormField {
            id: monthField
            x: 24
            visible: dialog.monthMode
            width: (dialog.width - 48 - 12) / 2
            label: "Месец"
            placeholder: "мм.гггг"
            onAccepted: dialog.apply()
        }
        Row {
            x: 24
            spacing: 12
            visible: !dialog.monthMode
            FormField {
                id: fromField
                width: (dialog.width - 48 - 12) / 2
                label: "От дата"
                placeholder: "дд.мм.гггг"
                onAccepted: dialog.apply()
            }
            FormField {
                id: toField
                width: (dialog.width - 48 - 12) / 2
                label: "До дата"
                placeholder: "дд.мм.гггг"
                onAccepted: dialog.apply()
            }
        }
        Item { width: 1; height: 8; visible: errorLine.visible }
        Text {
            id: errorLine
            x: 24
            width: dialog.width - 48
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.danger
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(13)
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { width: 1; height: 20 }
        Item {
            width: dialog.width
            height: rangeButtons.height + 18
            Row {
                id: rangeButtons
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    text: "Отказ"
                    variant: "ghost"
                    onClicked: dialog.close()
                }
                ActionButton {
                    text: "Приложи"
                    variant: "primary"
                    onClicked: dialog.apply()
                }
            }
        }
    }
}
