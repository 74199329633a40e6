import QtQuick
import QtQuick.Controls
import Tolmo

// The automatic entry beside the document's fields: the entries posting
// would write (a trade document's value and VAT), the total, the hints and,
// at the bottom, why the last save was refused. Long lists scroll inside
// the panel.
Rectangle {
    id: panel

    property var form
    readonly property var tradeRows: form && form.isTrade
        ? [{ label: "Без ДДС", value: form.tradeBase }, { label: "ДДС", value: form.tradeVat }] : []

    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    radius: 10
    color: Theme.surfaceAlt
    border.color: Theme.borderSoft

    Flickable {
        id: scroller
        x: 14
        y: 14
        width: panel.width - 28
        height: errorRow.visible ? errorRow.y - 8 - y : panel.height - 28
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: column
            width: scroller.width
            spacing: 8

            Caps {
                width: parent.width
                // A narrow panel wraps its heading rather than cut a word.
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
                text: panel.form.isTrade ? "СТОЙНОСТ" : (panel.form.multi ? "СТАТИИ НА ДОКУМЕНТА" : "АВТОМАТИЧНА КОНТИРОВКА")
            }
            Repeater {
                model: panel.tradeRows
                delegate: Item {
                    required property var modelData
                    width: column.width
                    height: tradeLabel.implicitHeight
                    Text {
                        id: tradeLabel
                        text: parent.modelData.label
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(13)
                    }
                    Text {
                        anchors.right: parent.right
                        text: parent.modelData.value
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(13)
                    }
                }
            }
            Repeater {
                model: panel.form.lines
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    width: column.width
                    height: cardColumn.implicitHeight + 16
                    radius: 8
                    color: Theme.surface
                    border.color: Theme.borderSoft
                    Column {
                        id: cardColumn
                        x: 10
                        y: 8
                        width: card.width - 20
                        spacing: 1
                        Item {
                            width: parent.width
                            height: noteText.implicitHeight
                            Text {
                                id: noteText
                                width: parent.width - amountText.implicitWidth - 8
                                text: card.modelData.note
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textSecondary
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(13)
                            }
                            Text {
                                id: amountText
                                anchors.right: parent.right
                                text: card.modelData.amount
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(13)
                                font.bold: true
                            }
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.StyledText
                            color: Theme.text
                            font.family: Theme.fontUi
                            font.pointSize: Theme.pt(13)
                            text: "Дт <font face=\"JetBrains Mono\" color=\"#1d5c45\"><b>" + panel.escaped(card.modelData.debit)
                                  + "</b></font> " + panel.escaped(card.modelData.debitName)
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.StyledText
                            color: Theme.text
                            font.family: Theme.fontUi
                            font.pointSize: Theme.pt(13)
                            text: "Кт <font face=\"JetBrains Mono\" color=\"#1d5c45\"><b>" + panel.escaped(card.modelData.credit)
                                  + "</b></font> " + panel.escaped(card.modelData.creditName)
                        }
                    }
                }
            }
            Item {
                width: column.width
                height: totalText.implicitHeight + 2
                Text {
                    y: 2
                    text: "Общо"
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(14)
                    font.weight: Font.DemiBold
                }
                Text {
                    id: totalText
                    y: 2
                    anchors.right: parent.right
                    text: panel.form.total + " EUR"
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(14)
                    font.weight: Font.DemiBold
                }
            }
            Text {
                width: column.width
                visible: panel.form.fxTotal !== ""
                horizontalAlignment: Text.AlignRight
                text: "= " + panel.form.fxTotal
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12)
            }
            Text {
                width: column.width
                visible: !panel.form.isTrade
                wrapMode: Text.Wrap
                text: panel.form.ledgerHint
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12.5)
            }
            Text {
                objectName: "stockHint"
                width: column.width
                visible: text !== "" && !panel.form.isTrade
                wrapMode: Text.Wrap
                text: panel.form.stockHint
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12.5)
            }
            Text {
                width: column.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: panel.form.info
                textFormat: Text.PlainText
                color: Theme.primary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12.5)
            }
            Text {
                width: column.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: panel.form.warning
                textFormat: Text.PlainText
                color: Theme.warning
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12.5)
                font.weight: Font.DemiBold
            }
        }
    }

    Text {
        id: errorRow
        objectName: "documentError"
        x: 14
        width: panel.width - 28
        y: panel.height - 14 - height
        visible: text !== ""
        wrapMode: Text.Wrap
        text: panel.form.error
        textFormat: Text.PlainText
        color: Theme.error
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(12.5)
        font.weight: Font.DemiBold
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
