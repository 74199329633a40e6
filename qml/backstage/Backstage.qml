import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The "Файл" view over the whole window: the green column of pages at the
// left, and at the right a dark strip with the company name and the window
// buttons over the open page (the "Нов" page, the page's table, or the
// placeholder while that table is not available). It changes nothing by
// itself, not even its own page.
Item {
    id: backstage

    property string page: "new"
    property string companyName
    required property TableModel table
    property alias windowButtons: buttons
    readonly property var interactiveItems: [backButton, buttons]
    readonly property var current: Navigation.backstage.find(entry => entry.key === page)

    signal pageSelected(string key)
    signal exitRequested()
    signal documentRequested(string kind)
    signal payrollRequested()
    signal companyFormRequested(string basis)
    signal importRequested()
    signal confirmRequested(int row, var confirm)


    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: Theme.backstageWidth
            Layout.fillHeight: true
            color: Theme.primary

            ColumnLayout {
                id: side
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 9
                anchors.bottomMargin: 16
                spacing: 0

                // On a low window (1024 × 640) the entries close up, so that
                // the last of them and the version stay in view; lower still
                // (a large zoom) they scroll, and Tab brings each into view.
                readonly property int gaps: Navigation.backstage.filter(entry => entry.gap).length
                readonly property real rowHeight: Math.max(32, Math.min(38, (entriesFlick.height - 76 - gaps * 14)
                                                                            / Navigation.backstage.length))

                Row {
                    Layout.preferredHeight: 30
                    Layout.leftMargin: App.isMac ? Theme.macButtonsWidth - 12 : 2
                    spacing: 12
                    Logo {}
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Brinmark"
                        textFormat: Text.PlainText
                        color: "white"
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(15)
                        font.weight: Font.DemiBold
                    }
                }

                Flickable {
                    id: entriesFlick
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: width
                    contentHeight: entries.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: entriesFlick.contentHeight > entriesFlick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    Connections {
                        target: backstage.visible ? backstage.Window.window : null
                        function onActiveFocusItemChanged() {
                            const item = backstage.Window.window.activeFocusItem
                            if (!item || item.parent !== entries)
                                return
                            const y = item.y
                            if (y < entriesFlick.contentY)
                                entriesFlick.contentY = y
                            else if (y + item.height > entriesFlick.contentY + entriesFlick.height)
                                entriesFlick.contentY = y + item.height - entriesFlick.height
                        }
                    }

                    ColumnLayout {
                        id: entries
                        width: entriesFlick.width
                        spacing: 0

                        Rectangle {
                            id: backButton
                            Layout.topMargin: 20
                            Layout.bottomMargin: 16
                            Layout.leftMargin: 4
                            width: 40
                            height: 40
                            radius: 20
                            color: backArea.containsMouse ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            border.width: 1.5
                            border.color: Qt.rgba(1, 1, 1, 0.75)
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: "Назад"
                            Accessible.onPressAction: backstage.exitRequested()
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                    event.accepted = true
                                    backstage.exitRequested()
                                }
                            }
                            Icon {
                                anchors.centerIn: parent
                                name: "arrow_back"
                                color: "white"
                            }
                            FocusRing { onDark: true; visible: backButton.activeFocus }
                            HoverArea {
                                id: backArea
                                onClicked: backstage.exitRequested()
                            }
                        }

                        Repeater {
                            model: Navigation.backstage
                            delegate: Rectangle {
                                id: row
                                required property var modelData
                                readonly property bool selected: modelData.key === backstage.page

                                Layout.fillWidth: true
                                Layout.preferredHeight: side.rowHeight
                                Layout.topMargin: modelData.gap ? 14 : 0
                                radius: 8
                                color: selected ? Theme.primaryDark
                                     : rowArea.containsMouse ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
                                activeFocusOnTab: true
                                Accessible.role: Accessible.MenuItem
                                Accessible.name: modelData.label
                                Accessible.onPressAction: backstage.pageSelected(modelData.key)
                                Keys.onPressed: event => {
                                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                            || event.key === Qt.Key_Enter) {
                                        event.accepted = true
                                        backstage.pageSelected(row.modelData.key)
                                    }
                                }

                                Row {
                                    anchors.left: parent.left
                                    anchors.leftMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 12
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: row.modelData.icon
                                        color: "white"
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.modelData.label
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(15)
                                        font.weight: row.selected ? Font.DemiBold : Font.Normal
                                    }
                                }
                                FocusRing { onDark: true; anchors.margins: 0; visible: row.activeFocus }
                                HoverArea {
                                    id: rowArea
                                    onClicked: backstage.pageSelected(row.modelData.key)
                                }
                            }
                        }
                    }
                }

                Text {
                    id: versionText
                    Layout.topMargin: 8
                    Layout.leftMargin: 12
                    text: "Brinmark · версия " + App.version
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(12.5)
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                id: strip
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.titleBarHeight
                color: Theme.statusBar

                // A long company name is cut at the left edge of the strip
                // rather than pushing the window buttons off the screen.
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: App.isMac ? 14 : 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Text {
                        objectName: "backstageCompany"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(0, strip.width - 18 - buttons.width - 14 - 14))
                        text: backstage.companyName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: "white"
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(13.5)
                        font.weight: Font.DemiBold
                    }
                    WindowButtons {
                        id: buttons
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            // The three contents share the room under the strip; only their
            // visibility follows the page, so each keeps its state.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                NewPage {
                    anchors.fill: parent
                    visible: backstage.page === "new"
                    onDocumentRequested: kind => backstage.documentRequested(kind)
                    onPayrollRequested: backstage.payrollRequested()
                    onCompanyRequested: basis => backstage.companyFormRequested(basis)
                    onImportRequested: backstage.importRequested()
                }

                DataView {
                    objectName: "backstageTable"
                    anchors.fill: parent
                    anchors.bottomMargin: 22
                    visible: backstage.page !== "new" && backstage.table.available
                    table: backstage.table
                    onConfirmRequested: (row, confirm) => backstage.confirmRequested(row, confirm)
                }

                // The card names the page and says there is nothing to show.
                PlaceholderView {
                    objectName: "backstagePlaceholder"
                    anchors.fill: parent
                    visible: backstage.page !== "new" && !backstage.table.available
                    title: backstage.current ? backstage.current.label : ""
                }
            }
        }
    }
}
