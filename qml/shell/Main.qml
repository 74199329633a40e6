import QtQuick
import QtQuick.Controls
import Tolmo

// The main window: the open company, its period and the signed-in user, the
// status figures and the messages of the program.
ApplicationWindow {
    id: window

    // From the command line: the tab (and sub-view) and the state to open in.
    property string initialTab: ""
    property string initialAction: ""

    // Automatic runs render offscreen: there is no window manager to talk to.
    readonly property bool framed: Qt.platform.pluginName !== "offscreen"
                                   && Qt.platform.pluginName !== "minimal"
    // Navigation: the tab shown, the sub-view of every tab (with its
    // argument) and the last argument given to each sub-view.
    property string currentTab: "ops"
    property var subViews: ({ ops: "j", sales: "inv", buy: "inv", bank: "b", vat: "p", fa: "r", inv: "s",
                              hr: "v", rep: "tb", fs: "b", nom: "ch", help: "k" })
    property var viewParams: ({})
    property string backstagePage: ""
    readonly property TableModel contentModel: table
    readonly property bool inBackstage: backstagePage.length > 0
    // The key of the table shown: the backstage page, else the tab's
    // sub-view; the journal tab has no table.
    readonly property string contentKey: inBackstage ? "file." + backstagePage
                                         : currentTab === "ops" ? ""
                                         : currentTab + "." + (subViews[currentTab] || "")

    function selectTab(key, view) {
        if (key === "file") {
            backstagePage = view ? view : "new"
            return
        }
        currentTab = key
        if (view) {
            const colon = view.indexOf(":")
            const base = colon < 0 ? view : view.substring(0, colon)
            const params = Object.assign({}, viewParams)
            if (colon >= 0)
                params[key + "." + base] = view.substring(colon + 1)
            viewParams = params
            const param = params[key + "." + base] || ""
            const views = Object.assign({}, subViews)
            views[key] = param.length > 0 ? base + ":" + param : base
            subViews = views
        }
        backstagePage = ""
    }

    function navigate(target) {
        const dot = target.indexOf(".")
        if (dot < 0)
            selectTab(target, "")
        else
            selectTab(target.substring(0, dot), target.substring(dot + 1))
    }

    function later() { App.notify("Действието е предвидено за следваща версия.") }

    // The window actions of the table keys ("ui:...") and of the ribbon.
    function runAction(action) {
        const key = table.selectedKey
        if (action === "help") {
            selectTab("help", "g:" + currentTab)
        } else if (action === "ledgerSelected") {
            if (key.startsWith("account:"))
                navigate("rep.gl:" + key.substring(8))
        } else if (action === "deleteSelected") {
            if (key.length > 0)
                confirm.ask("Изтриване", "Записът ще бъде изтрит. Действието се записва в одитната следа.",
                            "Изтрий", () => table.runKey("delete:" + key))
        } else if (action.startsWith("run:")) {
            table.runKey(action.substring(4))
        } else if (action === "range:month" || action === "range:ytd") {
            const refusal = table.setRange(action.substring(6), "", "")
            if (refusal.length > 0)
                App.notifyError(refusal)
        } else if (action.startsWith("runTask:")) {
            App.runTask(action.substring(8))
            table.reload()
        } else if (action === "checkUpdate") {
            Updater.check(true)
        } else if (action === "vies") {
            if (key.startsWith("partner:"))
                vies.check(Number(key.substring(8)))
        } else if (action.startsWith("export:")) {
            exportDialog.ask(action.substring(7))
        } else if (action === "napFiles") {
            napDialog.ask()
        } else if (action === "vatCheck") {
            App.checkVat()
        } else if (action === "print") {
            table.printTable()
        } else {
            // manual, importChart, columns, editSelected, range:custom and
            // the document actions.
            later()
        }
    }

    Component.onCompleted: {
        if (framed) {
            agent.setup(window)
            agent.setTitleBar(titleStrip)
            agent.setSystemButton(WindowAgent.Minimize, minimizeButton)
            agent.setSystemButton(WindowAgent.Maximize, maximizeButton)
            agent.setSystemButton(WindowAgent.Close, closeButton)
        }
        if (initialTab.length > 0) {
            const parts = initialTab.split(".")
            selectTab(parts[0], parts.length > 1 ? parts[1] : "")
        }
        if (initialAction.length > 0)
            Qt.callLater(runAction, initialAction)
    }

    width: 1280
    height: 800
    visible: true
    title: App.hasCompany ? App.companyName + " — Brinmark" : "Brinmark"
    color: "#f4f7f5"
    font.family: "Golos Text"
    font.pointSize: Theme.pt(14)

    WindowAgent {
        id: agent
    }

    Connections {
        target: App
        function onToastRequested(text, error) { toast.show(text, error) }
        function onRatesWanted() { window.later() }
    }

    Shortcut {
        sequence: "F1"
        onActivated: window.runAction("help")
    }

    TableModel {
        id: table
        view: window.contentKey
        onNavigateRequested: target => window.navigate(target)
        onFormRequested: key => window.later()
        onUiActionRequested: action => window.runAction(action)
    }

    DataView {
        id: dataView
        anchors.fill: parent
        anchors.bottomMargin: 22
        visible: table.available
        table: window.contentModel
        onPreviewRequested: docId => window.later()
        onConfirmRequested: (row, question) => confirm.ask(question.title, question.text, question.ok,
                                                            () => table.activate(row))
    }

    // The one VAT-number check of the window.
    ViesClient {
        id: vies
    }

    UpdateDialog {
        id: updateDialog
    }

    Connections {
        target: Updater
        function onUpdateAvailable() { updateDialog.open() }
        function onCheckFinished(message) { App.notify(message) }
    }

    // The quiet check for a newer version, once, when the user opened the
    // program without asking for a particular screen or action.
    Timer {
        interval: 200
        running: window.initialTab.length === 0 && window.initialAction.length === 0
        onTriggered: Updater.checkAtStart()
    }

    // Where a table is saved: the proposed file, which the user may change.
    ModalCard {
        id: exportDialog

        property string format: ""

        function ask(fmt) {
            format = fmt
            exportPath.text = table.localPath(table.suggestedExportUrl(fmt))
            open()
            exportPath.forceActiveFocus()
        }

        function save() {
            const path = exportPath.text.trim()
            if (path.length === 0)
                return
            close()
            table.exportTo(table.fileUrl(path), format)
        }

        width: 560
        contentItem: Column {
            padding: 24
            spacing: 14
            Text {
                width: 512
                text: "Запис на справката (" + exportDialog.format.toUpperCase() + ")"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
            }
            Text {
                width: 512
                text: "Файл"
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }
            TextField {
                id: exportPath
                width: 512
                font.family: Theme.fontMono
                font.pointSize: Theme.pt(13)
                selectByMouse: true
                Accessible.name: "Файл"
                onAccepted: exportDialog.save()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    text: "Отказ"
                    onClicked: exportDialog.close()
                }
                ActionButton {
                    text: "Запиши"
                    variant: "primary"
                    enabledAction: exportPath.text.trim().length > 0
                    onClicked: exportDialog.save()
                }
            }
        }
    }

    // Where the revenue agency's files of the period go: a folder the user
    // may change; the four files keep their fixed names.
    ModalCard {
        id: napDialog

        function ask() {
            const file = table.localPath(table.suggestedExportUrl("csv"))
            const slash = Math.max(file.lastIndexOf("/"), file.lastIndexOf("\\"))
            napFolder.text = slash > 0 ? file.substring(0, slash) : file
            open()
            napFolder.forceActiveFocus()
        }

        function save() {
            const folder = napFolder.text.trim()
            if (folder.length === 0)
                return
            close()
            App.exportNapFiles(folder)
        }

        width: 560
        contentItem: Column {
            padding: 24
            spacing: 14
            Text {
                width: 512
                text: "Файлове за НАП (DEKLAR, PRODAGBI, POKUPKI, VIES) за " + App.periodLabel
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
            }
            Text {
                width: 512
                text: "Папка"
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(13)
            }
            TextField {
                id: napFolder
                width: 512
                font.family: Theme.fontMono
                font.pointSize: Theme.pt(13)
                selectByMouse: true
                Accessible.name: "Папка"
                onAccepted: napDialog.save()
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    text: "Отказ"
                    onClicked: napDialog.close()
                }
                ActionButton {
                    text: "Запиши"
                    variant: "primary"
                    enabledAction: napFolder.text.trim().length > 0
                    onClicked: napDialog.save()
                }
            }
        }
    }

    // The question before a row's or a command's irreversible action.
    ModalCard {
        id: confirm

        property var accepted: null

        function ask(title, text, ok, onAccepted) {
            confirmTitle.text = title
            confirmText.text = text
            confirmOk.text = ok
            accepted = onAccepted
            open()
        }

        width: 440
        contentItem: Column {
            padding: 24
            spacing: 14
            Text {
                id: confirmTitle
                width: 392
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(17)
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                id: confirmText
                width: 392
                textFormat: Text.PlainText
                color: Theme.textSubtle
                font.family: Theme.fontUi
                font.pointSize: Theme.pt(14)
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                spacing: 8
                ActionButton {
                    text: "Отказ"
                    onClicked: confirm.close()
                }
                ActionButton {
                    id: confirmOk
                    variant: "primary"
                    onClicked: {
                        const run = confirm.accepted
                        confirm.close()
                        if (run)
                            run()
                    }
                }
            }
        }
        onClosed: accepted = null
    }

    component Glyph: Text {
        property string name
        text: name
        textFormat: Text.PlainText
        font.family: "Material Symbols Outlined"
        font.pixelSize: 20
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    component WindowButton: Rectangle {
        id: button
        property string glyph
        property bool danger: false
        signal clicked()
        width: 46
        height: parent.height
        color: hover.hovered ? (danger ? Theme.closeHover : Theme.hoverOnDark) : "transparent"
        Glyph {
            anchors.centerIn: parent
            name: button.glyph
            color: "#ffffff"
            font.pixelSize: 18
        }
        HoverHandler { id: hover }
        TapHandler { onTapped: button.clicked() }
        Accessible.role: Accessible.Button
    }

    component Figure: Column {
        property string label
        property string value
        property string icon
        spacing: 4
        Row {
            spacing: 6
            Glyph { name: icon; font.pixelSize: 18; color: Theme.textSecondary }
            Text {
                text: label
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pointSize: Theme.pt(13)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            text: value
            textFormat: Text.PlainText
            color: Theme.text
            font.pointSize: Theme.pt(20)
            font.weight: Font.DemiBold
        }
    }

    header: Rectangle {
        id: titleStrip
        height: 44
        color: Theme.primary

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Glyph { name: "account_balance"; color: "#ffffff"; font.pixelSize: 22 }
            Text {
                text: "Brinmark"
                textFormat: Text.PlainText
                color: "#ffffff"
                font.pointSize: Theme.pt(15)
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: App.hasCompany ? "·  " + App.companyName : ""
                textFormat: Text.PlainText
                color: "#dcebe2"
                font.pointSize: Theme.pt(14)
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Row {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            visible: window.framed
            WindowButton {
                id: minimizeButton
                glyph: "minimize"
                onClicked: window.showMinimized()
            }
            WindowButton {
                id: maximizeButton
                glyph: window.visibility === Window.Maximized ? "filter_none" : "crop_square"
                onClicked: window.visibility === Window.Maximized ? window.showNormal() : window.showMaximized()
            }
            WindowButton {
                id: closeButton
                glyph: "close"
                danger: true
                onClicked: window.close()
            }
        }
    }

    Rectangle {
        id: card
        visible: !table.available
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 760)
        height: content.implicitHeight + 56
        radius: 14
        color: "#ffffff"
        border.color: Theme.border

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 18

            Text {
                width: parent.width
                text: App.hasCompany ? App.companyName : "Няма отворена фирма"
                textFormat: Text.PlainText
                color: Theme.text
                font.pointSize: Theme.pt(26)
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: App.hasCompany ? App.companyFile : App.lastError
                textFormat: Text.PlainText
                color: App.hasCompany ? Theme.textSecondary : "#8b3a3a"
                font.family: "JetBrains Mono"
                font.pointSize: Theme.pt(13)
                wrapMode: Text.Wrap
            }
            Rectangle { width: parent.width; height: 1; color: Theme.border }

            Row {
                spacing: 48
                Figure {
                    icon: "calendar_month"
                    label: "Период"
                    value: App.periodLabel + (App.periodLocked ? "  (приключен)" : "")
                }
                Figure {
                    icon: "person"
                    label: "Потребител"
                    value: App.needsSignIn ? "Никой не е влязъл"
                                           : (App.userName.length > 0 ? App.userName : "—")
                }
                Figure {
                    icon: "badge"
                    label: "Роля"
                    value: App.userRoleName.length > 0 ? App.userRoleName : "—"
                }
            }
            Row {
                spacing: 48
                Figure { icon: "edit_note"; label: "Чернови"; value: String(App.draftCount) }
                Figure { icon: "notifications"; label: "Известия"; value: String(App.noticeCount) }
                Figure {
                    icon: "swap_horiz"
                    label: "Оборот за периода"
                    value: App.turnoverDebit + " €" + (App.showBgn ? "  (" + App.turnoverBgn + " лв.)" : "")
                }
            }
        }
    }

    footer: Rectangle {
        height: 30
        color: "#ffffff"
        border.color: Theme.border
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 24
            Text {
                text: "Период " + App.periodLabel
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pointSize: Theme.pt(12)
            }
            Text {
                text: "Дебит " + App.turnoverDebit + " · Кредит " + App.turnoverCredit + " · Разлика " + App.difference
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pointSize: Theme.pt(12)
            }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Версия " + App.version
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pointSize: Theme.pt(12)
        }
    }

    Rectangle {
        id: toast

        property bool error: false

        function show(message, isError) {
            toastText.text = message
            error = isError
            toastTimer.interval = isError ? 5000 : 3000
            toastTimer.restart()
            opacity = 1
        }

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(toastText.implicitWidth + 64, parent.width - 48)
        height: toastText.implicitHeight + 24
        radius: 10
        color: error ? "#8b3a3a" : "#18241f"
        opacity: 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 160 } }

        Glyph {
            id: toastIcon
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: toast.error ? "error" : "info"
            color: "#ffffff"
        }
        Text {
            id: toastText
            anchors.left: toastIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            color: "#ffffff"
            wrapMode: Text.Wrap
            font.pointSize: Theme.pt(13)
        }
        Timer {
            id: toastTimer
            onTriggered: toast.opacity = 0
        }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: toastText.text
    }
}
