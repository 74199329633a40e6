import QtQuick
import Tolmo

// The transient message: a dark pill at the bottom centre that fades in,
// stays 3 seconds (5 for an error) and fades out by itself. The text is
// shown as plain text: messages carry names typed by users.
Rectangle {
    id: toast

    property bool error: false

    function show(message, isError) {
        label.text = message === undefined || message === null ? "" : String(message)
        error = !!isError
        hideTimer.restart()
        state = "shown"
    }

    // The widest line the message takes; a longer one wraps, a path
    // anywhere, so that every word and folder of it shows.
    readonly property real lineWidth: Math.max(120, Math.min(700, (parent ? parent.width : 760) - 92))

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 56
    width: row.implicitWidth + 32
    height: row.implicitHeight + 20
    radius: 10
    color: Theme.text
    opacity: 0
    visible: opacity > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 9
        Icon {
            name: toast.error ? "error" : "check_circle"
            size: 19
            color: toast.error ? "#f2a7a0" : Theme.okOnDark
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            objectName: "toastLabel"
            // Measured apart: a wrapped text reports its wrapped width.
            width: Math.min(Math.ceil(measure.advanceWidth) + 1, toast.lineWidth)
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            color: "white"
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(13.5)
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    TextMetrics {
        id: measure
        text: label.text
        font: label.font
    }

    Timer {
        id: hideTimer
        interval: toast.error ? 5000 : 3000
        onTriggered: toast.state = ""
    }

    states: State {
        name: "shown"
        PropertyChanges { target: toast; opacity: 1 }
    }
    transitions: Transition {
        NumberAnimation { property: "opacity"; duration: 180; easing.type: Easing.OutCubic }
    }
}
