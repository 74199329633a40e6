import QtQuick
import Tolmo

// The entry lines of a document in several lines: debit, credit, amount and
// note of each line. Every edit goes to the model; the line being worked in
// becomes the model's current line.
Column {
    id: root

    property var model
    property var accounts: []
    readonly property real amountWidth: 96
    readonly property real spacingX: 6
    readonly property real accountWidth: Math.max(120, Math.min(175, (width - 22 - amountWidth - 26 - 5 * spacingX) * 0.3))
    readonly property real noteWidth: Math.max(80, width - 22 - 2 * accountWidth - amountWidth - 26 - 5 * spacingX)

    function focusLine(row) {
        const line = rows.itemAt(row)
        if (line)
            line.focusFirst()
    }

    spacing: 6

    Row {
        spacing: root.spacingX
        Caps { width: 22; text: "№" }
        Caps { width: root.accountWidth; text: "ДЕБИТ" }
        Caps { width: root.accountWidth; text: "КРЕДИТ" }
        Caps { width: root.amountWidth; text: "СУМА, EUR"; horizontalAlignment: Text.AlignRight }
        Caps { width: root.noteWidth; text: "БЕЛЕЖКА" }
    }

    Repeater {
        id: rows
        model: root.model

        delegate: Row {
            id: line

            required property int index
            required property string debit
            required property string credit
            required property string amount
            required property string note
            readonly property bool isCurrent: root.model && root.model.current === index
            readonly property int n: index + 1

            function focusFirst() { debitBox.focusBox() }
            function remove() {
                const grid = root
                const target = Math.max(0, index - 1)
                grid.model.removeAt(index)
                Qt.callLater(() => grid.focusLine(target))
            }
            function makeCurrent() { root.model.current = index }

            spacing: root.spacingX
            Keys.onPressed: event => {
                if (event.key === Qt.Key_D && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    line.remove()
                }
            }

            Rectangle {
                width: 22
                height: 34
                radius: 6
                color: line.isCurrent ? Theme.selection : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: line.n
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.family: Theme.fontMono
                    font.pointSize: Theme.pt(12)
                }
                HoverArea { onClicked: line.makeCurrent() }
            }
            FormCombo {
                id: debitBox
                compact: true
                width: root.accountWidth
                label: "Дебит, ред " + line.n
                options: root.accounts
                value: line.debit
                onPicked: value => root.model.setValue(line.index, "debit", value)
                onFocused: line.makeCurrent()
            }
            FormCombo {
                compact: true
                width: root.accountWidth
                label: "Кредит, ред " + line.n
                options: root.accounts
                value: line.credit
                onPicked: value => root.model.setValue(line.index, "credit", value)
                onFocused: line.makeCurrent()
            }
            FormField {
                compact: true
                rightAligned: true
                width: root.amountWidth
                label: "Сума, ред " + line.n
                placeholder: "0,00"
                text: line.amount
                onEdited: text => root.model.setValue(line.index, "amount", text)
                onFocused: line.makeCurrent()
            }
            FormField {
                compact: true
                width: root.noteWidth
                label: "Бележка, ред " + line.n
                text: line.note
                onEdited: text => root.model.setValue(line.index, "note", text)
                onFocused: line.makeCurrent()
                onAccepted: {
                    const grid = root
                    const next = line.index + 1
                    if (line.index === grid.model.count - 1)
                        grid.model.append()
                    Qt.callLater(() => grid.focusLine(next))
                }
            }
            Rectangle {
                width: 26
                height: 34
                radius: 6
                visible: root.model && root.model.count > 1
                color: removeArea.containsMouse ? "#f6e9e9" : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: "Изтрий ред " + line.n
                Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.textSecondary }
                HoverArea { id: removeArea; onClicked: line.remove() }
            }
        }
    }

    Row {
        spacing: 12
        ActionButton {
            text: "Добави ред"
            icon: "add"
            variant: "secondary"
            onClicked: {
                const grid = root
                grid.model.append()
                Qt.callLater(() => grid.focusLine(grid.model.count - 1))
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Enter в бележката на последния ред добавя ред · Ctrl+D изтрива реда"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
        }
    }
}
