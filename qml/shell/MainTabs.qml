import QtQuick
import Tolmo

// The green strip of module tabs under the title bar. It marks the current
// module and reports a click (or Space and Enter on the focused tab).
Rectangle {
    id: strip

    property string currentTab

    signal tabClicked(string key)

    implicitHeight: Theme.tabBarHeight
    color: Theme.primary

    // On a narrow window (a small screen at a large zoom) the tabs close up
    // first; when even that is not enough the row scrolls, and the current
    // tab is kept in view, so that every tab stays reachable.
    readonly property real labelsWidth: {
        let total = 0
        for (let i = 0; i < tabs.count; ++i) {
            const item = tabs.itemAt(i)
            if (item)
                total += item.labelWidth
        }
        return total
    }
    readonly property real padding: tabs.count === 0 ? 24
        : Math.max(8, Math.min(24, (width - 28 - labelsWidth) / tabs.count))

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        contentWidth: row.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        function reveal(item) {
            if (item.x < contentX)
                contentX = item.x
            else if (item.x + item.width > contentX + width)
                contentX = item.x + item.width - width
        }

        Row {
            id: row
            anchors.bottom: parent.bottom
            Repeater {
                id: tabs
                model: Navigation.tabs
                delegate: Item {
                    id: tab
                    required property var modelData
                    readonly property bool active: modelData.key === strip.currentTab
                    readonly property real labelWidth: label.implicitWidth

                    onActiveChanged: if (active) Qt.callLater(flick.reveal, tab)
                    onActiveFocusChanged: if (activeFocus) Qt.callLater(flick.reveal, tab)
                    width: label.implicitWidth + strip.padding
                    height: 36
                    activeFocusOnTab: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.onPressAction: strip.tabClicked(modelData.key)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            strip.tabClicked(tab.modelData.key)
                        }
                    }

                    // Rounded at the top only: the lower corners are squared off
                    // by a plain strip over the bottom half.
                    Item {
                        anchors.fill: parent
                        clip: true
                        Rectangle {
                            width: parent.width
                            height: parent.height + 9
                            radius: 9
                            color: tab.active ? Theme.surface : area.containsMouse ? Theme.hoverTab : "transparent"
                        }
                    }
                    Text {
                        id: label
                        anchors.centerIn: parent
                        text: tab.modelData.label
                        textFormat: Text.PlainText
                        color: tab.active ? Theme.primary : "white"
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(14)
                        font.weight: tab.active ? Font.DemiBold : Font.Medium
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: 7
                        color: "transparent"
                        border.width: 2
                        border.color: tab.active ? Theme.primary : "white"
                        visible: tab.activeFocus
                    }
                    HoverArea {
                        id: area
                        onClicked: strip.tabClicked(tab.modelData.key)
                    }
                }
            }
        }
    }
}
