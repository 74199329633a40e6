import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The offer of a newer version: its notes, the download's progress and the
// choice to install, postpone or stop. A download is ended only by "Спри".
ModalCard {
    id: dialog

    readonly property bool downloading: Updater.state === "downloading"
    readonly property bool failed: Updater.state === "error"

    width: 480
    closePolicy: downloading ? Popup.NoAutoClose : Popup.CloseOnEscape

    onClosed: {
        if (!downloading)
            Updater.later()
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 22
            text: "Има нова версия " + Updater.newVersion
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(15)
            font.weight: Font.DemiBold
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 4
            text: "Сега работите с версия " + Updater.currentVersion + "."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12.5)
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            visible: Updater.notes.length > 0
            // The notes come from the server: shown as text, never as markup.
            text: Updater.notes
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 14
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12.5)
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            visible: dialog.downloading || dialog.failed
            text: dialog.failed ? Updater.message : Updater.progressText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: dialog.failed ? Theme.danger : Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12.5)
        }

        Rectangle {
            id: track
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            visible: dialog.downloading
            height: 6
            Layout.preferredHeight: 6
            radius: 3
            color: Theme.border

            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: track.width * Math.max(0, Math.min(1, Updater.progress))
                radius: 3
                color: Theme.primary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 10

            Item {
                Layout.fillWidth: true
            }

            ActionButton {
                text: dialog.downloading ? "Спри" : "По-късно"
                Accessible.name: text
                onClicked: {
                    Updater.later()
                    dialog.close()
                }
            }

            ActionButton {
                text: "Инсталирай"
                variant: "primary"
                enabledAction: !dialog.downloading
                Accessible.name: "Инсталирай новата версия"
                onClicked: {
                    if (!dialog.downloading)
                        Updater.install()
                }
            }
        }
    }
}
