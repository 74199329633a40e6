import QtQuick
import Tolmo

// What the window shows while no company is open: why (the reason a company
// did not open, with the database's own words as a detail line) and the ways
// on: the list of companies, where a backup can be restored, and a new one.
Item {
    id: view

    property string message

    signal newCompanyRequested()
    // A backup chosen to restore: the window asks before it acts.
    signal restoreRequested(string label, string path)

    property var choices: ({ companies: [], backups: [] })
    function reload() { choices = App.startChoices() }
    onVisibleChanged: if (visible) reload()
    Component.onCompleted: if (visible) reload()

    // The reason is the first line; "Подробности: …" lines are the detail.
    readonly property var lines: message.split("\n")

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 640)
            spacing: 12

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "domain_disabled"
                size: 40
                color: Theme.textMuted
            }
            Text {
                objectName: "noCompanyMessage"
                width: parent.width
                text: view.lines[0]
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(16)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "noCompanyDetail"
                width: parent.width
                visible: text.length > 0
                text: view.lines.slice(1).join("\n")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(12.5)
            }
            component Choice: Rectangle {
                id: choice
                property string label
                property string note
                property string icon
                signal chosen()
                width: parent.width
                height: 40
                radius: 6
                color: area.containsMouse ? Theme.surfaceSoft : "transparent"
                border.width: 1
                border.color: Theme.borderSoft
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    spacing: 10
                    Icon { name: choice.icon; size: 18; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: choice.width - 60
                        text: choice.label + (choice.note.length > 0 ? " · " + choice.note : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(13)
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choice.chosen()
                }
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
            Text {
                width: parent.width
                visible: (view.choices.backups || []).length > 0
                text: "Проверени архиви на фирмата"
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
                font.weight: Font.DemiBold
            }
            Repeater {
                model: (view.choices.backups || []).slice(0, 5)
                Choice {
                    objectName: "backupChoice"
                    required property var modelData
                    label: modelData.label
                    note: ""
                    icon: "settings_backup_restore"
                    onChosen: view.restoreRequested(modelData.label, modelData.path)
                }
            }
            Text {
                width: parent.width
                visible: (view.choices.companies || []).length > 0
                text: "Фирми"
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
                font.weight: Font.DemiBold
            }
            Repeater {
                model: (view.choices.companies || []).slice(0, 8)
                Choice {
                    objectName: "companyChoice"
                    required property var modelData
                    label: modelData.name
                    note: modelData.error.length > 0 ? "не се отваря" : ""
                    icon: "domain"
                    onChosen: App.switchCompany(modelData.path)
                }
            }
            ActionButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Нова фирма"
                variant: "primary"
                onClicked: view.newCompanyRequested()
            }
        }
    }
}
