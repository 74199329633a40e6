import QtQuick
import Tolmo

// The card that stands for a view whose table is not available: the view's
// heading and an empty state. Its bottom
// edge reaches 10 pixels under the item, behind what is painted after it,
// so that the visible card ends square.
Item {
    id: view

    property string title
    property string subtitle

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

        // Title and subtitle on one line while they fit; a long subtitle
        // goes under the title and wraps rather than being cut off.
        Flow {
            id: heading
            x: 18
            width: parent.width - 36
            y: (headingLine.y - height) / 2
            spacing: 12
            // Measured apart from the texts, whose own sizes follow the layout.
            readonly property bool oneLine: Math.ceil(titleMetrics.advanceWidth) + 1 + spacing + Math.ceil(subtitleMetrics.advanceWidth) + 1 <= width
            readonly property real lineHeight: Math.max(titleText.implicitHeight, subtitleText.implicitHeight)
            TextMetrics {
                id: titleMetrics
                text: view.title
                font: titleText.font
            }
            TextMetrics {
                id: subtitleMetrics
                text: view.subtitle
                font: subtitleText.font
            }
            Text {
                id: titleText
                objectName: "placeholderTitle"
                width: Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, heading.width)
                height: heading.oneLine ? heading.lineHeight : implicitHeight
                verticalAlignment: Text.AlignVCenter
                text: view.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(16.5)
                font.weight: Font.DemiBold
            }
            Text {
                id: subtitleText
                objectName: "placeholderSubtitle"
                visible: text.length > 0
                width: Math.min(Math.ceil(subtitleMetrics.advanceWidth) + 1, heading.width)
                height: heading.oneLine ? heading.lineHeight : implicitHeight
                verticalAlignment: Text.AlignVCenter
                text: view.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }
        }
        Rectangle {
            id: headingLine
            y: Math.max(50, heading.height + 16)
            width: parent.width
            height: 1
            color: Theme.borderSoft
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: headingLine.y + 70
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
                text: "Няма данни за показване."
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(Theme.fontSize)
            }
        }
    }
}
