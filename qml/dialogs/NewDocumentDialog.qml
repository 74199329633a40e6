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

    // The input as the dialog opened it: Escape, the close button and
    // "Отказ" ask before they throw away anything typed since.
    property string pristine: ""
    function markPristine() {
        pristine = form.fingerprint()
    }
    function hasChanges() {
        return pristine.length > 0 && form.fingerprint() !== pristine
    }
    function cancel() {
        if (!opened)
            return
        if (hasChanges())
            discardCard.ask()
        else
            close()
    }
    // Another kind starts an empty form: with something typed it asks
    // first, as Escape does, and goes to the kind only once the input is
    // given up.
    property string pendingKind: ""
    property string kindAfterDraft: ""
    // The kind chosen over the question starts empty, with the keys in its
    // first field as a new dialog has them.
    function startKind(kind) {
        form.reset(kind, {})
        fields.dateField.inputItem.forceActiveFocus()
    }
    function pickKind(kind) {
        if (form.kind === kind || form.editId !== 0)
            return
        if (hasChanges()) {
            pendingKind = kind
            discardCard.ask()
        } else {
            form.reset(kind, {})
        }
    }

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
    // As wide as its kind needs, never wider than the window: in a narrow
    // window the fields take less and the lines grid scrolls sideways.
    width: Math.min(form.byLines ? 1180 : (form.multi ? 1040 : 780), parent ? parent.width - 24 : 1180)
    height: Math.min(content.implicitHeight, maxHeight)
    closePolicy: Popup.NoAutoClose

    onOpened: {
        fields.dateField.inputItem.forceActiveFocus()
        markPristine()
    }
    onClosed: {
        pristine = ""
        discardCard.close()
    }
    // A kind chosen anew, or a draft loaded, starts from what it shows.
    Connections {
        target: form
        function onKindChanged() {
            if (root.opened)
                Qt.callLater(root.markPristine)
        }
    }

    // Escape: a drop-down that is open closes first (it takes the key
    // itself); else the dialog asks before it loses what was typed.
    Shortcut {
        sequence: "Esc"
        enabled: root.opened && !discardCard.opened
        onActivated: root.cancel()
    }

    DiscardQuestion {
        id: discardCard
        text: form.isTrade ? "Въведеното в документа не е записано."
                           : "Въведеното в документа не е записано. Може да го запишете като чернова и да продължите по-късно."
        keepText: form.isTrade ? "Запиши" : "Запиши като чернова"

        // Kept as a draft on the way to another kind, the dialog goes on
        // to that kind rather than closing on the user.
        onKeepRequested: {
            root.kindAfterDraft = root.pendingKind
            close()
            form.save(false)
            root.kindAfterDraft = ""
        }
        onDiscardRequested: {
            const kind = root.pendingKind
            close()
            if (kind.length > 0)
                root.startKind(kind)
            else
                root.close()
        }
        onClosed: root.pendingKind = ""
    }

    DocumentForm {
        id: form
        onSaved: (id, message) => {
            const next = root.kindAfterDraft
            if (next.length > 0)
                root.startKind(next)
            else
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
                HoverArea { id: closeArea; onClicked: root.cancel() }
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
                    // Tab reaches the kinds of a new document; Space or
                    // Enter picks one.
                    activeFocusOnTab: form.editId === 0
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            root.pickKind(chip.modelData.key)
                        }
                    }
                    FocusRing { visible: chip.activeFocus }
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
                        onClicked: root.pickKind(chip.modelData.key)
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
                // Narrower in a narrow window, so that the lines keep room.
                Layout.preferredWidth: root.width < 1100 ? 216 : 300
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
                ActionButton { text: "Отказ"; variant: "ghost"; onClicked: root.cancel() }
                ActionButton { text: "Запиши чернова"; variant: "secondary"; visible: !form.isTrade; onClicked: form.save(false) }
                ActionButton { text: "Осчетоводи"; variant: "primary"; icon: "task_alt"; visible: !form.isTrade; onClicked: form.save(true) }
                ActionButton { text: "Запиши"; variant: "primary"; icon: "task_alt"; visible: form.isTrade; onClicked: form.save(false) }
            }
        }
    }
}
