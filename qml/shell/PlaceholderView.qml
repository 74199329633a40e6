import QtQuick
import Tolmo

// The card that stands for a view whose table is not available: the view's
// heading and an empty state naming the plan stage that adds it. Its bottom
// edge reaches 10 pixels under the item, behind what is painted after it,
// so that the visible card ends square.
Item {
    id: view

    property string title
    property string subtitle
    property int stage: 0

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 12
        anchors.bottomMargin: -10
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        clip: true

        Row {
            x: 18
            y: 0
            height: 50
            spacing: 12
            Text {
                objectName: "placeholderTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: view.title
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(16.5)
                font.weight: Font.DemiBold
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: view.subtitle
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }
        }
        Rectangle {
            y: 50
            width: parent.width
            height: 1
            color: Theme.borderSoft
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 120
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "inbox"
                size: 34
                color: "#9fb5a9"
            }
            Text {
                objectName: "placeholderMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                text: view.stage > 0 ? "Този изглед се добавя в етап " + view.stage + " от плана."
                                     : "Няма данни за показване."
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(Theme.fontSize)
            }
        }
    }
}
