import QtQuick
import Tolmo

// Minimise, maximise or restore, and close of the frameless window; macOS
// draws its own. Each acts on the window that holds the row.
Row {
    id: row

    property alias minimizeButton: minimize
    property alias maximizeButton: maximize
    property alias closeButton: close
    readonly property var win: Window.window
    readonly property bool maximized: !!win && win.visibility === Window.Maximized

    component CaptionButton: Rectangle {
        id: caption
        property string icon
        property int iconSize: 19
        property color hoverColor: Theme.hoverOnDark
        signal clicked()

        width: 42
        height: 34
        radius: 6
        color: area.containsMouse ? hoverColor : "transparent"
        Accessible.role: Accessible.Button
        Accessible.onPressAction: clicked()
        Icon {
            anchors.centerIn: parent
            name: caption.icon
            size: caption.iconSize
            color: "white"
        }
        HoverArea {
            id: area
            cursorShape: Qt.ArrowCursor
            onClicked: caption.clicked()
        }
    }

    visible: !App.isMac
    width: visible ? implicitWidth : 0
    height: 34
    spacing: 0

    CaptionButton {
        id: minimize
        icon: "remove"
        Accessible.name: "Минимизиране"
        onClicked: if (row.win) row.win.showMinimized()
    }
    CaptionButton {
        id: maximize
        icon: row.maximized ? "filter_none" : "crop_square"
        iconSize: 16
        Accessible.name: row.maximized ? "Възстановяване" : "Максимизиране"
        onClicked: {
            if (!row.win)
                return
            if (row.maximized)
                row.win.showNormal()
            else
                row.win.showMaximized()
        }
    }
    CaptionButton {
        id: close
        icon: "close"
        hoverColor: Theme.closeHover
        Accessible.name: "Затваряне"
        onClicked: if (row.win) row.win.close()
    }
}
