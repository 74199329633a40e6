import QtQuick
import QtQuick.Controls
import Tolmo

// The one dialog of every settings, master-data and one-off form: it asks
// Forms for the descriptor of a key, shows its fields, keeps what the user
// enters and hands it to Forms.submit. A refusal stays on the form in red;
// a success closes it and is handed to the owner through submitted().
ModalCard {
    id: dialog

    property string formKey: ""
    property var spec: ({})
    property var values: ({})
    property string error: ""
    readonly property bool closable: spec.closable !== false
    // A form that only tells why it cannot be used has nothing to submit or
    // to cancel: its one button "Затвори" closes it.
    readonly property bool explainsOnly: (spec.fields || []).length === 0 && spec.ok === "Затвори"
    // The input that takes the focus as the form opens (the sign-in password).
    property Item focusTarget: null

    signal submitted(string key, var result)

    function kindOf(key) {
        const colon = key.indexOf(":")
        return colon < 0 ? key : key.substring(0, colon)
    }

    function start(key) {
        // While the company waits for its user the sign-in form stays alone.
        if (App.needsSignIn && kindOf(key) !== "login")
            return
        const descriptor = forms.form(key)
        if (!descriptor || descriptor.fields === undefined) {
            App.notifyError("Формата не е налична.")
            return
        }
        focusTarget = null
        formKey = key
        halves = descriptor.fields.map(field => !!field.half && fitsHalf(field))
        spec = descriptor
        const initial = {}
        for (const field of descriptor.fields)
            initial[field.key] = field.value
        values = initial
        pristine = JSON.stringify(initial)
        error = descriptor.error !== undefined ? String(descriptor.error) : ""
        open()
        // The first field takes the keys, or the button of a form that
        // only asks or tells, so that Enter answers it at once: "Отказ"
        // where the answer deletes something, so that Enter pressed on the
        // way leaves it.
        if (focusTarget)
            focusTarget.forceActiveFocus()
        else
            focusFirst()
    }

    function focusFirst() {
        // The sign-in, which cannot be dismissed, has its user chosen: the
        // keys go to the password. Found here rather than only as the fields
        // are made: a form started again with the same fields keeps them.
        if (!closable) {
            for (let i = 0; i < fieldRepeater.count; ++i) {
                const slot = fieldRepeater.itemAt(i)
                if (slot && slot.visible && slot.type === "password" && slot.loaded && slot.loaded.inputItem) {
                    slot.loaded.inputItem.forceActiveFocus()
                    return
                }
            }
        }
        for (let i = 0; i < fieldRepeater.count; ++i) {
            const slot = fieldRepeater.itemAt(i)
            if (!slot || !slot.visible || !slot.modelData || slot.modelData.readOnly === true)
                continue
            const item = slot.loaded
            if (!item)
                continue
            if (item.inputItem)
                item.inputItem.forceActiveFocus()
            else if (item.focusBox)
                item.focusBox()
            else
                item.forceActiveFocus()
            return
        }
        if (spec.undoes === true && cancelButton.visible)
            cancelButton.forceActiveFocus()
        else
            okButton.forceActiveFocus()
    }

    // Whether the field is shown with the values as they are: a field with
    // `hideWhen` {key, value} goes while that other field holds the value.
    function fieldShown(field) {
        const when = field.hideWhen
        return !when || String(values[when.key]) !== String(when.value)
    }

    // The values as the form opened: Escape and "Отказ" ask before they
    // throw away anything entered since, and close an untouched form at once.
    property string pristine: ""
    function hasChanges() {
        return closable && !explainsOnly && pristine.length > 0 && JSON.stringify(values) !== pristine
    }
    function cancel() {
        // A submission under way beside the window finishes first.
        if (!opened || !closable || waiting)
            return
        if (hasChanges())
            discardCard.ask()
        else
            close()
    }

    function setValue(key, value) {
        const copy = Object.assign({}, values)
        copy[key] = value
        values = copy
    }

    // A submission that runs beside the window (a sealed archive) answers
    // later: the form waits for it, open, and the window says what it waits
    // for.
    property bool waiting: false

    function submit() {
        if (explainsOnly) {
            close()
            return
        }
        if (waiting)
            return
        const result = forms.submit(formKey, values)
        if (result.pending)
            waiting = true
        else
            finish(formKey, result)
    }

    function finish(key, result) {
        if (result.ok) {
            close()
            submitted(key, result)
        } else {
            error = result.error
        }
    }

    function shownText(value) {
        return value === undefined || value === null || !value ? "" : String(value)
    }

    // A half-width field takes the whole row when its caption, its hint or
    // the option it shows would not show whole in half of it (with a few
    // pixels for what measuring alone misses). Decided as the form opens;
    // a longer option picked later takes a second line of its box.
    property var halves: []

    function fitsHalf(field) {
        const half = (width - 48 - fieldFlow.spacing) / 2 - 6
        if (String(field.type) === "check")
            return valueMetrics.advanceWidth(String(field.label)) + 28 <= half
        if (captionMetrics.advanceWidth(String(field.label)) > half)
            return false
        if (field.placeholder && valueMetrics.advanceWidth(String(field.placeholder)) + 20 > half)
            return false
        for (const option of (field.options || [])) {
            if (String(option.value) === shownText(field.value) && valueMetrics.advanceWidth(String(option.text)) + 40 > half)
                return false
        }
        return true
    }

    FontMetrics {
        id: captionMetrics
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(12)
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: valueMetrics
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(14)
    }

    width: 560
    closePolicy: Popup.NoAutoClose
    onClosed: {
        pristine = ""
        discardCard.close()
    }

    // Escape: an open drop-down closes first (it takes the key itself);
    // else the form asks before it loses what was entered.
    Shortcut {
        sequence: "Esc"
        enabled: dialog.opened && dialog.closable && !discardCard.opened
        onActivated: dialog.cancel()
    }

    DiscardQuestion {
        id: discardCard
        text: "Въведеното във формата не е записано."
        onDiscardRequested: {
            close()
            dialog.close()
        }
    }

    Forms {
        id: forms
        onSubmitFinished: (key, result) => {
            if (!dialog.waiting || key !== dialog.formKey)
                return
            dialog.waiting = false
            dialog.finish(key, result)
        }
    }

    // A form taller than the window keeps its heading and buttons in view
    // and scrolls its fields.
    readonly property real maxHeight: parent ? parent.height - 48 : 800

    contentItem: Column {
        id: layout

        Column {
            id: head
            Item { width: 1; height: 22 }
            Text {
                x: 24
                width: dialog.width - 48
                text: dialog.spec.title !== undefined ? String(dialog.spec.title) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            Item { width: 1; height: 4; visible: subtitle.visible }
            Text {
                id: subtitle
                x: 24
                width: dialog.width - 48
                visible: text.length > 0
                text: dialog.spec.subtitle !== undefined ? String(dialog.spec.subtitle) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSubtle
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }
        }
        Flickable {
            id: fieldsFlick
            objectName: "formFields"
            width: dialog.width
            height: Math.min(body.implicitHeight, Math.max(80, dialog.maxHeight - head.height - foot.height))
            contentWidth: width
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: fieldsFlick.contentHeight > fieldsFlick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            // The field with the focus stays in view as Tab walks on.
            function reveal(item) {
                const p = item.mapToItem(body, 0, 0)
                if (p.y < contentY)
                    contentY = Math.max(0, p.y - 8)
                else if (p.y + item.height > contentY + height)
                    contentY = Math.min(contentHeight - height, p.y + item.height - height + 8)
            }
            Connections {
                target: dialog.opened ? fieldsFlick.Window.window : null
                function onActiveFocusItemChanged() {
                    const item = fieldsFlick.Window.window.activeFocusItem
                    for (let p = item; p; p = p.parent) {
                        if (p === body) {
                            fieldsFlick.reveal(item)
                            return
                        }
                    }
                }
            }

            Column {
                id: body
                width: dialog.width
                Item { width: 1; height: 16; visible: fieldFlow.children.length > 1 }
                Flow {
                    id: fieldFlow
                    x: 24
                    width: dialog.width - 48
                    spacing: 12

                    Repeater {
                        id: fieldRepeater
                        model: dialog.spec.fields || []

                        delegate: Item {
                            id: slot

                            required property var modelData
                            required property int index
                            readonly property string type: String(modelData.type)
                            readonly property var current: dialog.values[modelData.key]
                            readonly property Item loaded: loader.item

                            visible: dialog.fieldShown(modelData)
                            width: dialog.halves[index] ? (fieldFlow.width - fieldFlow.spacing) / 2 : fieldFlow.width
                            height: loader.item ? loader.item.implicitHeight : 0

                            Component {
                                id: textSlot
                                FormField {
                                    width: slot.width
                                    label: String(slot.modelData.label)
                                    text: dialog.shownText(slot.current)
                                    placeholder: slot.modelData.placeholder ? String(slot.modelData.placeholder) : ""
                                    readOnly: slot.modelData.readOnly === true
                                    echoMode: slot.type === "password" ? TextInput.Password : TextInput.Normal
                                    onEdited: text => dialog.setValue(slot.modelData.key, text)
                                    onAccepted: dialog.submit()
                                    Component.onCompleted: {
                                        if (!dialog.closable && slot.type === "password")
                                            dialog.focusTarget = inputItem
                                    }
                                }
                            }

                            Component {
                                id: comboSlot
                                FormCombo {
                                    width: slot.width
                                    label: String(slot.modelData.label)
                                    options: slot.modelData.options || []
                                    value: dialog.shownText(slot.current)
                                    readOnly: slot.modelData.readOnly === true
                                    wrapsValue: true
                                    // The sign-in keeps Enter for the list: a
                                    // password not typed yet is no attempt.
                                    entersForm: dialog.kindOf(dialog.formKey) !== "login"
                                    onAccepted: dialog.submit()
                                    onPicked: value => dialog.setValue(slot.modelData.key, value)
                                }
                            }

                            Component {
                                id: checkSlot
                                Item {
                                    id: check
                                    readonly property bool on: !!slot.current
                                    width: slot.width
                                    implicitHeight: Math.max(34, checkLabel.implicitHeight + 12)
                                    // Tab reaches the box; Space turns it, Enter applies the form.
                                    activeFocusOnTab: slot.modelData.readOnly !== true
                                    Keys.onPressed: event => {
                                        if (event.key === Qt.Key_Space) {
                                            dialog.setValue(slot.modelData.key, !check.on)
                                            event.accepted = true
                                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                            dialog.submit()
                                            event.accepted = true
                                        }
                                    }

                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 8
                                        Rectangle {
                                            width: 20
                                            height: 20
                                            radius: 5
                                            anchors.verticalCenter: parent.verticalCenter
                                            color: check.on ? Theme.primary : Theme.surface
                                            border.width: 1
                                            border.color: check.on ? Theme.primary : Theme.inputBorder
                                            FocusRing { visible: check.activeFocus }
                                            Icon {
                                                anchors.centerIn: parent
                                                visible: check.on
                                                name: "check"
                                                size: 16
                                                color: "#ffffff"
                                            }
                                        }
                                        Text {
                                            id: checkLabel
                                            width: check.width - 28
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: String(slot.modelData.label)
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: Theme.text
                                            font.family: Theme.fontUi
                                            font.pointSize: Theme.pt(14)
                                        }
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: dialog.setValue(slot.modelData.key, !check.on)
                                    }
                                    Accessible.role: Accessible.CheckBox
                                    Accessible.name: String(slot.modelData.label)
                                    Accessible.checkable: true
                                    Accessible.checked: check.on
                                }
                            }

                            // "lines": a table typed or pasted one row a line,
                            // the cells apart by tabs or ";". Enter starts a
                            // line, Ctrl+Enter applies the form, Tab leaves.
                            Component {
                                id: linesSlot
                                Column {
                                    readonly property Item inputItem: area
                                    width: slot.width
                                    spacing: 5
                                    Text {
                                        width: parent.width
                                        text: String(slot.modelData.label)
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: Theme.textSecondary
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(12)
                                        font.weight: Font.DemiBold
                                    }
                                    ScrollView {
                                        width: parent.width
                                        height: 180
                                        clip: true
                                        TextArea {
                                            id: area
                                            objectName: "formLines_" + String(slot.modelData.key)
                                            text: dialog.shownText(slot.current)
                                            textFormat: TextEdit.PlainText
                                            placeholderText: slot.modelData.placeholder ? String(slot.modelData.placeholder) : ""
                                            placeholderTextColor: Theme.placeholder
                                            readOnly: slot.modelData.readOnly === true
                                            selectByMouse: true
                                            wrapMode: TextEdit.NoWrap
                                            color: Theme.text
                                            font.family: Theme.fontMono
                                            font.pointSize: Theme.pt(13)
                                            Accessible.name: String(slot.modelData.label)
                                            onTextChanged: {
                                                if (activeFocus)
                                                    dialog.setValue(slot.modelData.key, text)
                                            }
                                            Keys.onPressed: event => {
                                                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                                        && (event.modifiers & Qt.ControlModifier)) {
                                                    dialog.setValue(slot.modelData.key, text)
                                                    dialog.submit()
                                                    event.accepted = true
                                                } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                                                    const next = area.nextItemInFocusChain(event.key === Qt.Key_Tab)
                                                    if (next)
                                                        next.forceActiveFocus()
                                                    event.accepted = true
                                                }
                                            }
                                            background: Rectangle {
                                                radius: 8
                                                color: area.readOnly ? Theme.surfaceAlt : Theme.surface
                                                border.width: 1
                                                border.color: area.activeFocus ? Theme.primary : Theme.inputBorder
                                            }
                                        }
                                    }
                                }
                            }

                            // A "label" holds a half row empty, so that the
                            // next field starts a row of its own.
                            Component {
                                id: spacerSlot
                                Item {
                                    width: slot.width
                                    implicitHeight: 1
                                }
                            }

                            Loader {
                                id: loader
                                width: slot.width
                                sourceComponent: slot.type === "combo" ? comboSlot
                                                 : slot.type === "check" ? checkSlot
                                                 : slot.type === "lines" ? linesSlot
                                                 : slot.type === "label" ? spacerSlot : textSlot
                            }
                        }
                    }
                }
                Item { width: 1; height: 12; visible: errorLine.visible }
                Text {
                    id: errorLine
                    x: 24
                    width: dialog.width - 48
                    visible: dialog.error.length > 0
                    text: dialog.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(13)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }
        Item {
            id: foot
            width: dialog.width
            height: buttons.height + 38
            Row {
                id: buttons
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 18
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    id: cancelButton
                    objectName: "formCancel"
                    visible: dialog.closable && !dialog.explainsOnly
                    text: "Отказ"
                    variant: "ghost"
                    onClicked: dialog.cancel()
                }
                ActionButton {
                    id: okButton
                    objectName: "formOk"
                    text: dialog.spec.ok ? String(dialog.spec.ok) : "Запиши"
                    variant: "primary"
                    onClicked: dialog.submit()
                }
            }
        }
    }
}
