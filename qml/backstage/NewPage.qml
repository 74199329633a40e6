import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolmo

// The "Нов" page of the backstage: a new operation (or an import of
// entries), a new company on either basis, and the documents that can be
// started from here. It only reports what the user picked.
Item {
    id: page

    signal documentRequested(string kind)
    signal payrollRequested()
    signal companyRequested(string basis)
    signal importRequested()

    readonly property var documents: [
        { icon: "request_quote", title: "Фактура",
          desc: "Продажба или покупка с ДДС, десетразряден номер по чл. 114 ЗДДС", tag: "ФА · ФП", kind: "sell" },
        { icon: "account_balance", title: "Банково извлечение",
          desc: "Движения по разплащателна сметка", tag: "БИ", kind: "bank" },
        { icon: "payments", title: "Касов ордер",
          desc: "Приходен или разходен касов ордер", tag: "ПКО · РКО", kind: "cash" },
        { icon: "public", title: "Протокол по чл. 117 ЗДДС",
          desc: "Самоначисляване на ДДС при вътреобщностно придобиване", tag: "ПР", kind: "vop" },
        { icon: "groups", title: "Ведомост за заплати",
          desc: "Начисляване на заплати и осигуровки за месеца", tag: "ВЗ", kind: "" }
    ]

    component Caps: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(11.5)
        font.weight: Font.DemiBold
        font.letterSpacing: Theme.capsSpacing
    }

    component Card: Rectangle {
        id: card
        property string icon
        property string badge
        property string title
        property string desc
        default property alias footer: footerRow.data
        signal clicked()

        implicitHeight: content.implicitHeight + 40
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: cardArea.containsMouse || activeFocus ? Theme.primary : Theme.border
        // A button by keys and for a screen reader, named by its title.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: desc
        Accessible.onPressAction: clicked()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                card.clicked()
            }
        }

        // Named explicitly: children declared here would otherwise go to
        // the footer, the default property of every card.
        data: [
            HoverArea {
                id: cardArea
                onClicked: card.clicked()
            },
            FocusRing { visible: card.activeFocus },
            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.topMargin: 20
                anchors.bottomMargin: 20
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                spacing: 5

                RowLayout {
                    Layout.bottomMargin: 10
                    Rectangle {
                        implicitWidth: 46
                        implicitHeight: 46
                        radius: 11
                        color: Theme.primary
                        Icon {
                            anchors.centerIn: parent
                            name: card.icon
                            size: 24
                            color: "white"
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: badgeText.implicitWidth + 16
                        implicitHeight: badgeText.implicitHeight + 8
                        radius: 6
                        color: "#f0f4f1"
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: card.badge
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.family: Theme.fontMono
                            font.pointSize: Theme.pt(12)
                            font.weight: Font.Medium
                        }
                    }
                }
                Text {
                    text: card.title
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(19)
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: card.desc
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.textSecondary
                    font.family: Theme.fontUi
                    font.pointSize: Theme.pt(Theme.fontSize)
                    lineHeight: 1.1
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: 8
                    height: 1
                    color: Theme.divider
                }
                RowLayout {
                    id: footerRow
                    spacing: 12
                }
            }
        ]
    }

    component Label: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontUi
        font.pointSize: Theme.pt(Theme.fontSize)
    }

    // A window too low for the page (1024 × 640) scrolls it, and the card
    // or row that Tab reaches comes into view.
    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: pageColumn.implicitHeight + 28 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        function reveal(item) {
            const p = item.mapToItem(scroller.contentItem, 0, 0)
            if (p.y < contentY)
                contentY = Math.max(0, p.y - 12)
            else if (p.y + item.height > contentY + height)
                contentY = Math.min(contentHeight - height, p.y + item.height - height + 12)
        }
        Connections {
            target: page.visible ? page.Window.window : null
            function onActiveFocusItemChanged() {
                const item = page.Window.window.activeFocusItem
                for (let p = item; p; p = p.parent) {
                    if (p === pageColumn) {
                        scroller.reveal(item)
                        return
                    }
                }
            }
        }

        ColumnLayout {
            id: pageColumn
            x: 44
            y: 28
            width: scroller.width - 88
            spacing: 16

            Text {
                text: "Нов"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(34)
                font.weight: Font.DemiBold
            }

            // Side by side while both cards hold their content, else one
            // under the other.
            GridLayout {
                Layout.fillWidth: true
                columns: pageColumn.width >= 760 ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16

                Card {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    icon: "receipt_long"
                    badge: badgeLabel
                    title: "Счетоводна операция"
                    desc: "Мемориален ордер със свободна контировка по дебит и кредит."
                    onClicked: page.documentRequested("order")

                    // Worked out once: the shortcut does not change while running.
                    readonly property string badgeLabel: App.shortcutLabel("Ctrl+N")

                    Label { text: "или" }
                    ActionButton {
                        objectName: "importEntries"
                        variant: "soft"
                        small: false
                        icon: "table_view"
                        text: "Импорт от Excel или CSV"
                        onClicked: page.importRequested()
                    }
                }

                Card {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    icon: "domain"
                    badge: "ЕИК"
                    title: "Фирма"
                    desc: "Нова фирма със сметкоплан, начални салда и регистрация по ЗДДС."
                    onClicked: page.companyRequested(basis.value)

                    Label { text: "Счетоводна база" }
                    // The basis the new company keeps its books on: a radio
                    // group, by the arrow keys too.
                    Segmented {
                        id: basis
                        objectName: "basisChoice"
                        label: "Счетоводна база"
                        implicitHeight: 34
                        fontSize: Theme.fontSize
                        options: [{ value: "НСС", text: "НСС" }, { value: "МСС", text: "МСС" }]
                        value: "НСС"
                        onPicked: chosen => value = chosen
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: list.height
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
                clip: true

                Column {
                    id: list
                    width: parent.width
                    Item {
                        width: list.width
                        height: 42
                        Caps {
                            x: 20
                            anchors.verticalCenter: parent.verticalCenter
                            text: "ДОКУМЕНТИ"
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.divider
                        }
                    }
                    Repeater {
                        model: page.documents
                        delegate: Rectangle {
                            id: docRow
                            required property var modelData
                            required property int index
                            readonly property bool last: index === page.documents.length - 1
                            width: list.width
                            height: Math.max(62, texts.implicitHeight + 20)
                            radius: last ? 12 : 0
                            color: rowArea.containsMouse || activeFocus ? Theme.surfaceSoft : "transparent"
                            function run() {
                                if (modelData.kind.length > 0)
                                    page.documentRequested(modelData.kind)
                                else
                                    page.payrollRequested()
                            }
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.title
                            Accessible.description: modelData.desc
                            Accessible.onPressAction: run()
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                    event.accepted = true
                                    docRow.run()
                                }
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 20
                                anchors.rightMargin: 20
                                spacing: 14
                                Rectangle {
                                    implicitWidth: 38
                                    implicitHeight: 38
                                    radius: 9
                                    color: Theme.iconTile
                                    Icon {
                                        anchors.centerIn: parent
                                        name: docRow.modelData.icon
                                    }
                                }
                                Column {
                                    id: texts
                                    Layout.fillWidth: true
                                    Text {
                                        width: parent.width
                                        wrapMode: Text.WordWrap
                                        text: docRow.modelData.title
                                        textFormat: Text.PlainText
                                        color: Theme.text
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(15)
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        width: parent.width
                                        wrapMode: Text.WordWrap
                                        text: docRow.modelData.desc
                                        textFormat: Text.PlainText
                                        color: Theme.textSecondary
                                        font.family: Theme.fontUi
                                        font.pointSize: Theme.pt(13.5)
                                    }
                                }
                                Text {
                                    text: docRow.modelData.tag
                                    textFormat: Text.PlainText
                                    color: Theme.textSecondary
                                    font.family: Theme.fontMono
                                    font.pointSize: Theme.pt(12.5)
                                    font.weight: Font.Medium
                                }
                                Icon {
                                    name: "chevron_right"
                                    color: Theme.textSecondary
                                }
                            }
                            Rectangle {
                                visible: !docRow.last
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: Theme.divider
                            }
                            FocusRing { anchors.margins: 1; visible: docRow.activeFocus }
                            HoverArea {
                                id: rowArea
                                onClicked: docRow.run()
                            }
                        }
                    }
                }
            }
        }
    }
}
