import QtQuick
import QtQuick.Controls
import Tolmo

// Draws any table of the program from its TableModel: a card with title,
// toolbar buttons and chips, the column headers and the rows, styled only by
// the style words of their cells. It keeps no data of its own.
Item {
    id: view

    required property TableModel table

    readonly property real innerWidth: card.width - 2
    readonly property real padding: 18
    readonly property real gap: 14
    // Read from the model once per table: every row and header needs them.
    readonly property var columns: table.columns
    // The width a row has for its columns, between their gaps.
    readonly property real room: innerWidth - 2 * padding - gap * Math.max(0, columns.length - 1)
    // Fixed columns keep their width; flexible ones share what is left by
    // their flex, each at least 80.
    readonly property var declaredWidths: {
        const columns = view.columns
        let fixed = 0
        let flexSum = 0
        for (const c of columns) {
            if (c.width > 0)
                fixed += c.width
            else
                flexSum += Math.max(1, c.flex)
        }
        const free = Math.max(0, room - fixed)
        return columns.map(c => c.width > 0 ? c.width
                                            : Math.max(80, free * Math.max(1, c.flex) / Math.max(1, flexSum)))
    }
    // What each column needs to show its header and its longest texts
    // whole on one line (`all`), measured as they are drawn, and what it
    // needs at the least (`firm`): a text that wraps is content with its
    // longest word. Measured again with each table and zoom.
    property var measured: ({ all: [], firm: [] })
    readonly property real zoom: Theme.pt(14)
    onZoomChanged: Qt.callLater(measure)
    Connections {
        target: view.table
        function onTableChanged() { Qt.callLater(view.measure) }
    }
    Component.onCompleted: measure()

    function measure() {
        const columns = table.columns
        const samples = table.samples
        const all = []
        const firm = []
        for (let i = 0; i < columns.length; ++i) {
            let need = widthOf(String(columns[i].title), headerText)
            let firmNeed = need
            for (const sample of (samples[i] || [])) {
                const width = sampleWidth(sample, String(sample.text))
                need = Math.max(need, width)
                if (String(sample.style).indexOf("wrap") < 0) {
                    firmNeed = Math.max(firmNeed, width)
                } else {
                    const words = String(sample.text).split(" ")
                    const longest = words.reduce((a, b) => b.length > a.length ? b : a, "")
                    firmNeed = Math.max(firmNeed, sampleWidth(sample, longest))
                }
            }
            all.push(Math.ceil(need))
            firm.push(Math.ceil(firmNeed))
        }
        measured = { all: all, firm: firm }
    }

    // The declared widths, refitted to what the columns hold, so that no
    // text is cut while another column has room for it. A column that
    // would cut its text takes first what the others have to spare beside
    // their widest text and the width left at the end of the row (a row
    // wider than the card gives up spare width first); then what wrapping
    // texts give up by taking more lines; what is left lets wrapping texts
    // take fewer lines.
    readonly property var widths: fitted(declaredWidths, measured, room)

    function fitted(declared, measured, room) {
        const n = declared.length
        if (measured.all.length !== n)
            return declared
        const widths = declared.slice()
        const all = measured.all
        const firm = measured.firm
        shift(widths, i => firm[i] - widths[i], i => widths[i] - all[i], room)
        shift(widths, i => firm[i] - widths[i], i => widths[i] - firm[i], room)
        shift(widths, i => all[i] - widths[i], i => widths[i] - all[i], room)
        return widths
    }

    // Moves width from the columns with some to spare to those lacking
    // some, each in proportion, and the width left at the end of the row
    // to those lacking; a row wider than the room gives up spare width.
    function shift(widths, lackOf, spareOf, room) {
        const n = widths.length
        const lacking = []
        const spare = []
        let used = 0
        let deficit = 0
        let slack = 0
        for (let i = 0; i < n; ++i) {
            used += widths[i]
            lacking.push(Math.max(0, lackOf(i)))
            spare.push(Math.max(0, spareOf(i)))
            deficit += lacking[i]
            slack += spare[i]
        }
        const free = Math.max(0, room - used)
        const overflow = Math.max(0, used - room)
        const given = Math.min(slack, overflow + Math.max(0, deficit - free))
        const taken = Math.min(deficit, free + Math.max(0, given - overflow))
        for (let i = 0; i < n; ++i) {
            if (slack > 0)
                widths[i] -= spare[i] * given / slack
            if (deficit > 0)
                widths[i] += lacking[i] * taken / deficit
        }
    }

    // The width of a text the model names for a column, drawn in its own
    // font; a row button's with the button's padding.
    function sampleWidth(sample, text) {
        if (sample.button)
            return widthOf(text, buttonText) + 24
        const style = String(sample.style)
        const mono = style.indexOf("mono") >= 0
        ruler.font.family = mono ? Theme.fontMono : Theme.fontUi
        ruler.font.pointSize = Theme.pt(mono ? 12.5 : 14)
        ruler.font.weight = cellWeight(style, sample.kind)
        ruler.text = text
        return ruler.implicitWidth
    }

    // A text's width as a Text draws it in the font of `like` (font
    // metrics alone differ from the drawn text by a pixel or two).
    function widthOf(text, like) {
        like.text = text
        return like.implicitWidth
    }

    // Where a cell's text may run on: over the empty cells to its right
    // (no text, no bar, no row button), as a section heading does.
    function runOnWidth(cells, index, action) {
        let width = widths[index] || 0
        for (let next = index + 1; next < columns.length; ++next) {
            const cell = next < cells.length ? cells[next] : null
            if (cell ? (String(cell.text).length > 0 || String(cell.style).indexOf("bar:") >= 0)
                     : (next === cells.length && action.length > 0))
                break
            width += gap + (widths[next] || 0)
        }
        return width
    }

    Text {
        id: ruler
        visible: false
        textFormat: Text.PlainText
    }
    // The fonts of the headers and of the row buttons.
    Text {
        id: headerText
        visible: false
        textFormat: Text.PlainText
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(11.5)
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.45
    }
    Text {
        id: buttonText
        visible: false
        textFormat: Text.PlainText
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(13)
        font.weight: Font.DemiBold
    }

    signal previewRequested(double docId)

    // The rows take the keys (from the search field, say); nothing when
    // there are none.
    function focusRows() {
        if (list.count > 0)
            list.forceActiveFocus(Qt.TabFocusReason)
    }
    signal confirmRequested(int row, var confirm)

    // The table by keys: the arrows, Page Up and Page Down, Home and End
    // move the selection; Enter opens the selected row as a double click
    // does, and Space presses the button of its row.
    // The row's own record ("partner:12") opens its form; the key of the
    // row's button is Space's, not Enter's.
    function openRow(row) {
        const item = list.itemAtIndex(row)
        if (!item)
            return
        if (Number(item.docId) > 0)
            previewRequested(Number(item.docId))
        else if (item.rowKey.length > 0)
            table.runKey("form:" + item.rowKey)
        else
            table.open(row)
    }
    function rowKeyPressed(event) {
        const count = list.count
        if (count === 0)
            return
        const page = Math.max(1, Math.floor(list.height / 34) - 1)
        const at = list.currentIndex
        let next = -1
        if (event.key === Qt.Key_Down) next = at + 1
        else if (event.key === Qt.Key_Up) next = at < 0 ? 0 : at - 1
        else if (event.key === Qt.Key_PageDown) next = at + page
        else if (event.key === Qt.Key_PageUp) next = at - page
        else if (event.key === Qt.Key_Home) next = 0
        else if (event.key === Qt.Key_End) next = count - 1
        if (next !== -1 || event.key === Qt.Key_Up) {
            next = Math.max(0, Math.min(count - 1, next))
            list.currentIndex = next
            list.positionViewAtIndex(next, ListView.Contain)
            table.select(next)
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && at >= 0) {
            openRow(at)
            event.accepted = true
        } else if (event.key === Qt.Key_Space && at >= 0) {
            const item = list.itemAtIndex(at)
            if (item && item.action.length > 0) {
                if (item.confirm && item.confirm.title)
                    confirmRequested(at, item.confirm)
                else
                    table.activate(at)
            }
            event.accepted = true
        }
    }

    function cellColor(style, kind) {
        if (style.indexOf("danger") >= 0) return Theme.danger
        if (style.indexOf("warn") >= 0) return Theme.warning
        if (style.indexOf("ok") >= 0) return Theme.ok
        if (style.indexOf("green") >= 0 || kind === "section") return Theme.primary
        if (style.indexOf("muted") >= 0) return Theme.textSecondary
        return Theme.text
    }

    function cellWeight(style, kind) {
        if (kind === "total") return Font.Bold
        if (kind === "section" || style.indexOf("bold") >= 0 || style.indexOf("green") >= 0
                || style.indexOf("ok") >= 0 || style.indexOf("warn") >= 0)
            return Font.DemiBold
        return Font.Normal
    }

    // The share of a "bar:NN" word in per cent, at most 100; -1 for none.
    function barShare(style) {
        const m = /bar:(\d+)/.exec(style)
        return m ? Math.min(100, parseInt(m[1], 10)) : -1
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 12
        anchors.bottomMargin: -10
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: list.activeFocus ? Theme.primary : Theme.border
        clip: true

        Item {
            id: titleRow
            x: 1
            y: 1
            width: view.innerWidth
            // One line while the heading fits beside the chips; a long
            // subtitle moves under the title and wraps, and the row grows,
            // so that no word of it is ever cut off. Where the buttons and
            // chips would leave the title less room than it needs (up to
            // 320 px), they go on a line of their own under the heading.
            readonly property bool stacked: width - 2 * view.padding - tools.implicitWidth - 12
                                            < Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, 320)
            height: stacked ? heading.height + tools.height + 26 : Math.max(50, heading.height + 16)

            Flow {
                id: heading
                x: view.padding
                y: titleRow.stacked ? 9 : (titleRow.height - height) / 2
                width: titleRow.stacked ? titleRow.width - 2 * view.padding
                                        : titleRow.width - 2 * view.padding - tools.width - 12
                spacing: 12
                // Title and subtitle side by side share one centre line.
                // Measured apart from the texts, whose own sizes follow the layout.
                readonly property bool oneLine: Math.ceil(titleMetrics.advanceWidth) + 1 + spacing + Math.ceil(subtitleMetrics.advanceWidth) + 1 <= width
                readonly property real lineHeight: Math.max(titleText.implicitHeight, subtitleText.implicitHeight)
                TextMetrics {
                    id: titleMetrics
                    text: view.table.title
                    font: titleText.font
                }
                TextMetrics {
                    id: subtitleMetrics
                    text: view.table.subtitle
                    font: subtitleText.font
                }
                Text {
                    id: titleText
                    objectName: "tableTitle"
                    width: Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, heading.width)
                    height: heading.oneLine ? heading.lineHeight : implicitHeight
                    verticalAlignment: Text.AlignVCenter
                    text: view.table.title
                    textFormat: Text.PlainText
                    // Words stay whole; a title with no room left gives way
                    // with an ellipsis rather than breaking a word.
                    wrapMode: Text.WordWrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    color: Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(16.5)
                    font.weight: Font.DemiBold
                }
                Text {
                    id: subtitleText
                    objectName: "tableSubtitle"
                    visible: text.length > 0
                    width: Math.min(Math.ceil(subtitleMetrics.advanceWidth) + 1, heading.width)
                    height: heading.oneLine ? heading.lineHeight : implicitHeight
                    verticalAlignment: Text.AlignVCenter
                    text: view.table.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textSecondary
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(13)
                }
            }

            Row {
                id: tools
                x: titleRow.stacked ? view.padding : titleRow.width - view.padding - width
                y: titleRow.stacked ? heading.y + heading.height + 8 : (titleRow.height - height) / 2
                spacing: 8
                Repeater {
                    model: view.table.buttons
                    ActionButton {
                        required property var modelData
                        anchors.verticalCenter: parent.verticalCenter
                        height: 30
                        text: modelData.label
                        variant: modelData.primary ? "primary" : "secondary"
                        onClicked: view.table.runKey(modelData.key)
                    }
                }
                Repeater {
                    model: view.table.chips
                    Rectangle {
                        required property var modelData
                        anchors.verticalCenter: parent.verticalCenter
                        width: chipText.implicitWidth + 20
                        height: chipText.implicitHeight + 6
                        radius: height / 2
                        color: modelData.warn ? Theme.warningBg : Theme.chipBg
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.text
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: modelData.text
                            textFormat: Text.PlainText
                            color: modelData.warn ? Theme.warning : Theme.primary
                            font.family: Theme.fontUi
                            font.pointSize: Theme.pt(12.5)
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.borderSoft
            }
        }

        Rectangle {
            id: header
            x: 1
            anchors.top: titleRow.bottom
            width: view.innerWidth
            height: 36
            color: Theme.surfaceAlt

            Row {
                x: view.padding
                height: parent.height
                spacing: view.gap
                Repeater {
                    model: view.columns
                    Text {
                        required property var modelData
                        required property int index
                        width: view.widths[index] !== undefined ? view.widths[index] : 0
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        ToolTip.visible: truncated && headerHover.hovered
                        ToolTip.text: text
                        ToolTip.delay: 500
                        HoverHandler { id: headerHover }
                        color: Theme.textSecondary
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(11.5)
                        font.weight: Font.DemiBold
                        font.capitalization: Font.AllUppercase
                        font.letterSpacing: 0.45
                    }
                }
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        ListView {
            id: list
            x: 1
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: view.innerWidth
            clip: true
            model: view.table
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.Table
            Accessible.name: view.table.title
            objectName: "dataRows"
            activeFocusOnTab: count > 0 || activeFocus
            keyNavigationEnabled: false
            highlightFollowsCurrentItem: false
            currentIndex: -1
            Keys.onPressed: event => view.rowKeyPressed(event)
            // Taking the focus, the list starts at the selected row, else
            // at the first.
            onActiveFocusChanged: {
                if (!activeFocus || currentIndex >= 0 || count === 0)
                    return
                let first = 0
                for (let i = 0; i < count; ++i) {
                    if (view.table.data(view.table.index(i, 0), 261)) {
                        first = i
                        break
                    }
                }
                currentIndex = first
                view.table.select(first)
            }
            Connections {
                target: view.table
                function onModelReset() { list.currentIndex = -1 }
            }

            delegate: Rectangle {
                id: rowItem

                required property int index
                required property var cells
                required property string kind
                required property var docId
                required property string action
                required property bool selected
                required property string link
                required property string rowKey
                required property var confirm

                readonly property bool clickable: docId > 0 || link.length > 0 || rowKey.length > 0
                readonly property int columnCount: view.columns.length

                // The tallest cell whose text wraps ("wrap" in its style);
                // other rows keep one line.
                readonly property real tallest: {
                    let tallest = 0
                    for (let i = 0; i < slots.count; ++i) {
                        const slotItem = slots.itemAt(i)
                        if (slotItem)
                            tallest = Math.max(tallest, slotItem.wrappedHeight)
                    }
                    return tallest
                }

                width: ListView.view.width
                height: Math.max(34, tallest + 14)
                color: kind === "total" ? Theme.surfaceAlt
                     : kind === "section" ? Theme.chipBg
                     : selected ? Theme.selection
                     : (clickable && mouse.containsMouse) ? Theme.surfaceSoft
                     : Theme.surface

                Accessible.role: Accessible.Row
                Accessible.name: cells.map(c => c.text).filter(t => t.length > 0).join(", ")

                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: rowItem.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: {
                        list.currentIndex = rowItem.index
                        list.forceActiveFocus()
                        if (rowItem.docId == 0 && rowItem.link.length > 0)
                            view.table.open(rowItem.index)
                        else
                            view.table.select(rowItem.index)
                    }
                    onDoubleClicked: {
                        if (rowItem.docId > 0)
                            view.previewRequested(rowItem.docId)
                        else if (rowItem.rowKey.length > 0)
                            view.table.runKey("form:" + rowItem.rowKey)
                    }
                }

                Row {
                    x: view.padding
                    height: parent.height
                    spacing: view.gap
                    Repeater {
                        id: slots
                        model: rowItem.columnCount
                        Item {
                            id: slot
                            required property int index
                            readonly property var cell: index < rowItem.cells.length ? rowItem.cells[index] : null
                            readonly property string style: cell ? cell.style : ""
                            readonly property color tint: view.cellColor(style, rowItem.kind)
                            readonly property int share: view.barShare(style)
                            readonly property real wrappedHeight: cellText.wraps && cellText.visible ? cellText.implicitHeight : 0
                            width: view.widths[index] !== undefined ? view.widths[index] : 0
                            height: rowItem.height

                            Rectangle {
                                visible: slot.cell !== null && slot.share >= 0
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(2, slot.width * slot.share / 100)
                                height: 18
                                radius: 4
                                color: slot.tint
                                opacity: 0.18
                            }
                            Text {
                                id: cellText
                                readonly property bool wraps: slot.style.indexOf("wrap") >= 0
                                readonly property bool rightAligned: slot.style.indexOf("right") >= 0
                                                              || !!(view.columns[slot.index] || {}).right
                                visible: slot.cell !== null
                                // A left-aligned text too long for its column
                                // runs on over the empty cells beside it, and
                                // one that wraps wraps only at their end (its
                                // natural width follows its width: not asked).
                                width: !rightAligned && rowItem.kind !== "section" && (wraps || implicitWidth > slot.width)
                                       ? view.runOnWidth(rowItem.cells, slot.index, rowItem.action) : slot.width
                                height: slot.height
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: slot.style.indexOf("right") >= 0 ? Text.AlignRight : Text.AlignLeft
                                text: slot.cell ? slot.cell.text : ""
                                textFormat: Text.PlainText
                                wrapMode: wraps ? Text.WordWrap : Text.NoWrap
                                // A section row has one cell: its heading runs on
                                // over the empty columns beside it.
                                elide: wraps || rowItem.kind === "section" ? Text.ElideNone : Text.ElideRight
                                // What a cut text holds, under the pointer.
                                ToolTip.visible: truncated && cellHover.hovered
                                ToolTip.text: text
                                ToolTip.delay: 500
                                HoverHandler { id: cellHover }
                                color: slot.tint
                                font.family: slot.style.indexOf("mono") >= 0 ? Theme.fontMono : Theme.fontUi
                                font.pointSize: Theme.pt(slot.style.indexOf("mono") >= 0 ? 12.5 : 14)
                                font.weight: view.cellWeight(slot.style, rowItem.kind)
                            }
                            ActionButton {
                                visible: slot.index === rowItem.cells.length && rowItem.action.length > 0
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                height: 26
                                variant: "soft"
                                text: rowItem.action
                                onClicked: {
                                    if (rowItem.confirm && rowItem.confirm.title)
                                        view.confirmRequested(rowItem.index, rowItem.confirm)
                                    else
                                        view.table.activate(rowItem.index)
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    visible: rowItem.selected
                    width: 3
                    height: parent.height
                    color: Theme.primary
                }
                Rectangle {
                    visible: rowItem.kind === "total"
                    width: parent.width
                    height: 1
                    color: Theme.inputBorder
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.rowLine
                }
            }
        }

        Column {
            visible: list.count === 0
            anchors.horizontalCenter: list.horizontalCenter
            y: list.y + 70
            width: Math.min(list.width - 40, 520)
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "inbox"
                size: 34
                color: "#9fb5a9"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.table.emptyText
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
            }
        }
    }
}
