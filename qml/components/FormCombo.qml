import QtQuick
import QtQuick.Controls
import Tolmo

// A caption above a drop-down box that picks one option ({value, text}) of a
// list; lists of more than seven options get a search field that keeps the
// options holding every typed word. The owner sets `value` and learns of a
// pick through picked(), always with the option's value as text; a
// read-only box shows its value and never opens.
Column {
    id: combo

    property string label
    property var options: []
    property string value
    property bool compact: false
    property bool readOnly: false
    // The box grows to show a long option on more lines; else the option
    // is cut and shows whole under the pointer.
    property bool wrapsValue: false
    // What the box shows: the owner's value, or the user's last pick.
    property string shownValue: value
    readonly property string displayText: textOf(options, shownValue)
    // A list the user may add to searches whatever its length, so that the
    // name typed to look for an entry starts the new one.
    readonly property bool searchable: options.length > 7 || createText.length > 0
    readonly property var shown: filtered(options, search.text)
    property int current: 0
    // The list is as wide as its longest option, within the window.
    readonly property real widestOption: {
        let widest = 0
        for (let i = 0; i < options.length; ++i)
            widest = Math.max(widest, optionMetrics.advanceWidth(String(options[i].text)))
        return Math.ceil(widest)
    }

    FontMetrics {
        id: optionMetrics
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(14)
    }

    signal picked(string value)
    signal focused()
    // In a small form Enter on the closed box applies the form, as it does
    // in its text fields; Space, Down and F4 still open the list.
    property bool entersForm: false
    signal accepted()
    // With `createText`, the list ends in a row that asks for a new entry,
    // named as far as the text typed to look for it.
    property string createText: ""
    signal createRequested(string typed)

    function create() {
        const typed = search.text.trim()
        popup.close()
        createRequested(typed)
    }

    function textOf(list, wanted) {
        for (let i = 0; i < list.length; ++i) {
            if (String(list[i].value) === wanted)
                return String(list[i].text)
        }
        return ""
    }

    function filtered(list, searchText) {
        const words = searchText.toLowerCase().split(" ").filter(word => word.length > 0)
        if (words.length === 0)
            return list
        const kept = []
        for (let i = 0; i < list.length; ++i) {
            const text = String(list[i].text).toLowerCase()
            if (words.every(word => text.indexOf(word) >= 0))
                kept.push(list[i])
        }
        return kept
    }

    // The characters typed together in a list without search: accounts are
    // picked by their numbers, so "602" finds 602, not the first option
    // starting with 6. A pause of a second starts a new word.
    property string typedAhead: ""
    property double typedAt: 0
    function typeAhead(character) {
        const now = Date.now()
        typedAhead = (now - typedAt > 1000 ? "" : typedAhead) + character
        typedAt = now
        let index = startingWith(shown, typedAhead)
        if (index < 0 && typedAhead.length > 1) {
            // A key that continues no option starts the search over.
            typedAhead = character
            index = startingWith(shown, typedAhead)
        }
        return index
    }

    function startingWith(list, typed) {
        const start = typed.toLowerCase()
        for (let i = 0; i < list.length; ++i) {
            if (String(list[i].text).toLowerCase().startsWith(start))
                return i
        }
        return -1
    }

    function focusBox() { box.forceActiveFocus() }

    function open(typed) {
        if (readOnly)
            return
        search.text = searchable ? typed : ""
        search.cursorPosition = search.text.length
        let index = -1
        typedAt = 0
        if (!searchable && typed.length > 0) {
            index = typeAhead(typed)
        } else {
            for (let i = 0; i < shown.length; ++i) {
                if (String(shown[i].value) === shownValue) {
                    index = i
                    break
                }
            }
        }
        popup.open()
        current = Math.max(index, 0)
        list.positionViewAtIndex(current, ListView.Center)
    }

    function choose(index) {
        if (index < 0 || index >= shown.length)
            return
        const chosen = String(shown[index].value)
        popup.close()
        shownValue = chosen
        picked(chosen)
    }

    // The row that asks for a new entry comes after the last option, and
    // the keys reach it as they reach an option.
    readonly property int lastRow: shown.length - (createText.length > 0 ? 0 : 1)
    readonly property bool onCreate: createText.length > 0 && current === shown.length

    function step(delta) {
        if (lastRow < 0)
            return
        current = Math.max(0, Math.min(lastRow, current + delta))
    }

    // Up, Down, Return, Enter and Tab in the open list, from the search field
    // or the list itself.
    function listKey(event) {
        if (event.key === Qt.Key_Down) {
            step(1)
        } else if (event.key === Qt.Key_Up) {
            step(-1)
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && onCreate) {
            create()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
            choose(current)
        } else {
            return false
        }
        event.accepted = true
        return true
    }

    // A command key of the form (Ctrl+S, Ctrl+Enter) pressed while the list
    // is open takes the highlighted option and closes the list first: an
    // open list would hold back the form's shortcuts, and the user means
    // the option in view.
    function beforeShortcut(event) {
        const command = event.key === Qt.Key_S || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (!popup.visible || !command || (event.modifiers & Qt.ControlModifier) === 0)
            return
        if (onCreate || current < 0 || current >= shown.length)
            popup.close()
        else
            choose(current)
    }

    onValueChanged: shownValue = value
    spacing: 5

    // A caption longer than the box goes on to a second line.
    Text {
        visible: !combo.compact
        width: combo.width
        text: combo.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(12)
        font.weight: Font.DemiBold
    }

    Rectangle {
        id: box

        width: combo.width
        height: combo.wrapsValue ? Math.max(34, valueText.implicitHeight + 14) : 34
        radius: 8
        color: combo.readOnly ? Theme.surfaceAlt : Theme.surface
        border.width: 1
        border.color: activeFocus || popup.visible ? Theme.primary : Theme.inputBorder
        activeFocusOnTab: true

        Accessible.role: Accessible.ComboBox
        Accessible.name: combo.label
        Accessible.description: combo.displayText
        Accessible.focusable: true
        Accessible.readOnly: combo.readOnly

        onActiveFocusChanged: if (activeFocus) combo.focused()

        Keys.onPressed: event => {
            if (combo.entersForm && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    && (event.modifiers & Qt.ControlModifier) === 0) {
                combo.accepted()
                event.accepted = true
                return
            }
            const opening = [Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Down, Qt.Key_F4]
            if (opening.indexOf(event.key) >= 0) {
                combo.open("")
                event.accepted = true
                return
            }
            const held = Qt.ControlModifier | Qt.MetaModifier | Qt.AltModifier
            if (event.text.length === 1 && event.text.charCodeAt(0) > 32 && (event.modifiers & held) === 0) {
                combo.open(event.text)
                event.accepted = true
                return
            }
            event.accepted = false
        }

        Text {
            id: valueText
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: arrow.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: combo.displayText
            textFormat: Text.PlainText
            wrapMode: combo.wrapsValue ? Text.Wrap : Text.NoWrap
            elide: combo.wrapsValue ? Text.ElideNone : Text.ElideRight
            ToolTip.visible: truncated && valueHover.hovered
            ToolTip.text: text
            ToolTip.delay: 500
            HoverHandler { id: valueHover }
            color: combo.readOnly ? Theme.textSecondary : Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(14)
        }

        Icon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: !combo.readOnly
            name: "expand_more"
            size: 20
            color: Theme.textSecondary
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: combo.readOnly ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: {
                box.forceActiveFocus()
                combo.open("")
            }
        }
    }

    Popup {
        id: popup

        parent: box
        y: box.height + 3
        width: Math.min(Math.max(box.width, 250, combo.widestOption + 32),
                        Math.max(box.width, (combo.Window.width || 0) - 16))
        margins: 8
        padding: 4
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onOpened: combo.searchable ? search.forceActiveFocus() : list.forceActiveFocus()
        onClosed: {
            search.text = ""
            box.forceActiveFocus()
        }

        background: Rectangle {
            radius: 8
            color: Theme.surface
            border.width: 1
            border.color: Theme.inputBorder
        }

        contentItem: Column {
            spacing: 4

            TextField {
                id: search

                visible: combo.searchable
                width: parent.width
                height: visible ? 30 : 0
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: "търсене…"
                placeholderTextColor: Theme.placeholder
                selectByMouse: true
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
                Accessible.name: "Търсене в " + combo.label

                onTextEdited: {
                    combo.current = 0
                    list.positionViewAtBeginning()
                }
                Keys.onPressed: event => combo.listKey(event)
                Keys.onShortcutOverride: event => combo.beforeShortcut(event)

                background: Rectangle {
                    radius: 6
                    color: Theme.surfaceAlt
                    border.width: 1
                    border.color: search.activeFocus ? Theme.primary : Theme.borderSoft
                }
            }

            ListView {
                id: list

                width: parent.width
                height: Math.min(contentHeight, 256)
                visible: combo.shown.length > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 0
                highlightFollowsCurrentItem: false
                currentIndex: combo.current
                model: combo.shown
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                Accessible.role: Accessible.List
                Accessible.name: combo.label

                Keys.onShortcutOverride: event => combo.beforeShortcut(event)
                Keys.onPressed: event => {
                    if (combo.listKey(event))
                        return
                    if (event.text.length === 1 && event.text.charCodeAt(0) > 32) {
                        const index = combo.typeAhead(event.text)
                        if (index >= 0)
                            combo.current = index
                        event.accepted = true
                    }
                }

                delegate: Rectangle {
                    id: row

                    required property var modelData
                    required property int index

                    width: ListView.view.width
                    // An option longer than the window is wide goes on
                    // to more lines.
                    height: Math.max(32, optionText.implicitHeight + 12)
                    radius: 6
                    color: index === combo.current ? Theme.selection
                                                   : rowMouse.containsMouse ? Theme.hoverOnLight : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: String(modelData.text)
                    Accessible.selected: index === combo.current

                    Text {
                        id: optionText
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(row.modelData.text)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(14)
                    }

                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: combo.choose(row.index)
                    }
                }
            }

            Text {
                visible: combo.shown.length === 0
                width: parent.width
                height: 30
                leftPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: "няма съвпадения"
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }

            // A list the user may add to leads to the form that adds.
            Rectangle {
                objectName: "comboCreate"
                visible: combo.createText.length > 0
                width: parent.width
                height: visible ? 32 : 0
                radius: 6
                color: combo.onCreate ? Theme.selection : createMouse.containsMouse ? Theme.hoverOnLight : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: combo.createText

                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: combo.createText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.primary
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(14)
                    font.weight: Font.DemiBold
                }

                MouseArea {
                    id: createMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: combo.create()
                }
            }
        }
    }
}
