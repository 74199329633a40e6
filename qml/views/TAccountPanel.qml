import QtQuick
import QtQuick.Controls.Basic
import Tolmo

// The two T-accounts of the selected entry line: its debit account on the
// left, its credit account on the right, each with its balances, its
// movements of the period to the year's end and their totals. The figures
// come formatted from the document actions and are read again whenever
// documents change. A side with more movements than it lists says so.
Rectangle {
    id: panel

    required property DocumentActions actions
    property string debitCode: ""
    property string creditCode: ""
    property int revision: 0

    color: Theme.surface
    border.color: Theme.border
    border.width: 1

    Connections {
        target: App
        function onDocumentsChanged() { panel.revision = panel.revision + 1 }
    }

    Rectangle {
        width: parent.width
        height: 2
        color: Theme.primary
    }

    Text {
        anchors.centerIn: parent
        visible: panel.debitCode === ""
        textFormat: Text.PlainText
        text: "Изберете документ или статия, за да видите Т-сметките."
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(14)
    }

    Row {
        y: 2
        width: parent.width
        height: parent.height - 2
        visible: panel.debitCode !== ""

        Repeater {
            model: panel.debitCode === "" ? [] : [panel.debitCode, panel.creditCode]
            delegate: Item {
                id: half
                required property string modelData
                required property int index
                readonly property var acct: {
                    panel.revision
                    return panel.actions.tAccount(modelData)
                }
                width: panel.width / 2
                height: parent.height

                Rectangle {
                    visible: half.index === 0
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.borderSoft
                }

                Column {
                    x: 18
                    y: 12
                    width: 176
                    height: half.height - 24
                    spacing: 3
                    Caps { text: "Т-СМЕТКА" }
                    Text {
                        textFormat: Text.PlainText
                        text: half.acct.code || ""
                        color: Theme.primary
                        font.family: Theme.fontMono
                        font.pointSize: Theme.pt(22)
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: half.acct.name || ""
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontUi
                        font.pointSize: Theme.pt(14)
                        font.weight: Font.DemiBold
                    }
                }

                Column {
                    x: 18
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    Repeater {
                        model: [
                            { label: "Начално ", value: half.acct.opening || "", tint: Theme.text },
                            { label: "Крайно ", value: half.acct.closing || "", tint: Theme.primary }
                        ]
                        delegate: Row {
                            required property var modelData
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.label
                                color: Theme.textSecondary
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(12.5)
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.value
                                color: modelData.tint
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(12.5)
                                font.bold: true
                            }
                        }
                    }
                }

                Item {
                    id: tee
                    x: 212
                    y: 12
                    width: half.width - 212 - 18
                    height: half.height - 24
                    Rectangle { width: parent.width; height: 2; color: Theme.text }
                    Rectangle { x: parent.width / 2 - 1; width: 2; height: parent.height; color: Theme.text }

                    Repeater {
                        model: [
                            { title: "ДЕБИТ", rows: half.acct.debit || [], sum: half.acct.debitTotal || "",
                              note: half.acct.debitCapNote || "" },
                            { title: "КРЕДИТ", rows: half.acct.credit || [], sum: half.acct.creditTotal || "",
                              note: half.acct.creditCapNote || "" }
                        ]
                        delegate: Item {
                            id: side
                            required property var modelData
                            required property int index
                            x: index === 0 ? 0 : tee.width / 2 + 10
                            y: 8
                            width: tee.width / 2 - 10
                            height: tee.height - 8
                            readonly property real contentWidth: index === 0 ? width - 10 : width

                            Caps {
                                id: sideTitle
                                text: side.modelData.title
                                color: Theme.primary
                            }
                            Text {
                                id: capNote
                                anchors.top: sideTitle.bottom
                                width: side.contentWidth
                                visible: side.modelData.note !== ""
                                textFormat: Text.PlainText
                                text: side.modelData.note
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: Theme.textMuted
                                font.family: Theme.fontUi
                                font.pointSize: Theme.pt(11)
                            }
                            ListView {
                                id: moves
                                anchors.top: capNote.visible ? capNote.bottom : sideTitle.bottom
                                anchors.topMargin: 3
                                anchors.bottom: rule.top
                                width: side.contentWidth
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: side.modelData.rows
                                ScrollBar.vertical: ScrollBar {}
                                Accessible.role: Accessible.List
                                Accessible.name: (half.acct.code || "") + " " + side.modelData.title.toLowerCase()
                                // The latest movements are the ones wanted first.
                                onCountChanged: positionViewAtEnd()
                                delegate: Item {
                                    required property var modelData
                                    width: moves.width
                                    height: 17
                                    Accessible.role: Accessible.ListItem
                                    Accessible.name: modelData.ref + " " + modelData.amount
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.ref
                                        color: Theme.textSecondary
                                        font.family: Theme.fontMono
                                        font.pointSize: Theme.pt(12)
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 8
                                        textFormat: Text.PlainText
                                        text: modelData.amount
                                        color: Theme.text
                                        font.family: Theme.fontMono
                                        font.pointSize: Theme.pt(12)
                                    }
                                }
                            }
                            Rectangle {
                                id: rule
                                anchors.bottom: sum.top
                                anchors.bottomMargin: 3
                                width: side.contentWidth
                                height: 1
                                color: Theme.inputBorder
                            }
                            Text {
                                id: sum
                                anchors.bottom: parent.bottom
                                width: side.contentWidth
                                horizontalAlignment: Text.AlignRight
                                textFormat: Text.PlainText
                                text: side.modelData.sum
                                color: Theme.text
                                font.family: Theme.fontMono
                                font.pointSize: Theme.pt(12)
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }
    }
}
