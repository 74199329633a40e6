import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The one editor of documents: a new ledger document or a draft of the
// kinds sell, buy, vop, bank, cash and order, and the trade documents. The
// fields on the left write the form; the automatic entry on the right shows
// what posting would write. The card never grows past the window: its body
// scrolls and the footer stays in view.
ModalCard {
    id: root

    // Ids travel as numbers, which keep 64-bit ids up to 2^53 exactly.
    signal saved(var docId, string message)
    // A partner to add while the document is being entered; the window
    // opens the partner form and hands the new partner back through
    // takeNewPartner.
    signal partnerWanted(string name)

    function takeNewPartner(id) {
        form.takeNewPartner(id)
    }
    signal tradeSaved(var tradeId, string message)

    property alias multi: form.multi
    property alias byLines: form.byLines
    property alias documentForm: form
    readonly property var kinds: [
        { key: "sell", label: "Фактура за продажба" },
        { key: "buy", label: "Фактура за покупка" },
        { key: "vop", label: "Протокол ВОП" },
        { key: "bank", label: "Банка" },
        { key: "cash", label: "Каса" },
        { key: "order", label: "Ордер" }
    ]
    readonly property var paymentMethods: [
        { value: "", text: "по банков път" },
        { value: "в брой", text: "в брой" },
        { value: "с карта", text: "с карта" },
        { value: "с прихващане", text: "с прихващане" }
    ]
    readonly property real maxHeight: parent ? parent.height - 48 : 800

    function start(kind, preset) {
        form.reset(kind, preset ? preset : {})
        open()
    }
    function edit(docId) {
        if (form.load(docId))
            open()
    }
    function startTrade(kind) {
        form.reset(kind, {})
        open()
    }
    function editTrade(tradeId) {
        if (form.loadTrade(tradeId))
            open()
    }

    objectName: "newDocumentDialog"
    width: form.byLines ? 1180 : (form.multi ? 1040 : 780)
    height: Math.min(content.implicitHeight, maxHeight)

    onOpened: fields.dateField.inputItem.forceActiveFocus()

    DocumentForm {
        id: form
        onSaved: (id, message) => {
            root.close()
            root.saved(id, message)
        }
        onTradeSaved: (id, message) => {
            root.close()
            root.tradeSaved(id, message)
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.opened
        onActivated: form.save(true)
    }
    Shortcut {
        sequence: "Ctrl+S"
        enabled: root.opened
        onActivated: form.save(false)
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            Text {
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                text: form.title
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
            }
            Rectangle {
                width: 36
                height: 36
                radius: 8
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#f0f4f1" : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: "Затвори"
                Icon { anchors.centerIn: parent; name: "close"; size: 20; color: Theme.text }
                HoverArea { id: closeArea; onClicked: root.close() }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.borderSoft
            }
        }

        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 14
            visible: !form.isTrade
            spacing: 6
            Repeater {
                model: root.kinds
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool on: form.kind === modelData.key
                    width: chipText.implicitWidth + 24
                    height: 30
                    radius: 15
                    color: on ? Theme.primary : Theme.surface
                    border.color: on ? Theme.primary : Theme.inputBorder
                    opacity: form.editId === 0 || on ? 1 : 0.45
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: on
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        textFormat: Text.PlainText
                        color: chip.on ? "white" : Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(13)
                        font.weight: Font.DemiBold
                    }
                    HoverArea {
                        enabled: form.editId === 0
                        onClicked: form.reset(chip.modelData.key, {})
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 16
            Layout.bottomMargin: 20
            spacing: 22

            Flickable {
                id: fieldsFlick
                objectName: "documentFields"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                Layout.preferredHeight: fields.implicitHeight
                Layout.minimumHeight: Math.min(fields.implicitHeight, 120)
                contentWidth: width
                contentHeight: fields.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: fieldsFlick.contentHeight > fieldsFlick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                // Keeps the field with the focus in view while Tab walks
                // through a long grid.
                function reveal(item) {
                    if (!item)
                        return
                    const p = item.mapToItem(fields, 0, 0)
                    if (p.y < contentY)
                        contentY = Math.max(0, p.y - 8)
                    else if (p.y + item.height > contentY + height)
                        contentY = Math.min(contentHeight - height, p.y + item.height - height + 8)
                }
                Connections {
                    target: root.contentItem ? root.contentItem.Window.window : null
                    function onActiveFocusItemChanged() {
                        const item = root.contentItem.Window.window.activeFocusItem
                        for (let p = item; p; p = p.parent) {
                            if (p === fields) {
                                fieldsFlick.reveal(item)
                                return
                            }
                        }
                    }
                }

                DocumentFields {
                    id: fields
                    width: fieldsFlick.width - 12
                    form: form
                    rateOptions: form.rateOptions
                    paymentMethods: root.paymentMethods
                    onPartnerWanted: name => root.partnerWanted(name)
                }
            }

            EntryPanel {
                Layout.preferredWidth: 300
                Layout.minimumHeight: 250
                Layout.preferredHeight: 250
                Layout.fillHeight: true
                form: form
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 61
            color: "#f7f9f8"
            radius: 14
            Rectangle { width: parent.width; height: 14; color: "#f7f9f8" }
            Rectangle { width: parent.width; height: 1; color: Theme.borderSoft }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ActionButton { text: "Отказ"; variant: "ghost"; onClicked: root.close() }
                ActionButton { text: "Запиши чернова"; variant: "secondary"; visible: !form.isTrade; onClicked: form.save(false) }
                ActionButton { text: "Осчетоводи"; variant: "primary"; icon: "task_alt"; visible: !form.isTrade; onClicked: form.save(true) }
                ActionButton { text: "Запиши"; variant: "primary"; icon: "task_alt"; visible: form.isTrade; onClicked: form.save(false) }
            }
        }
    }
}
