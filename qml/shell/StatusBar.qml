import QtQuick
import QtQuick.Layouts
import Tolmo

// The dark bar at the bottom: the T-account switch, the drafts and the
// notices at the left, the turnovers of the period and their difference at
// the right. Only the amounts, which the program formats itself, are styled
// text; they are still escaped, so nothing in them can become markup.
Rectangle {
    id: bar

    property bool showTAccount: true
    // Off while no company is open or its user has not signed in yet.
    property bool showFigures: true
    property bool tAccountOn: false
    property int draftCount: 0
    property int noticeCount: 0
    property string turnoverDebit: "0,00"
    property string turnoverCredit: "0,00"
    property string difference: "0,00"

    signal tAccountToggled()
    signal draftsClicked()
    signal noticesClicked()

    function escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;")
    }
    function amount(label, value) {
        return label + "<b><font color=\"#ffffff\">" + escaped(value) + "</font></b>"
    }

    component StatusText: Text {
        color: Theme.textOnDark
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(13.5)
        textFormat: Text.PlainText
        linkColor: "white"
    }

    component StatusAction: Item {
        id: action
        property string icon
        property string text
        property color tint: Theme.textOnDark
        signal clicked()

        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                action.clicked()
            }
        }
        FocusRing {
            anchors.margins: -5
            radius: 6
            onDark: true
            visible: action.activeFocus
        }

        Row {
            id: content
            spacing: 7
            Icon {
                name: action.icon
                size: 19
                color: action.tint
                anchors.verticalCenter: parent.verticalCenter
            }
            StatusText {
                text: action.text
                color: action.tint
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        HoverArea { onClicked: action.clicked() }
    }

    implicitHeight: Theme.statusBarHeight
    color: Theme.statusBar

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 22

        StatusAction {
            visible: bar.showTAccount
            icon: "vertical_split"
            text: "Т-сметка"
            tint: bar.tAccountOn ? Theme.okOnDark : Theme.textOnDark
            onClicked: bar.tAccountToggled()
        }
        StatusAction {
            visible: bar.showFigures
            icon: "edit_note"
            text: "Чернови: " + bar.draftCount
            onClicked: bar.draftsClicked()
        }
        StatusAction {
            visible: bar.showFigures && bar.noticeCount > 0
            icon: "notifications"
            text: "Известия: " + bar.noticeCount
            tint: Theme.warnOnDark
            onClicked: bar.noticesClicked()
        }
        Item { Layout.fillWidth: true }
        StatusText {
            visible: bar.showFigures
            objectName: "turnoverDebit"
            textFormat: Text.StyledText
            text: bar.amount("Оборот Дт: ", bar.turnoverDebit)
        }
        StatusText {
            visible: bar.showFigures
            objectName: "turnoverCredit"
            textFormat: Text.StyledText
            text: bar.amount("Оборот Кт: ", bar.turnoverCredit)
        }
        // Green only for a difference of zero; anything else, or a figure
        // that could not be read (empty), is a warning.
        Row {
            readonly property bool balanced: bar.difference === "0,00"
            visible: bar.showFigures
            spacing: 6
            Icon {
                name: parent.balanced ? "check_circle" : "error"
                size: 18
                color: parent.balanced ? Theme.okOnDark : Theme.warnOnDark
                anchors.verticalCenter: parent.verticalCenter
            }
            StatusText {
                objectName: "difference"
                text: bar.difference.length > 0 ? "Разлика " + bar.difference : "Разликата не е изчислена"
                color: parent.balanced ? Theme.okOnDark : Theme.warnOnDark
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
