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
    property var subViews: Object.assign({}, Navigation.defaultViews)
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

    // A ribbon button or menu entry: a view of this tab, a jump, an action,
    // or the notice of a command still to come.
    function runRibbonButton(button) {
        if (button.view)
            selectTab(currentTab, button.view)
        else if (button.go)
            selectTab(button.go[0], button.go[1])
        else if (button.action)
            runAction(button.action)
        else
            App.notify(Navigation.stageMessage(button.label, button.stage))
    }

    // The separate view windows: closed with the main window, so that the
    // process ends and the backup on close runs.
    property var viewWindows: []

    function openViewWindow(key) {
        const win = viewWindowComponent.createObject(null, { viewKey: key })
        if (!win)
            return
        viewWindows = viewWindows.concat([win])
        win.formRequested.connect(key => formDialog.start(key))
        win.actionRequested.connect(action => window.runAction(action))
        win.previewRequested.connect(docId => documentPreview.show(docId))
        win.confirmRequested.connect((row, question, model) =>
            confirm.ask(question.title, question.text, question.ok, () => model.activate(row), win))
        win.closing.connect(() => {
            confirm.cancelFor(win)
            viewWindows = viewWindows.filter(w => w !== win)
        })
    }

    onClosing: {
        for (const win of viewWindows.slice())
            win.close()
    }

    // The window actions of the table keys ("ui:...") and of the ribbon.
    function runAction(action) {
        const key = table.selectedKey
        if (action === "help") {
            selectTab("help", "g:" + currentTab)
        } else if (action === "editSelected") {
            if (key.length > 0)
                formDialog.start(key)
        } else if (action === "nomNew") {
            formDialog.start((nomForms[activeView] || activeView) + ":new")
        } else if (action === "noteCredit" || action === "noteDebit") {
            if (table.selectionIsPostedSale && table.selectedId > 0)
                formDialog.start((action === "noteCredit" ? "note:credit:" : "note:debit:") + table.selectedId)
        } else if (action.startsWith("form:")) {
            formDialog.start(action.substring(5))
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
        } else if (action === "newWindow") {
            if (table.available)
                openViewWindow(contentKey)
        } else if (action === "columns") {
            if (table.view.length > 0)
                formDialog.start("columns:" + table.view)
        } else if (action === "range:custom") {
            rangeDialog.start()
        } else if (action === "preview" && table.selectedId > 0) {
            documentPreview.show(table.selectedId)
        } else if (action === "exportUbl" && table.selectionIsPostedSale) {
            ublDialog.ask(table.selectedId)
        } else if (action === "camt" || action === "sepa") {
            bankFileDialog.ask(action)
        } else if (action === "manual") {
            documentActions.openManual()
        } else if (action === "send" && table.selectedId > 0) {
            // Through the company's server when its mail is set up, else
            // handed to the desktop's mail program.
            if (documentActions.mailConfigured())
                formDialog.start("mail:" + table.selectedId)
            else
                documentActions.sendByEmail(table.selectedId)
        } else {
            // importChart, editSelected and the other document actions.
            later()
        }
    }

    // The strip over the top of the window moves it; the buttons of the
    // chrome that is shown (title bar or backstage) stay clickable in it.
    function registerChrome() {
        if (!framed)
            return
        agent.setTitleBar(dragStrip)
        const chrome = inBackstage ? backstage : titleBar
        for (const item of titleBar.interactiveItems.concat(backstage.interactiveItems))
            agent.setHitTestVisible(item, true)
        if (App.isMac) {
            agent.setSystemButtonArea(macButtons)
        } else {
            agent.setSystemButton(WindowAgent.Minimize, chrome.windowButtons.minimizeButton)
            agent.setSystemButton(WindowAgent.Maximize, chrome.windowButtons.maximizeButton)
            agent.setSystemButton(WindowAgent.Close, chrome.windowButtons.closeButton)
        }
    }

    // The drag strip and the room of the macOS buttons, above the chrome.
    Item {
        id: dragStrip
        parent: window.contentItem.parent
        width: parent ? parent.width : 0
        height: Theme.titleBarHeight
        z: 10
    }
    Item {
        id: macButtons
        parent: window.contentItem.parent
        width: Theme.macButtonsWidth
        height: Theme.titleBarHeight
    }

    Component.onCompleted: {
        if (framed)
            agent.setup(window)
        registerChrome()
        if (initialTab.length > 0) {
            const parts = initialTab.split(".")
            selectTab(parts[0], parts.length > 1 ? parts[1] : "")
        }
        if (initialAction.length > 0)
            Qt.callLater(runAction, initialAction)
        Qt.callLater(askSignIn)
    }

    width: 1280
    height: 800
    visible: true
    title: App.hasCompany ? App.companyName + " — Brinmark" : "Brinmark"
    color: Theme.appBackground
    font.family: Theme.fontUi
    font.pointSize: Theme.pt(14)

    WindowAgent {
        id: agent
    }

    // The sign-in form whenever the open company waits for its user; it
    // cannot be dismissed, so nothing else is reachable until it succeeds.
    function askSignIn() {
        if (App.needsSignIn && !(formDialog.opened && formDialog.formKey === "login"))
            formDialog.start("login")
    }

    FormDialog {
        id: formDialog
        objectName: "formDialog"
        onSubmitted: (key, result) => {
            if (result.go)
                window.navigate(String(result.go))
            Qt.callLater(window.askSignIn)
        }
    }

    RangeDialog {
        id: rangeDialog
        objectName: "rangeDialog"
        table: window.contentModel
    }

    Connections {
        target: App
        function onSessionChanged() { Qt.callLater(window.askSignIn) }
        function onCompanyChanged() { Qt.callLater(window.askSignIn) }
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
        onFormRequested: key => formDialog.start(key)
        onUiActionRequested: action => window.runAction(action)
    }

    DataView {
        id: dataView
        anchors.fill: parent
        anchors.bottomMargin: 22
        visible: table.available && !window.inBackstage
        table: window.contentModel
        onPreviewRequested: docId => documentPreview.show(docId)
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

    // A document's preview, PDF, print and e-invoice.
    DocumentActions {
        id: documentActions
    }

    DocumentPreview {
        id: documentPreview
        objectName: "documentPreview"
        actions: documentActions
    }

    UblExportDialog {
        id: ublDialog
        actions: documentActions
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

    // The statement imported from the bank, or the SEPA file written for it;
    // an imported statement's drafts wait in the journal.
    BankFileDialog {
        id: bankFileDialog
        tableModel: table
        onImported: selectTab("ops", "")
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

    // The one question of the window, also for the rows of view windows.
    ConfirmDialog {
        id: confirm
    }

    readonly property var tabViews: Navigation.views[currentTab] || ({})
    readonly property string activeView: (subViews[currentTab] || "").split(":")[0]
    readonly property var viewRecord: tabViews[activeView] || null
    // The form that "Нов" opens in a sub-view of the nomenclatures.
    readonly property var nomForms: ({ ch: "account", p: "partner", o: "opening", r: "rule" })

    header: Column {
        visible: !window.inBackstage
        height: visible ? implicitHeight : 0
        TitleBar {
            id: titleBar
            width: parent.width
            companyName: App.companyName
            periodText: "Период " + App.periodLabel + (App.periodLocked ? " · приключен" : "")
            onSaveClicked: App.notify("Всички промени са записани.")
            onUndoClicked: window.later()
        }
        MainTabs {
            width: parent.width
            currentTab: window.currentTab
            onTabClicked: key => window.selectTab(key, "")
        }
        Ribbon {
            width: parent.width
            groups: Navigation.ribbons[window.currentTab] || []
            activeView: window.activeView
            conditions: ({ open: App.hasCompany && !App.periodLocked && App.canEdit,
                           rowKey: table.selectedKey.length > 0,
                           nomNew: App.hasCompany && App.canEdit !== undefined && currentTab === "nom"
                                   && window.nomForms[window.activeView] !== undefined
                                   && (App.can("nom.manage") || (window.activeView === "p" && App.can("nom.partners"))),
                           partnerSelected: table.selectedKey.startsWith("partner:"),
                           accountSelected: table.selectedKey.startsWith("account:") })
            more: (Navigation.more[window.currentTab] || [])
                  .concat(window.currentTab !== "ops" && table.available ? Navigation.common : [])
            onButtonClicked: button => window.runRibbonButton(button)
        }
    }

    PlaceholderView {
        anchors.fill: parent
        visible: !window.inBackstage && window.currentTab !== "ops" && !table.available
        title: window.viewRecord ? window.viewRecord.title : ""
        subtitle: window.viewRecord ? window.viewRecord.sub : ""
        stage: window.viewRecord ? window.viewRecord.stage : 0
    }

    footer: StatusBar {
        visible: !window.inBackstage
        height: visible ? implicitHeight : 0
        showTAccount: window.currentTab === "ops"
        draftCount: App.draftCount
        noticeCount: App.noticeCount
        turnoverDebit: App.turnoverDebit + (App.showBgn ? " (" + App.turnoverBgn + " лв.)" : "")
        turnoverCredit: App.turnoverCredit + (App.showBgn ? " (" + App.turnoverBgn + " лв.)" : "")
        difference: App.difference
        onDraftsClicked: window.selectTab("ops", "")
        onNoticesClicked: window.backstagePage = "nt"
    }

    Backstage {
        id: backstage
        parent: window.contentItem.parent
        anchors.fill: parent
        visible: window.inBackstage
        page: window.backstagePage
        companyName: App.companyName
        table: window.contentModel
        onPageSelected: key => window.backstagePage = key === "exit" ? "" : key
        onExitRequested: window.backstagePage = ""
        onDocumentRequested: kind => window.later()
        onPayrollRequested: window.selectTab("hr", "v")
        onCompanyFormRequested: basis => formDialog.start("company:new:" + basis)
        onImportRequested: {
            window.backstagePage = ""
            window.later()
        }
        onConfirmRequested: (row, question) => confirm.ask(question.title, question.text, question.ok,
                                                            () => table.activate(row))
        onVisibleChanged: window.registerChrome()
    }

    Component {
        id: viewWindowComponent
        ViewWindow {}
    }

    Toast {
        id: toast
        parent: Overlay.overlay
        z: 1000
    }
}
