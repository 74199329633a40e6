import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tolmo

// The main window: the open company, its period and the signed-in user, the
// tabs with their views and ribbons, the journal, the dialogs, the status
// figures and the messages of the program.
ApplicationWindow {
    id: window

    // From the command line: the tab (and sub-view) and the state to open in.
    property string initialTab: ""
    property string initialAction: ""

    // Automatic runs render offscreen: there is no window manager to talk to.
    readonly property bool chromeEnabled: Qt.platform.pluginName !== "offscreen"
                                          && Qt.platform.pluginName !== "minimal"
    // Navigation: the tab shown and the sub-view of every tab (with the
    // argument of the navigation that opened it).
    property string currentTab: "ops"
    property var subViews: Object.assign({}, Navigation.defaultViews)
    property string backstagePage: ""
    property bool tAccountOn: false
    readonly property TableModel contentModel: table
    readonly property JournalModel journalModel: journal
    readonly property DocumentActions documentActions: actions
    readonly property bool inBackstage: backstagePage.length > 0
    // While the open company waits for its user nothing of it is shown and
    // nothing runs: only the sign-in form is reachable.
    readonly property bool locked: App.hasCompany && App.needsSignIn
    // On the help tab the search looks in the guide: where a thing is done.
    readonly property bool searchable: ["ops", "sales", "buy", "rep", "nom", "help"].indexOf(currentTab) >= 0
    readonly property string currentSubView: (subViews[currentTab] || "").split(":")[0]
    readonly property var currentView: (Navigation.views[currentTab] || {})[currentSubView] || null
    // The selection actions read: the journal on its tab, else the table.
    readonly property var sel: currentTab === "ops" ? journal : table
    readonly property string selectedKey: table.selectedKey
    readonly property bool anyDialogOpen: newDialog.opened || confirm.opened || rangeDialog.opened
                                          || formDialog.opened || updateDialog.opened || documentPreview.opened
    // The text the search applies, a moment after the last key.
    property string searchText: ""
    // The key of the table shown: the backstage page, else the tab's
    // sub-view; the journal tab has no table, and nothing is shown while
    // sign-in is needed.
    readonly property string contentKey: locked || !App.hasCompany ? ""
                                         : inBackstage ? (backstagePage === "new" ? "" : "file." + backstagePage)
                                         : currentTab === "ops" ? ""
                                         : currentTab + "." + (subViews[currentTab] || "")

    // The window never starts larger than the screen's free area, nor
    // outside it, also at a large zoom on a small screen.
    function fitToScreen() {
        // The free area of the whole desktop spans every screen; the window
        // must fit the one it opens on.
        const availW = Math.min(Screen.desktopAvailableWidth, Screen.width)
        const availH = Math.min(Screen.desktopAvailableHeight, Screen.height)
        if (availW <= 0 || availH <= 0)
            return
        minimumWidth = Math.min(1024, availW)
        minimumHeight = Math.min(640, availH)
        // A laptop's screen (1 366 or 1 440 wide, or 1 280 at 125 %) is
        // filled, not left with a strip beside a window of 1 280.
        if (availW < 1600) {
            width = availW
            height = availH
        } else {
            width = Math.min(width, availW)
            height = Math.min(height, availH)
        }
        // The position is touched only when it would leave the free area, so
        // that the window manager still places a window that fits.
        const fitX = Math.max(Screen.virtualX, Math.min(x, Screen.virtualX + availW - width))
        const fitY = Math.max(Screen.virtualY, Math.min(y, Screen.virtualY + availH - height))
        if (fitX !== x)
            x = fitX
        if (fitY !== y)
            y = fitY
    }

    // Every dialog and pending question of the window goes; the sign-in
    // form stays when asked.
    function closeDialogs(keepSignIn) {
        confirm.waiting = []
        confirm.onConfirm = null
        confirm.close()
        newDialog.close()
        rangeDialog.close()
        updateDialog.close()
        documentPreview.close()
        for (const dialog of fileDialogs)
            dialog.close()
        if (!(keepSignIn && formDialog.formKey === "login"))
            formDialog.close()
    }

    readonly property var fileDialogs: windowFiles.dialogs

    function closeViewWindows() {
        for (const win of viewWindows.slice())
            win.close()
    }

    // A key with an argument (a deferral's schedule, a partner's card)
    // shows that item; a key without one shows the list, and so does the
    // tab chosen again: an argument lives only for the navigation that
    // carries it, so that the list is always one step away.
    function selectTab(key, view) {
        if (key === "file") {
            backstagePage = view ? view : "new"
            return
        }
        currentTab = key
        const views = Object.assign({}, subViews)
        if (view)
            views[key] = view
        else if (views[key])
            views[key] = String(views[key]).split(":")[0]
        subViews = views
        backstagePage = ""
    }

    function navigate(target) {
        const dot = target.indexOf(".")
        if (dot < 0)
            selectTab(target, "")
        else
            selectTab(target.substring(0, dot), target.substring(dot + 1))
    }

    // A ribbon button or menu entry: a view of this tab, a jump or an action.
    function runRibbonButton(button) {
        if (locked)
            return
        if (button.view)
            selectTab(currentTab, button.view)
        else if (button.go)
            selectTab(button.go[0], button.go[1])
        else if (button.action)
            runAction(button.action)
    }

    // The separate view windows: closed with the main window, so that the
    // process ends and the backup on close runs.
    property var viewWindows: []

    // A view window asks the main window for a dialog; while one of the
    // main window's own dialogs is open (a document being typed, say) the
    // request is refused, so that nothing typed there is lost.
    function acceptsViewRequest() {
        if (locked)
            return false
        if (anyDialogOpen) {
            App.notifyError("Първо затворете отворения прозорец в основния прозорец.")
            return false
        }
        return true
    }

    function openViewWindow(key) {
        if (locked || key.length === 0)
            return
        const win = viewWindowComponent.createObject(null, { viewKey: key })
        if (!win)
            return
        viewWindows = viewWindows.concat([win])
        win.formRequested.connect(key => {
            if (window.acceptsViewRequest())
                formDialog.start(key)
        })
        win.actionRequested.connect(action => {
            if (window.acceptsViewRequest())
                window.runAction(action)
        })
        win.previewRequested.connect(docId => {
            if (window.acceptsViewRequest())
                documentPreview.show(docId)
        })
        win.confirmRequested.connect((row, question, model) => {
            if (!window.acceptsViewRequest())
                return
            const key = model.rowKey(row)
            const step = windowActions.forThisCompany(() => model.runKey(key))
            if (question.undoes)
                confirm.askReversal(question.title, question.text, question.ok, step, win)
            else
                confirm.ask(question.title, question.text, question.ok, step, win)
        })
        win.closing.connect(() => {
            confirm.cancelFor(win)
            viewWindows = viewWindows.filter(w => w !== win)
        })
    }

    onClosing: closeViewWindows()

    // The module whose right guards documents of a kind, whichever tab
    // offers them.
    function moduleOfKind(kind) {
        return ({ sell: "sales", buy: "buy", vop: "vat", bank: "bank", cash: "bank" })[kind] || "ops"
    }
    // The kind a "new:" action opens, presets included; empty for others.
    function kindOfAction(action) {
        if (!action)
            return ""
        if (windowActions.presets[action] !== undefined)
            return windowActions.presets[action].kind
        return action.startsWith("new:") ? action.substring(4) : ""
    }
    // The ribbon's "open" for a new document tests the kind's module.
    function entryCondition(name, entry) {
        const kind = kindOfAction(entry.action)
        if (name !== "open" || kind.length === 0)
            return undefined
        return App.hasCompany && periodOpen && can(moduleOfKind(kind) + ".enter")
    }

    // The document Ctrl+N opens on a tab: the tab's own, else an order.
    readonly property var newKindOfTab: ({ sales: "sell", buy: "buy", bank: "bank" })

    // The window actions of the ribbon, the menus, the table keys ("ui:...")
    // and the command line; view windows and the tables ask for them here.
    function runAction(action) {
        windowActions.runAction(action)
    }
    WindowActions {
        id: windowActions
        window: window
        table: table
        journal: journal
        actions: actions
        formDialog: formDialog
        newDialog: newDialog
        rangeDialog: rangeDialog
        documentPreview: documentPreview
        confirm: confirm
        vies: vies
        rates: rates
        files: windowFiles
    }

    // The strip over the top of the window moves it; the buttons of the
    // chrome that is shown (title bar or backstage) stay clickable in it.
    function registerChrome() {
        if (!chromeEnabled)
            return
        const chrome = inBackstage ? backstage : titleBar
        if (App.isMac) {
            agent.setSystemButtonArea(macButtons)
        } else {
            agent.setSystemButton(WindowAgent.Minimize, chrome.windowButtons.minimizeButton)
            agent.setSystemButton(WindowAgent.Maximize, chrome.windowButtons.maximizeButton)
            agent.setSystemButton(WindowAgent.Close, chrome.windowButtons.closeButton)
        }
        for (const item of titleBar.interactiveItems.concat(backstage.interactiveItems))
            agent.setHitTestVisible(item, true)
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
        visible: App.isMac
        width: Theme.macButtonsWidth
        height: Theme.titleBarHeight
    }

    // The tab of the command line: the key before the first dot, the
    // sub-view (with an argument that may hold dots) after it.
    function openInitialTab() {
        if (initialTab.length === 0)
            return
        const dot = initialTab.indexOf(".")
        const key = dot < 0 ? initialTab : initialTab.substring(0, dot)
        const view = dot < 0 ? "" : initialTab.substring(dot + 1)
        const tab = Navigation.tabs.find(tab => tab.key === key)
        if (!tab) {
            App.notifyError("Няма раздел „" + key + "“. Отворени са Операции.")
            return
        }
        // A view the tab does not have opens the tab's first one, and says so.
        const views = Navigation.views[key]
        if (view.length > 0 && key !== "file" && !(views && views[view.split(":")[0]])) {
            App.notifyError("Няма изглед „" + view + "“ в " + tab.label + ".")
            selectTab(key, "")
            return
        }
        selectTab(key, view)
    }

    Component.onCompleted: {
        fitToScreen()
        if (chromeEnabled) {
            agent.setup(window)
            agent.setTitleBar(dragStrip)
            registerChrome()
        }
        openInitialTab()
        visible = true
        Qt.callLater(windowActions.runInitialAction)
        Qt.callLater(requireSignIn)
    }
    onInBackstageChanged: registerChrome()

    width: 1280
    height: 800
    minimumWidth: 1024
    minimumHeight: 640
    visible: false
    title: App.hasCompany ? "Brinmark — " + App.companyTitle + (App.readOnly ? " (само за преглед)" : "") : "Brinmark"
    color: Theme.appBackground
    font.family: Theme.fontUi
    font.pointSize: Theme.pt(14)

    WindowAgent {
        id: agent
    }

    // The sign-in form whenever the open company waits for its user; it
    // cannot be dismissed, so nothing else is reachable until it succeeds.
    function requireSignIn() {
        // Still coming in, the form is there already: started again, it
        // would take back the focus its password has.
        if (locked && !(formDialog.visible && formDialog.formKey === "login"))
            formDialog.start("login")
    }

    // A change of user: while sign-in is needed (after a sign-out or the
    // idle lock) every other dialog, question and view window goes, and the
    // search is emptied; after the sign-in the command line's action runs.
    property bool signInPending: false
    function sessionChecked() {
        signInPending = false
        if (locked) {
            closeDialogs(true)
            closeViewWindows()
            titleBar.clearSearch()
            searchText = ""
            backstagePage = ""
            requireSignIn()
        } else {
            windowActions.runInitialAction()
        }
    }

    FormDialog {
        id: formDialog
        objectName: "formDialog"
        onSubmitted: (key, result) => {
            if (key === "partner:new" && window.partnerForDocument) {
                window.partnerForDocument = false
                if (newDialog.opened)
                    newDialog.takeNewPartner(Number(result.id || 0))
            }
            if (key.startsWith("company:new"))
                window.backstagePage = ""
            if (result.go)
                window.navigate(String(result.go))
            const journalKeys = ["template:use", "correction:new", "maptransfer"]
            const journalPrefixes = ["possettle", "note:", "tradeinvoice", "tradeadvance"]
            if (result.id && Number(result.id) !== 0
                    && (journalKeys.indexOf(key) >= 0 || journalPrefixes.some(p => key.startsWith(p)))) {
                window.selectTab("ops", "")
                journal.select(Number(result.id), -1)
            }
        }
    }

    // Set while the partner form runs for the document being entered.
    property bool partnerForDocument: false

    NewDocumentDialog {
        id: newDialog
        // The name looked for in the list starts the new partner's name, and
        // the document its role: a supplier from a purchase, a customer
        // from a sale.
        onPartnerWanted: name => {
            window.partnerForDocument = true
            formDialog.start("partner:new")
            if (formDialog.formKey !== "partner:new")
                return
            if (name.length > 0)
                formDialog.setValue("name", name)
            const role = newDialog.documentForm.partnerRole()
            if (role.length > 0)
                formDialog.setValue("role", role)
        }
        // The user stays on the screen worked on, which shows the document
        // when it lists such; the journal selects it.
        onSaved: (docId, message) => {
            if (window.currentTab === "ops" && !window.inBackstage)
                journal.select(Number(docId), -1)
            App.notify(message)
        }
        onTradeSaved: (tradeId, message) => {
            window.selectTab("sales", "td:" + tradeId)
            App.notify(message)
        }
    }

    RangeDialog {
        id: rangeDialog
        objectName: "rangeDialog"
        table: window.contentModel
    }

    Connections {
        target: App
        function onSessionChanged() {
            if (!window.signInPending) {
                window.signInPending = true
                Qt.callLater(window.sessionChecked)
            }
        }
        // Nothing of one company is left open over another.
        function onCompanyChanged() {
            window.closeDialogs(false)
            window.backstagePage = ""
            window.tAccountOn = false
            Qt.callLater(window.requireSignIn)
        }
        function onToastRequested(text, error) { toast.show(text, error) }
        function onRatesWanted() { rates.fetchPlanned() }
    }

    // The five keys of the window.
    Shortcut {
        sequence: "F1"
        enabled: !window.anyDialogOpen && !window.locked
        onActivated: window.runAction("help")
    }
    Shortcut {
        sequence: "Ctrl+K"
        enabled: !window.locked
        onActivated: {
            window.backstagePage = ""
            titleBar.focusSearch()
        }
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: !window.anyDialogOpen && !window.locked && App.hasCompany
        onActivated: windowActions.newDocument(window.newKindOfTab[window.currentTab] || "order")
    }
    // While a text field has the focus, Ctrl+Z is that field's own undo.
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: !window.anyDialogOpen && !window.locked && App.undoLabel.length > 0
                 && !(window.activeFocusItem && window.activeFocusItem.cursorPosition !== undefined)
        onActivated: windowActions.undoLast()
    }
    Shortcut {
        sequence: "Esc"
        enabled: !window.anyDialogOpen && !window.locked
        onActivated: {
            if (window.inBackstage) {
                window.backstagePage = ""
            } else {
                titleBar.clearSearch()
                window.searchText = ""
                window.contentItem.forceActiveFocus()
            }
        }
    }

    // The search applies a moment after the last key, not at every key.
    Timer {
        id: searchDelay
        interval: 250
        onTriggered: window.applySearch(titleBar.searchText)
    }
    function applySearch(text) {
        searchText = text
        if (text.length > 0 && !searchable)
            selectTab("ops", "")
    }
    // The drafts of the status bar: the journal keeps the drafts of every
    // date for the word "чернови", which the search field shows, so that
    // the user sees what filters the journal and can clear it.
    function showDrafts() {
        selectTab("ops", "")
        titleBar.searchText = "чернови"
        searchDelay.stop()
        applySearch(titleBar.searchText)
    }

    TableModel {
        id: table
        view: window.contentKey
        filter: window.searchable ? window.searchText : ""
        onNavigateRequested: target => window.navigate(target)
        onFormRequested: key => formDialog.start(key)
        onUiActionRequested: action => window.runAction(action)
    }

    // The journal reloads only while it is shown; hidden, it is marked and
    // rebuilt when shown again.
    JournalModel {
        id: journal
        filter: window.searchText
        active: window.currentTab === "ops" && !window.inBackstage && !window.locked && App.hasCompany
    }

    DocumentActions {
        id: actions
    }

    // The one VAT-number check of the window.
    ViesClient {
        id: vies
    }

    // The download of the ECB's rates, by hand or as the planned task.
    RatesClient {
        id: rates
        objectName: "ratesClient"
    }

    UpdateDialog {
        id: updateDialog
    }

    // A document's preview with its PDF and print, and its e-invoice: the
    // document is the one asked about when each opened.
    DocumentPreview {
        id: documentPreview
        objectName: "documentPreview"
        actions: window.documentActions
        askReplace: function(text, step) { windowActions.askAbout("Замяна на файл", text, "Замени", step) }
    }

    Connections {
        target: Updater
        function onUpdateAvailable() {
            if (!window.locked)
                updateDialog.open()
        }
        // A failed check is told as a failure, never as news.
        function onCheckFinished(message) {
            if (Updater.lastCheckFailed())
                App.notifyError(message)
            else
                App.notify(message)
        }
    }

    // The quiet check for a newer version, once, when the user opened the
    // program without asking for a particular screen or action.
    Timer {
        interval: 200
        running: window.initialTab.length === 0 && window.initialAction.length === 0
        onTriggered: Updater.checkAtStart()
    }

    // An import that made a draft shows it selected in the journal.
    function showNewDraft(id) {
        if (id > 0) {
            selectTab("ops", "")
            journal.select(id, -1)
        }
    }

    // The file and folder dialogs, and the imports they start.
    WindowFiles {
        id: windowFiles
        window: window
        windowActions: windowActions
        table: table
        actions: actions
        formDialog: formDialog
    }

    // The one question of the window, also for the rows of view windows.
    ConfirmDialog {
        id: confirm
        objectName: "confirm"
    }

    // The form that "Нов" opens in a sub-view of the nomenclatures.
    readonly property var nomForms: ({ ch: "account", p: "partner", o: "opening", r: "rule" })

    // A right of the signed-in user; read from the list, so that bindings
    // follow a change of rights.
    function can(right) { return App.rights.indexOf(right) >= 0 }

    // The conditions of the ribbon's buttons, read from the selection in
    // use and the rights of the signed-in user.
    readonly property bool periodOpen: !App.periodLocked
    readonly property var conditions: ({
        selection: sel.hasSelection,
        draft: sel.selectionIsDraft && periodOpen,
        storno: sel.selectionCanStorno && periodOpen,
        clone: sel.selectionCanClone && periodOpen,
        postedSale: currentTab === "sales" && table.selectionIsPostedSale && periodOpen,
        postedPurchase: currentTab === "buy" && table.selectionIsPostedPurchase && periodOpen,
        open: App.hasCompany && periodOpen && can(currentTab + ".enter"),
        nomNew: nomForms[currentSubView] !== undefined
                && (can("nom.manage") || (currentSubView === "p" && can("nom.partners"))),
        rowKey: selectedKey.length > 0,
        line: currentTab === "ops" && journal.selectedLine >= 0,
        deletable: selectedKey.startsWith("rule:") || selectedKey.startsWith("opening:")
                   || selectedKey.startsWith("template:"),
        templatable: sel.selectionCanStorno && App.canEdit,
        bgn: table.bgn,
        partnerSelected: selectedKey.startsWith("partner:") && !vies.busy,
        accountSelected: selectedKey.startsWith("account:"),
        openingView: currentSubView === "o" && App.canAdmin,
        analytic: table.analytic,
        rangeMonth: table.rangeMode === "month",
        rangeYtd: table.rangeMode === "ytd",
        rangeCustom: table.rangeMode === "custom"
    })

    // Ribbon captions that follow the state, by action: the toggle of the
    // journal names what a click will do, and the other-period button shows
    // the range it has chosen.
    // A sole trader owes no corporate tax and makes no advances of it: its
    // menu names the taxable income of its owner instead.
    function ownMore(entries) {
        if (!App.soleTrader)
            return entries
        return entries.filter(e => e.view !== "ta")
                      .map(e => e.view === "tx" ? Object.assign({}, e, { label: "Облагаем доход на ЕТ" }) : e)
    }

    readonly property var ribbonLabels: ({
        expandAll: journal.allExpanded ? "Свий всички" : "Разгъни всички",
        "range:custom": table.rangeMode === "custom" ? table.rangeLabel : "Друг период"
    })

    // A double click in the journal: a draft of an open period opens for
    // changing, anything else for viewing.
    function openDocument(docId) {
        if (locked)
            return
        if (journal.selectedId === docId && journal.selectionIsDraft && !App.periodLocked)
            newDialog.edit(docId)
        else
            documentPreview.show(docId)
    }

    header: Column {
        visible: !window.inBackstage
        height: visible ? implicitHeight : 0
        TitleBar {
            id: titleBar
            objectName: "titleBar"
            width: parent.width
            companyName: App.companyTitle
            periodText: App.hasCompany && !window.locked
                        ? "Период " + App.periodLabel + (App.periodLocked ? " · приключен" : "")
                          + (App.readOnly ? " · само за преглед" : "") : ""
            onSaveClicked: App.notify("Всички промени са записани.")
            onUndoClicked: windowActions.undoLast()
            onSearchLeft: {
                if (window.currentTab === "ops")
                    journalView.focusRows()
                else if (dataView.visible)
                    dataView.focusRows()
            }
            onPeriodClicked: {
                if (!window.locked)
                    window.selectTab("file", "per")
            }
            onSearchTextChanged: {
                if (searchText.length === 0) {
                    searchDelay.stop()
                    window.applySearch("")
                } else {
                    searchDelay.restart()
                }
            }
        }
        MainTabs {
            objectName: "mainTabs"
            width: parent.width
            enabled: !window.locked
            currentTab: window.currentTab
            onTabClicked: key => window.selectTab(key, "")
        }
        // No ribbon while there is nothing to act on.
        Ribbon {
            width: parent.width
            visible: !window.locked && App.hasCompany
            height: visible ? implicitHeight : 0
            groups: Navigation.ribbons[window.currentTab] || []
            activeView: window.currentSubView
            conditions: window.conditions
            labels: window.ribbonLabels
            entryCondition: (name, entry) => window.entryCondition(name, entry)
            more: window.ownMore(Navigation.more[window.currentTab] || [])
                  .concat(window.currentTab !== "ops" && table.available ? Navigation.common : [])
            onButtonClicked: button => window.runRibbonButton(button)
        }
    }

    // The content: the journal on its tab, the table of the sub-view
    // elsewhere, or the card of a view still to come.
    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        anchors.bottomMargin: 22
        visible: !window.locked && App.hasCompany && !window.inBackstage

        JournalView {
            id: journalView
            objectName: "journalView"
            anchors.fill: parent
            visible: window.currentTab === "ops"
            journal: window.journalModel
            actions: window.documentActions
            tAccountOn: window.tAccountOn
            onPreviewRequested: docId => window.openDocument(docId)
        }

        DataView {
            id: dataView
            objectName: "contentTable"
            anchors.fill: parent
            visible: window.currentTab !== "ops" && table.available
            table: window.contentModel
            onPreviewRequested: docId => documentPreview.show(docId)
            onConfirmRequested: (row, question) => {
                const key = table.rowKey(row)
                windowActions.askRow(question, () => table.runKey(key))
            }
        }

        PlaceholderView {
            objectName: "contentPlaceholder"
            anchors.fill: parent
            visible: window.currentTab !== "ops" && !table.available
            title: window.currentView ? window.currentView.title : ""
            subtitle: window.currentView ? window.currentView.sub : ""
        }
    }

    // No company open: why, and the way to another one.
    NoCompanyView {
        objectName: "noCompanyView"
        anchors.fill: parent
        anchors.bottomMargin: 22
        visible: !App.hasCompany && !window.inBackstage
        message: App.lastError.length > 0 ? App.lastError : "Няма отворена фирма."
        onNewCompanyRequested: window.selectTab("file", "new")
        onRestoreRequested: (label, path) => confirm.ask("Възстановяване от архив",
            "Фирмата ще бъде заменена с " + label + ". Файлът, който не се отваря, остава до нея с ново име.",
            "Възстанови", () => App.restoreLastCompany(path))
    }

    footer: StatusBar {
        objectName: "statusBar"
        visible: !window.inBackstage
        height: visible ? implicitHeight : 0
        // The figures of a company are not shown before its user signs in.
        showFigures: App.hasCompany && !window.locked
        showTAccount: window.currentTab === "ops" && showFigures
        tAccountOn: window.tAccountOn
        draftCount: App.draftCount
        noticeCount: App.noticeCount
        turnoverDebit: App.turnoverDebit + (App.showBgn ? " (" + App.turnoverBgn + " лв.)" : "")
        turnoverCredit: App.turnoverCredit + (App.showBgn ? " (" + App.turnoverBgn + " лв.)" : "")
        difference: App.difference
        onTAccountToggled: window.tAccountOn = !window.tAccountOn
        onDraftsClicked: window.showDrafts()
        onNoticesClicked: window.backstagePage = "nt"
    }

    // The backstage's table: the page's view, loaded only while shown.
    TableModel {
        id: fileTable
        view: window.inBackstage && window.backstagePage !== "new" && !window.locked ? "file." + window.backstagePage : ""
        onNavigateRequested: target => window.navigate(target)
        onFormRequested: key => formDialog.start(key)
        onUiActionRequested: action => window.runAction(action)
    }

    Backstage {
        id: backstage
        objectName: "backstage"
        parent: window.contentItem.parent
        anchors.fill: parent
        visible: window.inBackstage && !window.locked
        page: window.backstagePage
        companyName: App.companyTitle
        table: fileTable
        onPageSelected: key => window.backstagePage = key === "exit" ? "" : key
        onExitRequested: window.backstagePage = ""
        onDocumentRequested: kind => {
            window.backstagePage = ""
            windowActions.newDocument(kind)
        }
        onPayrollRequested: window.selectTab("hr", "v")
        onCompanyFormRequested: basis => formDialog.start("company:new:" + basis)
        onImportRequested: {
            window.backstagePage = ""
            window.runAction("importEntries")
        }
        onConfirmRequested: (row, question) => {
            const key = fileTable.rowKey(row)
            windowActions.askRow(question, () => fileTable.runKey(key))
        }
    }

    Component {
        id: viewWindowComponent
        ViewWindow {}
    }

    WaitCard {}

    Toast {
        id: toast
        parent: Overlay.overlay
        z: 1000
    }
}
