import QtQuick
import QtQuick.Controls
import Tolmo

// The band of commands of the current tab: captioned groups of large buttons
// that scroll sideways when the window is narrow, and the "Още" menu of the
// less used commands. It draws the records it is given, marks them from the
// window's conditions and labels, and hands back whatever the user runs.
Rectangle {
    id: ribbon

    property var groups: []
    property string activeView
    property var conditions: ({})
    property var labels: ({})
    property var more: []

    signal buttonClicked(var button)

    // The window may judge a condition for one entry itself (a new document
    // needs the right of its kind's module, whichever tab shows it): a
    // function of the condition's name and the entry, answering true, false
    // or undefined for "as the map says".
    property var entryCondition: null

    function holds(name, entry) {
        if (!name)
            return false
        if (entry && entryCondition) {
            const own = entryCondition(name, entry)
            if (own !== undefined)
                return own
        }
        return conditions[name] === true
    }

    implicitHeight: Theme.ribbonHeight
    color: Theme.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    // The room the groups have without the scroll arrows; when they need
    // more, an arrow at each end of the row scrolls it, so that a mouse
    // reaches every button and the row shows that it goes on.
    readonly property real room: width - 8 - (more.length > 0 ? moreButton.width + 12 : 0)
    readonly property bool overflows: groupRow.width > room + 0.5

    function scrollBy(step) {
        const end = Math.max(0, scroller.contentWidth - scroller.width)
        scroller.contentX = Math.max(0, Math.min(end, scroller.contentX + step))
    }

    // The arrows move a page at a time and stop at a button's edge: the
    // button cut at the far side becomes the first one shown whole.
    function buttonSpans() {
        const spans = []
        for (let i = 0; i < groupRow.children.length; ++i) {
            const group = groupRow.children[i]
            if (!group.buttonRow)
                continue
            for (let j = 0; j < group.buttonRow.children.length; ++j) {
                const b = group.buttonRow.children[j]
                if (b.width > 0 && b.visible) {
                    const x = b.mapToItem(groupRow, 0, 0).x
                    spans.push({ from: x, to: x + b.width })
                }
            }
        }
        return spans
    }
    function pageRight() {
        const shownTo = scroller.contentX + scroller.width
        const cut = buttonSpans().find(s => s.to > shownTo + 0.5)
        scrollBy(cut ? Math.max(1, cut.from - 8 - scroller.contentX) : scroller.width)
    }
    function pageLeft() {
        const cut = buttonSpans().reverse().find(s => s.from < scroller.contentX - 0.5)
        scrollBy(cut ? Math.min(-1, cut.to + 8 - scroller.width - scroller.contentX) : -scroller.width)
    }

    Flickable {
        id: scroller
        objectName: "ribbonScroller"
        anchors.fill: parent
        anchors.leftMargin: 8 + (ribbon.overflows ? scrollLeft.width : 0)
        anchors.topMargin: 10
        anchors.bottomMargin: 6
        anchors.rightMargin: (ribbon.more.length > 0 ? moreButton.width + 12 : 0)
                             + (ribbon.overflows ? scrollRight.width : 0)
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentWidth: groupRow.width
        contentHeight: height

        // A mouse wheel turns the row sideways.
        WheelHandler {
            orientation: Qt.Vertical
            onWheel: event => ribbon.scrollBy(-event.angleDelta.y / 2)
        }

        Row {
            id: groupRow
            height: scroller.height
            Repeater {
                model: ribbon.groups
                delegate: Item {
                    id: group
                    required property var modelData
                    readonly property Item buttonRow: buttons
                    height: groupRow.height
                    // A caption longer than its buttons widens the group
                    // rather than running under its neighbours.
                    width: Math.max(buttons.implicitWidth, groupCaption.implicitWidth) + 16

                    Row {
                        id: buttons
                        x: 8
                        spacing: 2
                        Repeater {
                            model: group.modelData.buttons || []
                            delegate: RibbonButton {
                                required property var modelData
                                icon: modelData.icon || ""
                                label: modelData.action && ribbon.labels[modelData.action]
                                       ? ribbon.labels[modelData.action] : (modelData.label || "")
                                primary: modelData.primary === true
                                active: (!!modelData.view && modelData.view === ribbon.activeView)
                                        || ribbon.holds(modelData.toggle)
                                disabled: !!modelData.needs && !ribbon.holds(modelData.needs, modelData)
                                onClicked: ribbon.buttonClicked(modelData)
                                // Keep the focused button in sight while tabbing.
                                onActiveFocusChanged: if (activeFocus) {
                                    const p = mapToItem(groupRow, 0, 0)
                                    if (p.x < scroller.contentX)
                                        scroller.contentX = p.x
                                    else if (p.x + width > scroller.contentX + scroller.width)
                                        scroller.contentX = Math.min(p.x + width - scroller.width,
                                                                     Math.max(0, scroller.contentWidth - scroller.width))
                                }
                            }
                        }
                    }
                    Text {
                        id: groupCaption
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: group.modelData.label || ""
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(10.5)
                        font.weight: Font.DemiBold
                        font.letterSpacing: Theme.capsSpacing
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Theme.borderSoft
                    }
                }
            }
        }
    }

    RibbonScrollArrow {
        id: scrollLeft
        objectName: "ribbonScrollLeft"
        visible: ribbon.overflows
        x: 8
        y: 10
        height: scroller.height
        icon: "chevron_left"
        disabled: scroller.contentX <= 0.5
        onClicked: ribbon.pageLeft()
    }

    RibbonScrollArrow {
        id: scrollRight
        objectName: "ribbonScrollRight"
        visible: ribbon.overflows
        x: scroller.x + scroller.width
        y: 10
        height: scroller.height
        icon: "chevron_right"
        disabled: scroller.contentX >= scroller.contentWidth - scroller.width - 0.5
        onClicked: ribbon.pageRight()
    }

    Rectangle {
        visible: ribbon.more.length > 0
        y: 10
        width: 1
        height: ribbon.height - 16
        x: moreButton.x - 5 - width
        color: Theme.borderSoft
    }

    RibbonButton {
        id: moreButton
        visible: ribbon.more.length > 0
        y: 10
        x: ribbon.width - 6 - width
        icon: "more_horiz"
        label: "Още"
        active: moreMenu.visible
        onClicked: moreMenu.visible ? moreMenu.close() : moreMenu.open()

        Popup {
            id: moreMenu

            // The menu never runs below the window: it is capped to the room
            // under the button and scrolls (some menus have twenty entries).
            property real room: moreList.contentHeight + 8

            function measureRoom() {
                const win = moreButton.Window.window
                if (!win)
                    return
                const top = moreButton.mapToItem(null, 0, moreButton.height + 6).y
                room = Math.max(80, win.height - top - 8)
            }

            onAboutToShow: measureRoom()

            // As wide as the longest entry, within the window; an entry
            // longer than the window is wide goes on to a second line.
            readonly property real widestEntry: {
                let widest = 0
                for (const entry of ribbon.more)
                    widest = Math.max(widest, entryMetrics.advanceWidth(String(entry.label)))
                return Math.ceil(widest)
            }

            FontMetrics {
                id: entryMetrics
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
            }

            x: moreButton.width - width
            y: moreButton.height + 6
            width: Math.max(290, Math.min(widestEntry + 40, (moreButton.Window.width || 0) - 16))
            height: Math.min(moreList.contentHeight + 8, room)
            padding: 4
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onOpened: moreList.forceActiveFocus()

            background: Rectangle {
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: Theme.inputBorder
            }

            contentItem: ListView {
                id: moreList
                objectName: "moreList"
                clip: true
                Accessible.role: Accessible.PopupMenu
                Accessible.name: "Още"
                model: ribbon.more
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 0
                keyNavigationWraps: false
                ScrollBar.vertical: ScrollBar { policy: moreList.contentHeight > moreList.height
                                                        ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                onModelChanged: currentIndex = 0
                // The entry reached with the arrows stays in sight.
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)

                function run(index) {
                    const entry = ribbon.more[index]
                    if (!entry)
                        return
                    if (entry.needs && !ribbon.holds(entry.needs, entry))
                        return
                    moreMenu.close()
                    ribbon.buttonClicked(entry)
                }

                Keys.onReturnPressed: run(currentIndex)
                Keys.onEnterPressed: run(currentIndex)

                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property bool off: !!modelData.needs && !ribbon.holds(modelData.needs, modelData)

                    width: moreList.width
                    height: Math.max(34, entryText.implicitHeight + 14)
                    radius: 6
                    color: off ? "transparent"
                         : (ListView.isCurrentItem || entryArea.containsMouse) ? Theme.selection : "transparent"
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.label

                    Text {
                        id: entryText
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.label
                        textFormat: Text.PlainText
                        color: entry.off ? Theme.disabledText : Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(14)
                        wrapMode: Text.Wrap
                    }
                    HoverArea {
                        id: entryArea
                        enabled: !entry.off
                        onClicked: moreList.run(entry.index)
                    }
                }
            }
        }
    }
}
