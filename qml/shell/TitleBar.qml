import QtQuick
import QtQuick.Layouts
import Tolmo

// The green top strip: logo, save and undo, the global search, the company
// name with the period pill, and the window buttons. The search field gives
// way first (down to 200 pixels); after that the company name is cut with an
// ellipsis, and the pill only once the name is down to 80 pixels, so that
// the window buttons never leave the screen, however long the name.
Rectangle {
    id: bar

    property string companyName
    property string periodText
    property alias windowButtons: buttons
    property alias searchText: search.text
    readonly property var interactiveItems: [saveBtn, undoBtn, search, pillBox, buttons]

    signal saveClicked()
    signal undoClicked()
    // The period chip opens the choice of the working period.
    signal periodClicked()
    // Down in the search field: the rows it found take the keys.
    signal searchLeft()

    function focusSearch() { search.focusSearch() }
    function clearSearch() { search.clear() }

    component QuickAction: Rectangle {
        id: action
        property string icon
        property bool enabledAction: true
        property string tip
        signal clicked()

        width: 33
        height: 33
        radius: 7
        color: area.containsMouse && enabledAction ? Theme.hoverOnDark : "transparent"
        opacity: enabledAction ? 1 : 0.45
        activeFocusOnTab: enabledAction
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Accessible.onPressAction: if (enabledAction) clicked()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                if (action.enabledAction)
                    action.clicked()
            }
        }
        Icon {
            anchors.centerIn: parent
            name: action.icon
            size: 21
            color: "white"
        }
        FocusRing { onDark: true; visible: action.activeFocus }
        HoverArea {
            id: area
            enabled: action.enabledAction
            onClicked: action.clicked()
        }
    }

    // What the company name and the pill may take once the search field is
    // at its narrowest: everything else keeps its natural width.
    readonly property real nameRoom: width - layout.anchors.leftMargin - layout.anchors.rightMargin
                                     - 30 - 74 - 200 - (buttons.visible ? buttons.width + 6 : 0)
                                     - 7 * layout.spacing
    // The pill is short and says which month every figure is of: the
    // company name gives way to it first, down to 80 pixels.
    readonly property real pillWidth: Math.min(pill.implicitWidth + 22,
                                               Math.max(60, nameRoom - Math.min(company.implicitWidth, 80)))

    implicitHeight: Theme.titleBarHeight
    color: Theme.primary

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: App.isMac ? Theme.macButtonsWidth : 14
        anchors.rightMargin: App.isMac ? 14 : 4
        spacing: 12

        Logo {}
        Row {
            Layout.leftMargin: 6
            spacing: 2
            QuickAction {
                id: saveBtn
                icon: "save"
                tip: "Запис"
                onClicked: bar.saveClicked()
            }
            QuickAction {
                id: undoBtn
                icon: "undo"
                tip: App.undoLabel.length > 0 ? "Отмени: " + App.undoLabel : "Няма какво да се отмени"
                enabledAction: App.undoLabel.length > 0
                onClicked: if (enabledAction) bar.undoClicked()
            }
        }
        Item { Layout.fillWidth: true }
        SearchField {
            id: search
            Layout.preferredWidth: 360
            Layout.maximumWidth: 360
            Layout.minimumWidth: 200
            Layout.fillWidth: true
            onToResults: bar.searchLeft()
        }
        Item { Layout.fillWidth: true }
        Text {
            id: company
            objectName: "companyName"
            text: bar.companyName
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(13.5)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.preferredWidth: Math.min(implicitWidth, Math.max(24, bar.nameRoom - bar.pillWidth))
            Layout.maximumWidth: Layout.preferredWidth
        }
        Rectangle {
            id: pillBox
            objectName: "periodChip"
            visible: bar.periodText.length > 0
            Accessible.role: Accessible.Button
            Accessible.name: bar.periodText
            Accessible.onPressAction: bar.periodClicked()
            activeFocusOnTab: visible
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    bar.periodClicked()
                }
            }
            FocusRing { onDark: true; visible: pillBox.activeFocus }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.periodClicked()
            }
            Layout.preferredWidth: bar.pillWidth
            implicitHeight: pill.implicitHeight + 6
            radius: height / 2
            color: "white"
            Text {
                id: pill
                objectName: "periodChipText"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, pillBox.width - 22)
                text: bar.periodText
                textFormat: Text.PlainText
                color: Theme.primary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        WindowButtons {
            id: buttons
            Layout.leftMargin: 6
        }
    }
}
