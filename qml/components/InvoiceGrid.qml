import QtQuick
import Tolmo

// The item lines of an invoice or a trade document: item, description,
// quantity, unit, price, discount and VAT rate of each line, with its value.
// Every edit goes to the model.
Column {
    id: root

    property var model
    readonly property real spacingX: 6
    readonly property real fixed: 22 + 64 + 52 + 80 + 54 + 84 + 92 + 26 + 9 * spacingX
    readonly property real itemWidth: Math.max(96, (width - fixed) * 0.48)
    readonly property real textWidth: Math.max(76, width - fixed - itemWidth)
    readonly property var rates: model ? model.rateOptions : []

    function focusLine(row) {
        const line = rows.itemAt(row)
        if (line)
            line.focusFirst()
    }

    spacing: 6

    // On a narrow window a heading wraps within its column rather than
    // running into the next one.
    component Heading: Caps { wrapMode: Text.WordWrap }

    Row {
        spacing: root.spacingX
        Caps { width: 22; text: "№" }
        Heading { width: root.itemWidth; text: "СТОКА / УСЛУГА" }
        Heading { width: root.textWidth; text: "ОПИСАНИЕ" }
        Heading { width: 64; text: "К-ВО"; horizontalAlignment: Text.AlignRight }
        Heading { width: 52; text: "МЯРКА" }
        Heading { width: 80; text: "ЕД. ЦЕНА"; horizontalAlignment: Text.AlignRight }
        Heading { width: 54; text: "ОТСТ. %"; horizontalAlignment: Text.AlignRight }
        Heading { width: 84; text: "ДДС" }
        Heading { width: 92; text: "СТОЙНОСТ"; horizontalAlignment: Text.AlignRight }
    }

    Repeater {
        id: rows
        model: root.model

        delegate: Row {
            id: line

            required property int index
            required property string item
            required property string text
            required property string quantity
            required property string unit
            required property string price
            required property string discount
            required property string rate
            required property string total
            readonly property int n: index + 1

            function focusFirst() { itemBox.focusBox() }
            function remove() {
                const grid = root
                const target = Math.max(0, index - 1)
                grid.model.removeAt(index)
                Qt.callLater(() => grid.focusLine(target))
            }

            spacing: root.spacingX
            Keys.onPressed: event => {
                if (event.key === Qt.Key_D && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    line.remove()
                }
            }

            Text {
                width: 22
                height: 34
                text: line.n
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontMono
                font.pointSize: Theme.pt(12)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            FormCombo {
                id: itemBox
                compact: true
                width: root.itemWidth
                label: "Стока или услуга, ред " + line.n
                options: root.model ? root.model.itemOptions : []
                value: line.item
                onPicked: value => root.model.setValue(line.index, "item", value)
            }
            FormField {
                compact: true
                width: root.textWidth
                label: "Описание, ред " + line.n
                text: line.text
                onEdited: text => root.model.setValue(line.index, "text", text)
            }
            FormField {
                compact: true
                rightAligned: true
                width: 64
                label: "Количество, ред " + line.n
                text: line.quantity
                onEdited: text => root.model.setValue(line.index, "quantity", text)
            }
            FormField {
                compact: true
                width: 52
                label: "Мярка, ред " + line.n
                text: line.unit
                onEdited: text => root.model.setValue(line.index, "unit", text)
            }
            FormField {
                compact: true
                rightAligned: true
                width: 80
                label: "Единична цена, ред " + line.n
                placeholder: "0,00"
                text: line.price
                onEdited: text => root.model.setValue(line.index, "price", text)
            }
            FormField {
                compact: true
                rightAligned: true
                width: 54
                label: "Отстъпка в проценти, ред " + line.n
                text: line.discount
                onEdited: text => root.model.setValue(line.index, "discount", text)
                onAccepted: {
                    const grid = root
                    const next = line.index + 1
                    if (line.index === grid.model.count - 1)
                        grid.model.append()
                    Qt.callLater(() => grid.focusLine(next))
                }
            }
            FormCombo {
                compact: true
                width: 84
                label: "Ставка на ДДС, ред " + line.n
                options: root.rates
                value: line.rate
                onPicked: value => root.model.setValue(line.index, "rate", value)
            }
            Text {
                width: 92
                height: 34
                text: line.total
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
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
            text: "Enter в отстъпката на последния ред добавя ред · Ctrl+D изтрива реда"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
        }
    }
}
