import QtQuick
import QtQuick.Controls
import Tolmo

// One document as it will look on paper: every text comes from the preview
// content of the document actions; printing and saving are theirs too.
ModalCard {
    id: card

    required property DocumentActions actions
    property double docId: 0
    property var pv: ({})
    // Asks whether an existing file may be replaced and runs the step on yes;
    // without it such a file is never replaced.
    property var askReplace: null

    component Small: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(12.5)
        elide: Text.ElideRight
    }

    component LineCell: Text {
        property bool alignRight: true
        height: parent ? parent.height : 0
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.text
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(13)
    }
    component HeadCell: Caps {
        property bool alignRight: true
        height: parent ? parent.height : 0
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        elide: Text.ElideRight
        color: Theme.textSecondary
    }

    function show(id) {
        docId = id
        pv = actions.preview(id)
        if (pv.title !== undefined)
            open()
    }

    function esc(text) {
        return String(text === undefined ? "" : text).replace(/&/g, "&amp;").replace(/</g, "&lt;")
            .replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    readonly property bool invoice: pv.hasLines === true

    // An invoice by lines is printed with its eight columns: the sheet
    // widens for them as far as the window allows.
    width: Math.min(pv.detailed === true ? 800 : 680, (parent ? parent.width : 800) - 48)
    height: Math.min(752, (parent ? parent.height : 800) - 48, sheet.height + 52 + 36)
    cardColor: Theme.appBackground

    // Where the PDF is saved: the proposed file, which the user may change.
    ModalCard {
        id: pdfDialog
        objectName: "previewPdfDialog"

        function ask() {
            pdfPath.text = card.actions.localPath(card.actions.suggestedPdfUrl(card.docId))
            open()
            pdfPath.forceActiveFocus()
        }

        // A file that is there already is replaced only when the user says
        // so, as in every other save of the window.
        function save() {
            const path = pdfPath.text.trim()
            if (path.length === 0)
                return
            const url = card.actions.fileUrl(path)
            const id = card.docId
            close()
            const write = function() { card.actions.exportPdf(id, url) }
            if (!card.actions.chosenFileExists(url))
                write()
            else if (card.askReplace)
                card.askReplace("Файлът „" + card.actions.localPath(url)
                                + "“ вече съществува. Записът ще го замени.", write)
        }

        width: 560
        contentItem: Column {
            padding: 24
            spacing: 14
            Text {
                width: 512
                text: "Запис като PDF"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
            }
            TextField {
                id: pdfPath
                objectName: "previewPdfPath"
                width: 512
                font.family: Theme.fontMono
                font.pointSize: Theme.pt(13)
                selectByMouse: true
                Accessible.name: "Файл"
                onAccepted: pdfDialog.save()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    text: "Отказ"
                    onClicked: pdfDialog.close()
                }
                ActionButton {
                    text: "Запиши"
                    variant: "primary"
                    onClicked: pdfDialog.save()
                }
            }
        }
    }

    contentItem: Column {
        spacing: 0

        Rectangle {
            id: header
            width: parent.width
            height: 52
            color: Theme.surface
            radius: 14

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 14
                color: Theme.surface
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.borderSoft
            }
            Row {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 10
                spacing: 8

                Text {
                    id: heading
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Преглед на документ"
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(15.5)
                    font.weight: Font.DemiBold
                }
                Item {
                    width: Math.max(0, parent.width - heading.width - printButton.width - pdfButton.width
                                       - closeButton.width - 4 * parent.spacing)
                    height: 1
                }
                ActionButton {
                    id: printButton
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Печат"
                    icon: "print"
                    variant: "soft"
                    onClicked: card.actions.print(card.docId)
                }
                ActionButton {
                    id: pdfButton
                    objectName: "previewPdfButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "PDF"
                    icon: "picture_as_pdf"
                    variant: "soft"
                    onClicked: pdfDialog.ask()
                }
                Rectangle {
                    id: closeButton
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 8
                    color: closeArea.containsMouse ? "#f0f4f1" : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Затвори"

                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        color: Theme.text
                    }
                    HoverArea {
                        id: closeArea
                        onClicked: card.close()
                    }
                }
            }
        }

        Flickable {
            id: scroller
            width: parent.width
            height: card.height - header.height
            contentHeight: sheet.height + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Rectangle {
                id: sheet
                x: 18
                y: 18
                width: scroller.width - 36
                height: body.height + 52
                radius: 6
                color: Theme.surface
                border.color: Theme.border

                Column {
                    id: body
                    x: 30
                    y: 26
                    width: sheet.width - 60
                    spacing: 16

                    // Title, number and date, and the state stamp.
                    Item {
                        width: parent.width
                        height: Math.max(titleColumn.height, stamp.height)

                        Column {
                            id: titleColumn
                            width: parent.width - stamp.width - 12
                            spacing: 4
                            Text {
                                width: parent.width
                                text: card.pv.title || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                color: Theme.text
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(22)
                                font.weight: Font.Bold
                                font.letterSpacing: 0.4
                            }
                            Text {
                                text: (card.pv.number || "") + " · " + (card.pv.date || "")
                                textFormat: Text.PlainText
                                color: Theme.textSecondary
                                font.family: Theme.fontMono
                                font.pointSize: Theme.pt(13)
                                font.weight: Font.Medium
                            }
                        }
                        Rectangle {
                            id: stamp
                            anchors.right: parent.right
                            anchors.top: parent.top
                            width: stampText.implicitWidth + 16
                            height: stampText.implicitHeight + 6
                            radius: 5
                            color: "white"
                            border.color: Theme.actionBorder
                            Text {
                                id: stampText
                                anchors.centerIn: parent
                                text: card.pv.tag || ""
                                textFormat: Text.PlainText
                                color: Theme.primary
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(11)
                                font.weight: Font.DemiBold
                                font.letterSpacing: 0.9
                            }
                        }
                    }

                    // The two parties.
                    Row {
                        id: boxRow
                        width: parent.width
                        spacing: 12
                        readonly property var boxes: card.pv.boxes || []

                        Repeater {
                            model: boxRow.boxes
                            delegate: Rectangle {
                                required property var modelData
                                width: (boxRow.width - boxRow.spacing * (boxRow.boxes.length - 1))
                                       / Math.max(1, boxRow.boxes.length)
                                height: boxColumn.height + 20
                                radius: 8
                                color: "white"
                                border.color: Theme.borderSoft
                                Column {
                                    id: boxColumn
                                    x: 12
                                    y: 10
                                    width: parent.width - 24
                                    spacing: 1
                                    Caps { text: modelData.label || "" }
                                    Text {
                                        width: parent.width
                                        text: modelData.name || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Theme.text
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(14)
                                        font.weight: Font.DemiBold
                                    }
                                    Small { width: parent.width; text: modelData.l1 || "" }
                                    Small { width: parent.width; text: modelData.l2 || "" }
                                }
                            }
                        }
                    }

                    // The lines of an invoice, headed with its currency: an
                    // invoice by lines with the columns of its PDF.
                    Rectangle {
                        id: linesCard
                        visible: card.invoice
                        width: parent.width
                        height: visible ? linesColumn.height : 0
                        radius: 8
                        color: "white"
                        border.color: Theme.borderSoft
                        clip: true
                        readonly property bool detailed: card.pv.detailed === true
                        // Column widths of a detailed line: №, quantity, unit,
                        // unit price, discount, VAT and the base; the
                        // description takes the rest.
                        readonly property var widths: [26, 52, 64, 84, 88, 50, 100]
                        readonly property real describeWidth: width - 24 - widths.reduce((a, b) => a + b, 0)
                        Column {
                            id: linesColumn
                            width: parent.width
                            Rectangle {
                                width: parent.width
                                height: 30
                                radius: 8
                                color: Theme.surfaceAlt
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: 8
                                    color: Theme.surfaceAlt
                                }
                                Caps {
                                    visible: !linesCard.detailed
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "ОПИСАНИЕ НА ДОСТАВКАТА"
                                    color: Theme.textSecondary
                                }
                                Caps {
                                    visible: !linesCard.detailed
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "ДАНЪЧНА ОСНОВА, " + (card.pv.currency || "EUR")
                                    color: Theme.textSecondary
                                }
                                Row {
                                    visible: linesCard.detailed
                                    x: 12
                                    height: parent.height
                                    HeadCell { width: linesCard.widths[0]; alignRight: false; text: "№" }
                                    HeadCell { width: linesCard.describeWidth; alignRight: false; text: "СТОКА / УСЛУГА" }
                                    HeadCell { width: linesCard.widths[1]; text: "К-ВО" }
                                    HeadCell { width: linesCard.widths[2]; alignRight: false; leftPadding: 8; text: "МЯРКА" }
                                    HeadCell { width: linesCard.widths[3]; text: "ЕД. ЦЕНА" }
                                    HeadCell { width: linesCard.widths[4]; text: "ОТСТЪПКА" }
                                    HeadCell { width: linesCard.widths[5]; text: "ДДС" }
                                    HeadCell { width: linesCard.widths[6]; text: "ОСНОВА, " + (card.pv.currency || "EUR") }
                                }
                            }
                            Repeater {
                                model: card.pv.lines || []
                                delegate: Item {
                                    required property var modelData
                                    width: linesColumn.width
                                    height: linesCard.detailed ? 32 : 38
                                    Row {
                                        visible: linesCard.detailed
                                        x: 12
                                        height: parent.height
                                        LineCell { width: linesCard.widths[0]; alignRight: false; color: Theme.textSecondary
                                                   text: modelData.no !== undefined ? String(modelData.no) : "" }
                                        LineCell { width: linesCard.describeWidth; alignRight: false; text: modelData.label || "" }
                                        LineCell { width: linesCard.widths[1]; text: modelData.qty || "" }
                                        LineCell { width: linesCard.widths[2]; alignRight: false; leftPadding: 8; text: modelData.unit || "" }
                                        LineCell { width: linesCard.widths[3]; text: modelData.price || "" }
                                        LineCell { width: linesCard.widths[4]; text: modelData.discount || "" }
                                        LineCell { width: linesCard.widths[5]; text: modelData.rate || "" }
                                        LineCell { width: linesCard.widths[6]; text: modelData.value || ""; font.weight: Font.DemiBold }
                                    }
                                    Text {
                                        visible: !linesCard.detailed
                                        x: 12
                                        width: parent.width - 36 - lineValue.implicitWidth
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.label || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Theme.text
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(14)
                                    }
                                    Text {
                                        id: lineValue
                                        visible: !linesCard.detailed
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.value || ""
                                        textFormat: Text.PlainText
                                        color: Theme.text
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(14)
                                    }
                                }
                            }
                        }
                    }

                    // The totals.
                    Column {
                        anchors.right: parent.right
                        width: 320
                        spacing: 5
                        Repeater {
                            model: card.pv.sums || []
                            delegate: Item {
                                required property var modelData
                                readonly property bool strong: modelData.strong === true
                                readonly property bool big: strong && card.invoice
                                width: 320
                                height: strong ? 30 : 20
                                Rectangle {
                                    visible: parent.big
                                    width: parent.width
                                    height: 1
                                    color: Theme.inputBorder
                                }
                                Text {
                                    anchors.left: parent.left
                                    anchors.bottom: parent.bottom
                                    width: parent.width - sumValue.implicitWidth - 8
                                    text: modelData.label || ""
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: parent.big ? Theme.primary : Theme.text
                                    font.family: Theme.fontUi
                                    font.pointSize: Theme.pt(parent.big ? 16 : 14)
                                    font.weight: parent.strong ? Font.Bold : Font.Normal
                                }
                                Text {
                                    id: sumValue
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    text: modelData.value || ""
                                    textFormat: Text.PlainText
                                    color: parent.big ? Theme.primary : Theme.text
                                    font.family: Theme.fontUi
                                    font.pointSize: Theme.pt(parent.big ? 16 : 14)
                                    font.weight: parent.strong ? Font.Bold : Font.Normal
                                }
                            }
                        }
                    }

                    // The posting of the document.
                    Column {
                        id: posting
                        width: parent.width
                        visible: (card.pv.entries || []).length > 0
                        Caps { text: "СЧЕТОВОДНА СТАТИЯ"; bottomPadding: 6 }
                        Repeater {
                            model: card.pv.entries || []
                            delegate: Item {
                                required property var modelData
                                readonly property real half: (width - 110) / 2
                                width: posting.width
                                height: 30
                                Rectangle {
                                    width: parent.width
                                    height: 1
                                    color: Theme.rowLine
                                }
                                Text {
                                    width: parent.half
                                    anchors.verticalCenter: parent.verticalCenter
                                    // Styled only for the marker: the account text is escaped.
                                    text: "<b><font color=\"#1d5c45\">Дт</font></b> " + card.esc(modelData.debit)
                                    textFormat: Text.StyledText
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.family: Theme.fontUi
                                    font.pointSize: Theme.pt(13)
                                }
                                Text {
                                    x: parent.half + 10
                                    width: parent.half
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "<b><font color=\"#1d5c45\">Кт</font></b> " + card.esc(modelData.credit)
                                    textFormat: Text.StyledText
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.family: Theme.fontUi
                                    font.pointSize: Theme.pt(13)
                                }
                                Text {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.amount || ""
                                    textFormat: Text.PlainText
                                    color: Theme.text
                                    font.family: Theme.fontUi
                                    font.pointSize: Theme.pt(13)
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }

                    // The requisites.
                    Column {
                        width: parent.width
                        spacing: 10
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.borderSoft
                        }
                        Small {
                            width: parent.width
                            text: card.pv.foot || ""
                            wrapMode: Text.WordWrap
                            elide: Text.ElideNone
                        }
                    }
                }
            }
        }
    }
}
