import QtQuick
import QtQuick.Controls.Basic
import Tolmo

// The operations tab: one card with the column header and the journal's
// rows (document rows and, under an expanded document, its entry lines),
// and below it, when switched on, the T-accounts of the selected line. The
// rows, the expansion and the selection are the model's; the view passes
// clicks on and keeps only its column widths.
Item {
    id: view

    required property JournalModel journal
    required property DocumentActions actions
    property bool tAccountOn: false

    signal previewRequested(double docId)

    // The rows take the keys (from the search field, say); nothing when
    // there are none.
    function focusRows() {
        if (list.count > 0)
            list.forceActiveFocus(Qt.TabFocusReason)
    }

    // The number, the date and the amount keep their widths; the text
    // columns share the rest and give way as the window narrows (a small
    // screen at a large zoom): the partner and basis first, down to 100,
    // then the accounts, down to 110 each, then the document, down to 150;
    // narrower still, all three alike, down to 40, 70 and 100.
    readonly property real wChev: 40
    readonly property real wNo: 44
    readonly property real wDate: 90
    readonly property real wAmount: 120
    readonly property real innerWidth: card.width - 2
    readonly property var textWidths: {
        const room = innerWidth - wChev - wNo - wDate - wAmount
        if (room >= 236 + 2 * 160 + 80) {
            const side = Math.max(160, Math.min(240, (innerWidth - 530) / 3))
            return { doc: 236, side: side, flex: Math.max(80, room - 236 - 2 * side) }
        }
        const flex = Math.max(100, room - 236 - 2 * 160)
        const side = Math.max(110, Math.min(160, (room - flex - 236) / 2))
        const doc = Math.max(150, room - flex - 2 * side)
        const excess = flex + 2 * side + doc - room
        const spare = (flex - 40) + 2 * (side - 70) + (doc - 100)
        const f = excess > 0 ? Math.min(1, excess / spare) : 0
        return { doc: doc - (doc - 100) * f, side: side - (side - 70) * f, flex: flex - (flex - 40) * f }
    }
    readonly property real wDoc: textWidths.doc
    readonly property real wSide: textWidths.side
    readonly property real wFlex: textWidths.flex

    // A journal command on the document selected now. The id is taken at
    // this moment, when the window asks its question, so that a reload
    // before the answer cannot turn the command onto another document.
    // The returned function runs the command; after a storno or a copy
    // the new document is selected.
    function commandFor(kind) {
        const id = journal.selectedId
        return function() {
            if (id <= 0)
                return 0
            let result = 0
            if (kind === "post") result = actions.post(id)
            else if (kind === "storno") result = actions.storno(id)
            else if (kind === "clone") result = actions.clone(id)
            else if (kind === "delete") result = actions.deleteDraft(id)
            else if (kind === "creditNote") result = actions.creditNote(id)
            if (result > 0 && (kind === "storno" || kind === "clone"))
                journal.select(result, -1)
            return result
        }
    }

    // A click goes to the model. The rows are rebuilt after a toggle, so the
    // second click of a double click may reach a new delegate of the same
    // row: the double click is told by the row and the time, not by the
    // delegate, and asks for the document without toggling it again.
    property var lastClick: ({ doc: 0, line: -2, at: 0 })
    function rowClicked(docId, line, isDocument) {
        const now = Date.now()
        const last = lastClick
        if (last.doc === docId && last.line === line && now - last.at <= Qt.styleHints.mouseDoubleClickInterval) {
            lastClick = { doc: 0, line: -2, at: 0 }
            previewRequested(docId)
            return
        }
        lastClick = { doc: docId, line: line, at: now }
        if (isDocument)
            journal.toggle(docId)
        else
            journal.select(docId, line)
    }

    // The journal by keys: the arrows, Page Up and Page Down, Home and End
    // move the selection over the rows shown; Enter opens the selected
    // document as a double click does, and Space opens or closes its lines.
    function rowKeyPressed(event) {
        const count = list.count
        if (count === 0)
            return
        const page = Math.max(1, Math.floor(list.height / 32) - 1)
        const at = journal.selectedId > 0 ? journal.rowOf(journal.selectedId, journal.selectedLine) : -1
        let next = -2
        if (event.key === Qt.Key_Down) next = at + 1
        else if (event.key === Qt.Key_Up) next = at - 1
        else if (event.key === Qt.Key_PageDown) next = at + page
        else if (event.key === Qt.Key_PageUp) next = at - page
        else if (event.key === Qt.Key_Home) next = 0
        else if (event.key === Qt.Key_End) next = count - 1
        if (next !== -2) {
            next = Math.max(0, Math.min(count - 1, next))
            journal.select(journal.docIdAt(next), journal.lineAt(next))
            list.positionViewAtIndex(next, ListView.Contain)
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && journal.selectedId > 0) {
            previewRequested(journal.selectedId)
            event.accepted = true
        } else if (event.key === Qt.Key_Space && journal.selectedId > 0) {
            journal.toggle(journal.selectedId)
            event.accepted = true
        }
    }

    // The row at the top of the list before a rebuild, found again after
    // it, so that the rows the user sees stay in place.
    property var anchor: null
    Connections {
        target: view.journal
        // The list's own moves while its rows are replaced are no scrolling
        // of the user's: they read no page.
        function onAboutToRebuild() {
            list.rebuilding = true
            const row = list.indexAt(0, list.contentY + 1)
            view.anchor = row < 0 ? null : { doc: view.journal.docIdAt(row), line: view.journal.lineAt(row),
                                             offset: list.contentY - list.originY - row * 32 }
        }
        function onLayoutRebuilt() {
            const a = view.anchor
            view.anchor = null
            let row = a ? view.journal.rowOf(a.doc, a.line) : -1
            if (a && row < 0)
                row = view.journal.rowOf(a.doc, -1)
            if (row >= 0) {
                list.forceLayout()
                list.contentY = list.originY + Math.max(0, Math.min(row * 32 + a.offset, list.contentHeight - list.height))
            }
            list.lastY = list.contentY
            list.rebuilding = false
        }
        function onSearchArrived() {
            list.positionViewAtBeginning()
            list.lastY = list.contentY
        }
    }

    component Cell: Text {
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(14)
        font.weight: Font.Normal
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        height: 32
    }
    component Mono: Cell {
        font.family: Theme.fontMono
        font.pointSize: Theme.pt(13)
        font.weight: Font.Medium
    }
    component TwoPart: Item {
        id: two
        property string first
        property color firstColor: Theme.text
        property string second
        property bool secondMono: false
        height: 32
        Cell {
            id: firstText
            text: two.first
            color: two.firstColor
            font.weight: Font.DemiBold
            width: Math.min(implicitWidth, two.width - 8)
        }
        Cell {
            x: firstText.width + 5
            width: Math.max(0, two.width - x - 8)
            text: two.second
            color: Theme.textSecondary
            font.family: two.secondMono ? Theme.fontMono : Theme.fontUi
            font.pointSize: Theme.pt(two.secondMono ? 12.5 : 14)
        }
    }
    component AccountCell: Item {
        id: acc
        property string code
        property string name
        height: 32
        Mono {
            id: codeText
            text: acc.code
            font.weight: Font.DemiBold
            elide: Text.ElideNone
        }
        Cell {
            x: codeText.implicitWidth + 6
            width: Math.max(0, acc.width - x - 10)
            text: acc.name
            color: Theme.textSubtle
            font.pointSize: Theme.pt(12.5)
        }
    }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        anchors.bottom: tPanel.visible ? tPanel.top : parent.bottom
        anchors.bottomMargin: tPanel.visible ? 0 : -10
        radius: 8
        color: Theme.surface
        border.color: list.activeFocus ? Theme.primary : Theme.border
        border.width: 1
        clip: true

        Rectangle {
            id: header
            x: 1
            y: 1
            width: view.innerWidth
            height: 37
            color: Theme.surfaceAlt
            radius: 7
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 8
                color: header.color
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
            Row {
                height: parent.height
                Repeater {
                    model: [
                        { t: "", w: view.wChev },
                        { t: "№", w: view.wNo },
                        { t: "ДАТА", w: view.wDate },
                        { t: "ДОКУМЕНТ", w: view.wDoc },
                        { t: "КОНТРАГЕНТ · ОСНОВАНИЕ", w: view.wFlex },
                        { t: "ДЕБИТ", w: view.wSide },
                        { t: "КРЕДИТ", w: view.wSide },
                        { t: "СУМА, EUR", w: view.wAmount - 18, right: true }
                    ]
                    // A caption cut short keeps a gap before the next.
                    delegate: Caps {
                        required property var modelData
                        width: modelData.w
                        rightPadding: modelData.right ? 0 : 8
                        height: header.height
                        text: modelData.t
                        color: Theme.textSecondary
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
                        elide: Text.ElideRight
                    }
                }
            }
        }

        ListView {
            id: list
            x: 1
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: view.innerWidth
            clip: true
            model: view.journal
            boundsBehavior: Flickable.StopAtBounds
            objectName: "journalRows"
            activeFocusOnTab: count > 0 || activeFocus
            keyNavigationEnabled: false
            Keys.onPressed: event => view.rowKeyPressed(event)
            // Taking the focus with nothing selected, the journal selects
            // its first row.
            onActiveFocusChanged: {
                if (activeFocus && !view.journal.hasSelection && count > 0)
                    view.journal.select(view.journal.docIdAt(0), view.journal.lineAt(0))
            }
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            // The journal reads its rows a page at a time: going down, two
            // screens before the end of those read, the next page; going
            // up, two screens before their top, the page above, when the
            // pages above were let go on the way down. Each way reads only
            // ahead of itself, so that a page read on one side never drops
            // the one just read on the other.
            property bool goingUp: false
            // Where the list last turned, or its farthest point since: a
            // turn takes a row's height, so that the list settling at an
            // end by a fraction of a pixel reads no page on the other side.
            property real lastY: 0
            property bool rebuilding: false
            function fetchIfNear() {
                const y = contentY - originY
                if (!goingUp && contentHeight - y - height < 2 * height)
                    view.journal.fetchRows()
                if (goingUp && y < 2 * height)
                    view.journal.fetchRowsAbove()
            }
            onContentYChanged: {
                if (rebuilding)
                    return
                if (goingUp ? contentY > lastY + 32 : contentY < lastY - 32)
                    goingUp = !goingUp
                if (goingUp ? contentY < lastY : contentY > lastY)
                    lastY = contentY
                else if (Math.abs(contentY - lastY) > 32)
                    lastY = contentY
                fetchIfNear()
            }
            onHeightChanged: fetchIfNear()
            onCountChanged: fetchIfNear()
            Accessible.role: Accessible.Table
            Accessible.name: "Журнал на операциите"

            delegate: Rectangle {
                id: row
                required property bool isDocument
                required property double docId
                required property int line
                required property string numberLabel
                required property string date
                required property string title
                required property string docNumber
                required property string partner
                required property string basis
                required property string status
                required property string statusKey
                required property string total
                required property bool expanded
                required property bool selected
                required property string note
                required property string debit
                required property string debitName
                required property string credit
                required property string creditName
                required property string amount

                width: ListView.view.width
                height: 32
                color: isDocument ? (selected ? Theme.selectionStrong : Theme.chipBg)
                                  : (selected ? Theme.selection : Theme.surface)
                Accessible.role: Accessible.Row
                Accessible.name: isDocument
                                 ? title + " " + docNumber + ", " + partner + ", " + status
                                 : note + ", дебит " + debit + ", кредит " + credit + ", " + amount

                Rectangle {
                    width: 3
                    height: parent.height
                    color: Theme.primary
                    visible: row.selected
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: row.isDocument ? "#e0e8e3" : Theme.rowLine
                }

                Row {
                    visible: row.isDocument
                    height: row.height
                    Item {
                        width: view.wChev
                        height: 32
                        Icon {
                            anchors.centerIn: parent
                            name: row.expanded ? "expand_more" : "chevron_right"
                        }
                    }
                    Mono {
                        width: view.wNo
                        text: row.numberLabel
                        color: Theme.textSecondary
                    }
                    Mono {
                        width: view.wDate
                        text: row.date
                    }
                    TwoPart {
                        width: view.wDoc
                        first: row.title
                        second: row.docNumber
                        secondMono: true
                    }
                    TwoPart {
                        width: view.wFlex + view.wSide - 12
                        first: row.partner
                        firstColor: Theme.primary
                        second: "· " + row.basis
                    }
                    Item { width: 12; height: 32 }
                    Cell {
                        width: view.wSide
                        text: row.status
                        font.pointSize: Theme.pt(12.5)
                        font.weight: Font.Medium
                        color: row.statusKey === "draft" ? Theme.warning
                             : row.statusKey === "reversed" ? Theme.danger
                             : row.statusKey === "storno" ? Theme.textSecondary : Theme.ok
                    }
                    Cell {
                        width: view.wAmount - 18
                        text: row.total
                        horizontalAlignment: Text.AlignRight
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                }

                Row {
                    visible: !row.isDocument
                    height: row.height
                    Item { width: view.wChev; height: 32 }
                    Mono {
                        width: view.wNo
                        text: row.numberLabel
                        font.pointSize: Theme.pt(12.5)
                        font.weight: Font.Normal
                        color: Theme.textSecondary
                    }
                    Item { width: view.wDate; height: 32 }
                    Cell {
                        width: view.wDoc + view.wFlex - 12
                        text: row.note
                    }
                    Item { width: 12; height: 32 }
                    AccountCell {
                        width: view.wSide
                        code: row.debit
                        name: row.debitName
                    }
                    AccountCell {
                        width: view.wSide
                        code: row.credit
                        name: row.creditName
                    }
                    Cell {
                        width: view.wAmount - 18
                        text: row.amount
                        horizontalAlignment: Text.AlignRight
                        font.weight: Font.DemiBold
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        list.forceActiveFocus()
                        view.rowClicked(row.docId, row.line, row.isDocument)
                    }
                }
            }

            Column {
                visible: list.count === 0 && !view.journal.waiting && !view.journal.searching
                anchors.horizontalCenter: parent.horizontalCenter
                y: 70
                spacing: 10
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "inbox"
                    size: 34
                    color: "#9fb5a9"
                }
                Text {
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(14)
                    text: view.journal.filter !== "" ? "Няма документи, които отговарят на търсенето."
                                                     : "Няма документи за периода."
                }
            }
        }
    }

    // A search read beside the window: the rows of the text before stay
    // until those of the new one arrive, and the journal says it is
    // searching once that takes long enough to be seen.
    Timer {
        id: searchShownDelay
        interval: 150
        running: view.journal.searching
        onTriggered: searchNote.shown = true
    }
    Connections {
        target: view.journal
        function onSearchingChanged() {
            if (!view.journal.searching)
                searchNote.shown = false
        }
    }
    Rectangle {
        id: searchNote
        objectName: "journalSearching"
        property bool shown: false
        visible: shown && view.journal.searching
        // In the column header, over the empty end of the credit's title.
        anchors.right: card.right
        anchors.verticalCenter: card.top
        anchors.verticalCenterOffset: 1 + 37 / 2
        anchors.rightMargin: 1 + view.wAmount + 6
        width: searchText.implicitWidth + 20
        height: 24
        radius: 12
        color: Theme.surface
        border.color: Theme.border
        border.width: 1
        Text {
            id: searchText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: "Търсене…"
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12.5)
        }
    }

    TAccountPanel {
        id: tPanel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 190
        visible: view.tAccountOn
        actions: view.actions
        debitCode: view.journal.selectedDebit
        creditCode: view.journal.selectedCredit
    }
}
