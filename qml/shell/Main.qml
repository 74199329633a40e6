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
    readonly property bool searchable: ["ops", "sales", "buy", "rep", "nom"].indexOf(currentTab) >= 0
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

    // A step that runs later (a confirmation, a file dialog) runs only for
    // the company it was asked for.
    function forThisCompany(step) {
        const file = App.companyFile
        return function() {
            if (App.companyFile === file && !window.locked)
                step()
        }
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

    readonly property var fileDialogs: [entriesDialog, salaryDialog, dataDialog, chartDialog, logoDialog,
        legalDialog, backupDialog, importDialog, exportDialog, ublDialog, ublImportDialog, camtDialog,
        napDialog, declDialog, labelsDialog, sepaDialog, attachDialog, versionDialog, attachmentSaveDialog,
        offeredSaveDialog]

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
            const step = window.forThisCompany(() => model.runKey(key))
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
        if (presets[action] !== undefined)
            return presets[action].kind
        return action.startsWith("new:") ? action.substring(4) : ""
    }
    // The ribbon's "open" for a new document tests the kind's module.
    function entryCondition(name, entry) {
        const kind = kindOfAction(entry.action)
        if (name !== "open" || kind.length === 0)
            return undefined
        return App.hasCompany && periodOpen && can(moduleOfKind(kind) + ".enter")
    }

    // A new document in the current period; a closed period is refused.
    function newDocument(kind, preset) {
        if (locked)
            return
        if (App.periodLocked) {
            App.notifyError("Период " + App.periodLabel + " е приключен. Отключете го от Файл › Периоди.")
            return
        }
        newDialog.start(kind, preset ? preset : {})
    }

    // What a file would be attached to: the selected partner or asset, else
    // the selected document.
    function attachTarget() {
        const key = selectedKey
        if (key.startsWith("partner:") || key.startsWith("asset:"))
            return key
        return sel.selectedId > 0 ? "document:" + sel.selectedId : ""
    }

    // A question about a document: the document is the one selected when
    // the question is asked, whatever is selected when it is answered.
    function askAbout(title, text, ok, step) {
        confirm.ask(title, text, ok, forThisCompany(step))
    }
    // A question whose answer reverses or deletes something opens on "Отказ".
    function askReversal(title, text, ok, step) {
        confirm.askReversal(title, text, ok, forThisCompany(step))
    }
    // The question of a table row's button.
    function askRow(question, step) {
        if (question.undoes)
            askReversal(question.title, question.text, question.ok, step)
        else
            askAbout(question.title, question.text, question.ok, step)
    }

    // The document Ctrl+N opens on a tab: the tab's own, else an order.
    readonly property var newKindOfTab: ({ sales: "sell", buy: "buy", bank: "bank" })

    readonly property var presets: ({
        "new:cashIn": { kind: "cash", preset: { debit: "@cash", credit: "411", basis: "Постъпление в брой" } },
        "new:expense": { kind: "order", preset: { type: "АО", debit: "602", credit: "422",
                                                 basis: "Авансов отчет", multi: true } },
        "new:advance": { kind: "cash", preset: { debit: "422", credit: "@cash", basis: "Служебен аванс" } }
    })

    // The window actions of the ribbon, the menus, the table keys ("ui:...")
    // and the command line. Nothing runs while sign-in is needed.
    function runAction(action) {
        if (locked || !App.hasCompany && action !== "help" && action !== "checkUpdate" && action !== "manual")
            return
        const id = sel.selectedId
        const reference = sel.selectionReference
        const key = selectedKey
        if (presets[action] !== undefined) {
            newDocument(presets[action].kind, presets[action].preset)
        } else if (action.startsWith("new:")) {
            newDocument(action.substring(4))
        } else if (action.startsWith("form:")) {
            formDialog.start(action.substring(5))
        } else if (action.startsWith("trade:new:")) {
            newDialog.startTrade(action.substring(10))
        } else if (action.startsWith("trade:edit:")) {
            newDialog.editTrade(Number(action.substring(11)))
        } else if (action === "columns") {
            if (table.view.length > 0)
                formDialog.start("columns:" + table.view)
        } else if (action === "newWindow") {
            if (table.available)
                openViewWindow(table.view)
        } else if (action === "help") {
            selectTab("help", "g:" + currentTab)
        } else if (action === "checkUpdate") {
            Updater.check(true)
        } else if (action.startsWith("runTask:")) {
            App.runTask(action.substring(8))
            table.reload()
        } else if (action.startsWith("run:")) {
            table.runKey(action.substring(4))
        } else if (action === "period:choose") {
            rangeDialog.startMonth()
        } else if (action.startsWith("period:")) {
            const refusal = App.choosePeriod(action.substring(7))
            if (refusal.length > 0)
                App.notifyError(refusal)
        } else if (action.startsWith("range:")) {
            if (action === "range:custom")
                rangeDialog.start()
            else if (action === "range:month" || action === "range:ytd")
                table.setRange(action.substring(6), "", "")
        } else if (action.startsWith("export:")) {
            exportDialog.format = action.substring(7)
            exportDialog.selectedFile = table.suggestedExportUrl(exportDialog.format)
            exportDialog.ask()
        } else if (action === "editDraft") {
            if (id > 0)
                newDialog.edit(id)
        } else if (action === "preview") {
            if (id > 0)
                documentPreview.show(id)
        } else if (action === "post") {
            if (id > 0)
                actions.post(id)
        } else if (action === "clone") {
            if (id > 0) {
                const copy = actions.clone(id)
                if (copy > 0)
                    journal.select(copy, -1)
            }
        } else if (action === "storno") {
            if (id > 0)
                askReversal("Сторниране на " + reference, actions.stornoQuestion(id), "Сторнирай", () => {
                             const reversal = actions.storno(id)
                             if (reversal > 0)
                                 journal.select(reversal, -1)
                         })
        } else if (action === "delete") {
            if (id > 0)
                askReversal("Изтриване на " + reference,
                         "Черновата ще бъде изтрита. Действието се записва в одитната следа.",
                         "Изтрий", () => actions.deleteDraft(id))
        } else if (action === "creditNote") {
            if (id > 0)
                askReversal("Кредитно известие към " + reference,
                         "Ще бъде издадено кредитно известие за цялата сума на фактурата, с номер от поредицата на фактурите. Влиза в дневника за продажбите с вид 03.",
                         "Издай", () => actions.creditNote(id))
        } else if (action === "noteCredit" || action === "noteDebit") {
            if (id > 0)
                formDialog.start((action === "noteCredit" ? "note:credit:" : "note:debit:") + id)
        } else if (action === "saveTemplate") {
            if (id > 0)
                formDialog.start("template:new:" + id)
        } else if (action === "expandAll") {
            journal.setAllExpanded(!journal.allExpanded)
        } else if (action === "nomNew") {
            formDialog.start((nomForms[currentSubView] || currentSubView) + ":new")
        } else if (action === "editSelected") {
            if (key.length > 0)
                formDialog.start(key)
        } else if (action === "deleteSelected") {
            if (key.length > 0)
                askReversal("Изтриване", "Записът ще бъде изтрит. Действието се записва в одитната следа.",
                         "Изтрий", () => table.runKey("delete:" + key))
        } else if (action === "vies") {
            if (key.startsWith("partner:"))
                vies.check(Number(key.split(":")[1]))
        } else if (action === "ledgerSelected") {
            if (key.startsWith("account:"))
                selectTab("rep", "gl:" + key.split(":")[1])
        } else if (action === "filesOfSelection") {
            const target = attachTarget()
            if (target.length > 0)
                selectTab("rep", "att:" + target)
        } else if (action === "print") {
            table.printTable()
        } else if (action === "bgn") {
            table.bgn = !table.bgn
        } else if (action === "analytic") {
            table.analytic = !table.analytic
        } else if (action === "backup") {
            backupDialog.selectedFile = formsBackend.suggestedBackupUrl()
            backupDialog.ask()
        } else if (action === "napFiles") {
            napDialog.ask()
        } else if (action === "vatCheck") {
            actions.checkVat()
        } else if (action === "send") {
            if (id > 0) {
                if (actions.mailConfigured())
                    formDialog.start("mail:" + id)
                else
                    actions.sendByEmail(id)
            }
        } else if (action === "exportUbl") {
            if (id > 0) {
                ublDialog.docId = id
                ublDialog.selectedFile = actions.suggestedUblUrl(id)
                ublDialog.ask()
            }
        } else if (action === "importUbl") {
            ublImportDialog.ask()
        } else if (action === "camt") {
            camtDialog.currentFolder = actions.samplesFolder()
            camtDialog.ask()
        } else if (action === "sepa") {
            if (actions.pendingPaymentOrders() === 0) {
                App.notifyError("Няма наредени плащания. Използвайте „Нареди“ в Покупки › Задължения.")
            } else {
                sepaDialog.selectedFile = actions.suggestedSepaUrl()
                sepaDialog.ask()
            }
        } else if (action === "assetLabels") {
            labelsDialog.selectedFile = actions.suggestedAssetLabelsUrl()
            labelsDialog.ask()
        } else if (action === "salaryFile") {
            salaryDialog.selectedFile = actions.suggestedSalaryFileUrl()
            salaryDialog.ask()
        } else if (action === "importEntries") {
            entriesDialog.ask()
        } else if (action === "importChart") {
            chartDialog.ask()
        } else if (action === "importOpening") {
            importDialog.ask()
        } else if (action === "logo") {
            logoDialog.ask()
        } else if (action === "importLegal") {
            legalDialog.ask()
        } else if (action.startsWith("declFile:")) {
            declDialog.what = action.substring(9)
            declDialog.ask()
        } else if (action === "importFile:sealed") {
            dataDialog.kind = "sealed"
            dataDialog.ask()
        } else if (action === "importFile:partners" || action === "importFile:items" || action === "importFile:exchange") {
            dataDialog.kind = action.substring(11)
            dataDialog.ask()
        } else if (action === "manual") {
            actions.openManual()
        } else if (action === "payslips") {
            actions.payslips()
        } else if (action === "reminders") {
            actions.paymentReminders()
        } else if (action === "confirmations") {
            actions.balanceConfirmations()
        } else if (action.startsWith("trade:pdf:")) {
            App.openTradePdf(Number(action.substring(10)))
        } else if (action === "reconcile") {
            App.notify(actions.reconciliation())
        } else if (action === "fetchRates") {
            rates.fetch()
        } else if (action === "fetchRates90") {
            rates.fetch90()
        } else if (action === "yearClose") {
            const year = periodYear()
            const closing = App.yearClosingDocument()
            if (closing > 0) {
                askReversal("Годината " + year + " е приключена", App.yearCloseQuestion(), "Сторнирай приключването",
                            () => actions.storno(closing))
                return
            }
            // The question names what the year's checklists still show
            // as open, so that the user confirms with it in view.
            askAbout("Приключване на приходите и разходите за " + year + " г.", App.yearCloseQuestion(),
                     "Приключи", () => table.runKey("year:close"))
        } else if (action === "carryForward") {
            const year = periodYear()
            const next = year + 1
            askAbout("Начални салда за " + next + " г.",
                     "Крайните салда към 31.12." + year + " на всички сметки извън раздели 6 и 7, задбалансовите "
                     + "включително (по контрагенти, където се водят така), ще бъдат записани като начални салда за "
                     + next + " г. Съществуващите начални салда за " + next + " г. се заменят. Ако " + year
                     + " г. още не е приключена, салдата са предварителни: резултатът до момента отива по сметка 123 "
                     + "и прехвърлянето се повтаря след приключването.",
                     "Запиши", () => table.runKey("year:carry"))
        } else if (action === "attachToSelection") {
            const target = attachTarget()
            if (target.length > 0) {
                attachDialog.target = target
                attachDialog.ask()
            }
        } else if (action === "attachToEntry") {
            const entryId = journal.selectedEntryId()
            if (entryId > 0) {
                attachDialog.target = "entry:" + entryId
                attachDialog.ask()
            }
        } else if (action.startsWith("attach:")) {
            attachDialog.target = action.substring(7)
            attachDialog.ask()
        } else if (action.startsWith("attachVersion:")) {
            versionDialog.attachmentId = Number(action.substring(14))
            versionDialog.ask()
        } else if (action.startsWith("openAttachment:")) {
            const attachmentId = Number(action.substring(15))
            const saveAs = actions.openAttachment(attachmentId)
            if (saveAs.length > 0) {
                attachmentSaveDialog.attachmentId = attachmentId
                attachmentSaveDialog.selectedFile = actions.fileUrl(actions.localPath(App.userFilesFolderUrl()) + "/" + saveAs)
                attachmentSaveDialog.ask()
            }
        }
        // Anything else matches no action and does nothing.
    }

    // The year of the current period, from its label "MM.yyyy".
    function periodYear() {
        return Number(App.periodLabel.split(".")[1])
    }

    // Undo of the last action; a posting is asked about first.
    function undoLast() {
        if (locked || anyDialogOpen || App.undoLabel.length === 0)
            return
        const question = App.undoQuestion()
        if (question.length > 0)
            askReversal("Отмяна на последното действие", question, "Сторнирай", () => App.undoLast())
        else
            App.undoLast()
    }

    // The state the command line asked for. Only actions that change
    // nothing run from it without a question; the rest open their dialog
    // or their question as from the ribbon. It waits for the sign-in.
    property bool initialActionDone: false
    function runInitialAction() {
        if (initialActionDone || initialAction.length === 0 || locked || !App.hasCompany)
            return
        initialActionDone = true
        const action = initialAction
        if (action.startsWith("new:") || action.startsWith("trade:new:")) {
            runAction(action)
        } else if (action.startsWith("multi:") || action.startsWith("lines:")) {
            newDialog.start(action.substring(action.indexOf(":") + 1), {})
            if (action.startsWith("multi:"))
                newDialog.multi = true
            else
                newDialog.byLines = true
        } else if (action.startsWith("edit:")) {
            newDialog.edit(Number(action.substring(5)))
        } else {
            // The journal may not have read the company yet (it waits for
            // the sign-in); the action is about its first document.
            if (journal.active)
                journal.reload()
            if (journal.documentCount > 0)
                journal.select(journal.firstDocumentId(), action === "taccount" ? 0 : -1)
            if (action === "taccount")
                tAccountOn = true
            else if (safeInitialActions.indexOf(action) >= 0)
                runAction(action)
            else
                App.notifyError("Действието „" + action + "“ не може да се стартира от командния ред.")
        }
    }
    // Actions that only open a dialog, a question or a view, or only read.
    readonly property var safeInitialActions: ["preview", "storno", "delete", "creditNote", "editDraft",
        "expandAll", "help", "columns", "export:xlsx", "export:csv", "export:pdf", "export:json",
        "range:custom", "range:month", "range:ytd", "reconcile", "nomNew", "editSelected",
        "noteCredit", "noteDebit", "saveTemplate", "backup", "napFiles", "form:template:use", "yearClose", "period:choose"]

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
        if (!Navigation.tabs.some(tab => tab.key === key)) {
            App.notifyError("Няма раздел „" + key + "“. Отворени са Операции.")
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
        Qt.callLater(runInitialAction)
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
        if (locked && !(formDialog.opened && formDialog.formKey === "login"))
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
            runInitialAction()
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
        // The name looked for in the list starts the new partner's name.
        onPartnerWanted: name => {
            window.partnerForDocument = true
            formDialog.start("partner:new")
            if (name.length > 0 && formDialog.formKey === "partner:new")
                formDialog.setValue("name", name)
        }
        onSaved: (docId, message) => {
            window.selectTab("ops", "")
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
        function onSaveOffered(suggested) {
            const name = suggested.toString()
            const suffix = name.lastIndexOf(".") > name.lastIndexOf("/") ? name.substring(name.lastIndexOf(".") + 1) : ""
            offeredSaveDialog.nameFilters = suffix.length > 0 ? [suffix.toUpperCase() + " (*." + suffix + ")"] : []
            offeredSaveDialog.defaultSuffix = suffix
            offeredSaveDialog.selectedFile = suggested
            offeredSaveDialog.ask()
        }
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
        onActivated: window.newDocument(window.newKindOfTab[window.currentTab] || "order")
    }
    // While a text field has the focus, Ctrl+Z is that field's own undo.
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: !window.anyDialogOpen && !window.locked && App.undoLabel.length > 0
                 && !(window.activeFocusItem && window.activeFocusItem.cursorPosition !== undefined)
        onActivated: window.undoLast()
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
        askReplace: function(text, step) { askAbout("Замяна на файл", text, "Замени", step) }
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

    // A file or folder dialog of the window remembers the company it was
    // opened for: a choice accepted after the window moved to another
    // company is not used for that one.
    // The buttons name what the dialog does, in the window's language
    // whatever Qt's catalogues hold; it opens in a folder that exists.
    component CompanyFileDialog: FileDialog {
        property string company: ""
        currentFolder: App.userFilesFolderUrl()
        acceptLabel: fileMode === FileDialog.SaveFile ? "Запиши" : "Отвори"
        rejectLabel: "Отказ"
        options: FileDialog.DontConfirmOverwrite
        function ask() {
            company = App.companyFile
            open()
        }
        onVisibleChanged: if (visible) Qt.callLater(window.fitFileDialog)
    }
    // The dialog Qt draws in the window when the desktop offers none is
    // 600 pixels wide, too narrow for the names the program proposes
    // ("Регистър на дълготрайните активи 18.12.2026.pdf"), which it shows
    // from the end. It takes the width the window has for it, and a name
    // still too long shows from its start.
    function fitFileDialog() {
        const list = itemNamed(Overlay.overlay, "fileDialogListView")
        let card = list
        while (card && card.parent !== Overlay.overlay)
            card = card.parent
        if (!card)
            return
        card.implicitWidth = Math.max(card.width, Math.min(900, window.width - 48))
        const name = itemNamed(card, "fileNameTextField")
        if (name)
            name.cursorPosition = 0
        followTypedName(card, name)
        showOwnSizes(list)
    }
    // Qt's dialog takes a typed name only once its field is left or Return
    // is pressed in it, and then as a bare path, not a file URL: its button
    // stayed off over an emptied field until then, and Return did not save.
    // Here each name typed is the dialog's file at once, and Return in the
    // field saves as the button does.
    property var typedNameFields: []
    function followTypedName(card, name) {
        const bar = itemWhere(card, item => item.dialog !== undefined && item.upButton !== undefined)
        const buttons = itemWhere(card, item => typeof item.standardButton === "function")
        if (!name || !bar || !bar.dialog || !buttons || typedNameFields.indexOf(name) >= 0)
            return
        typedNameFields = typedNameFields.concat([name])
        const dialog = bar.dialog
        name.textEdited.connect(() => {
            const typed = name.text
            // A name with a folder in it is left to the dialog, which joins
            // it when the field is left.
            if (typed.trim().length === 0)
                dialog.selectedFile = ""
            else if (typed.indexOf("/") < 0)
                dialog.selectedFile = actions.fileUrl(
                    actions.localPath(dialog.currentFolder).replace(/\/+$/, "") + "/" + typed)
        })
        name.accepted.connect(() => Qt.callLater(() => {
            const save = buttons.standardButton(Dialog.Open)
            if (save && save.enabled && window.shown(name))
                save.clicked()
        }))
    }
    // Each row of the dialog's list shows its size in the program's units
    // ("7 KB", not Qt's "6,94 KiB"; "97 B", not "97 байтове"), and none for
    // a folder, as its rows are made.
    property var sizedFileLists: []
    function showOwnSizes(list) {
        if (!list || !list.contentItem)
            return
        if (sizedFileLists.indexOf(list) < 0) {
            sizedFileLists = sizedFileLists.concat([list])
            list.contentItem.childrenChanged.connect(() => {
                if (window)
                    Qt.callLater(window.showOwnSizes, list)
            })
        }
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.fileSize === undefined || !row.contentItem)
                continue
            const qtSize = Qt.locale().formattedDataSize(row.fileSize)
            const label = itemWhere(row.contentItem, item => item.text === qtSize)
            if (label)
                label.text = Qt.binding(() => row.fileIsDir ? "" : App.fileSizeText(row.fileSize))
        }
    }
    function itemNamed(root, name) {
        return itemWhere(root, item => item.objectName === name && item.visible)
    }
    function itemWhere(root, test) {
        for (let i = 0; i < root.children.length; ++i) {
            const item = root.children[i]
            if (test(item))
                return item
            const found = itemWhere(item, test)
            if (found)
                return found
        }
        return null
    }
    function shown(item) {
        for (let i = item; i; i = i.parent)
            if (!i.visible)
                return false
        return true
    }
    // A folder without subfolders leaves nothing to select in the list, and
    // the dialog would refuse its button: the folder shown is then the one
    // chosen.
    component CompanyFolderDialog: FolderDialog {
        property string company: ""
        currentFolder: App.userFilesFolderUrl()
        acceptLabel: "Избери папката"
        rejectLabel: "Отказ"
        function ask() {
            company = App.companyFile
            open()
            chooseShownWhenEmpty()
        }
        function chooseShownWhenEmpty() {
            if (selectedFolder.toString().length === 0 && currentFolder.toString().length > 0)
                selectedFolder = currentFolder
        }
        onCurrentFolderChanged: chooseShownWhenEmpty()
    }
    // A file chosen for saving that is there already is replaced only when
    // the user says so: Qt's dialog in the window never asks, and the
    // desktop's own are told not to ask a second time.
    function forAsked(dialog, step) {
        if (dialog.company !== App.companyFile || !App.hasCompany || locked)
            return
        if (dialog.fileMode === FileDialog.SaveFile && actions.chosenFileExists(dialog.selectedFile))
            askAbout("Замяна на файл", "Файлът „" + actions.localPath(dialog.selectedFile)
                     + "“ вече съществува. Записът ще го замени.", "Замени", step)
        else
            step()
    }

    Forms {
        id: formsBackend
        // A table file is read beside the window; what it gave shows once
        // its import has run.
        onImported: (kind, result) => {
            if (kind === "entries")
                window.showNewDraft(result)
            else if (result > 0)
                table.reload()
        }
    }

    // An import that made a draft shows it selected in the journal.
    function showNewDraft(id) {
        if (id > 0) {
            selectTab("ops", "")
            journal.select(id, -1)
        }
    }

    // The two table files whose amounts may be in leva from before the
    // euro: the second filter says so, and the import converts them.
    readonly property var euroOrLeva: ["Excel или CSV, суми в евро (*.xlsx *.csv *.txt)",
                                       "Excel или CSV, суми в лева (*.xlsx *.csv *.txt)"]

    // Journal entries from a table file; the first new draft is shown.
    CompanyFileDialog {
        id: entriesDialog
        objectName: "entriesDialog"
        title: "Импорт на статии (дата; вид; номер; основание; дебит; кредит; сума; контрагент; бележка)"
        fileMode: FileDialog.OpenFile
        nameFilters: window.euroOrLeva
        onAccepted: window.forAsked(entriesDialog,
                                    () => formsBackend.importEntries(selectedFile, selectedNameFilter.index === 1))
    }

    // The bank's file of the month's salaries.
    CompanyFileDialog {
        id: salaryDialog
        objectName: "salaryDialog"
        title: "Файл за изплащане на заплати (SEPA)"
        fileMode: FileDialog.SaveFile
        nameFilters: ["SEPA pain.001 (*.xml)"]
        defaultSuffix: "xml"
        onAccepted: window.forAsked(salaryDialog, () => actions.exportSalaryFile(selectedFile))
    }

    // A company archive to open ("sealed"); the other data files come with
    // their imports. The password form reads the archive.
    CompanyFileDialog {
        id: dataDialog
        objectName: "dataDialog"
        property string kind: "partners"
        title: kind === "sealed" ? "Шифрован архив на „Brinmark“"
             : kind === "exchange" ? "Файл за обмен на данни (JSON)"
             : kind === "items" ? "Стоки и услуги (таблица)" : "Контрагенти (таблица)"
        fileMode: FileDialog.OpenFile
        nameFilters: kind === "sealed" ? ["Шифрован архив (*.bmk-enc)"]
                   : kind === "exchange" ? ["JSON (*.json)"] : ["Excel или CSV (*.xlsx *.csv *.txt)"]
        onAccepted: {
            const chosen = kind
            const file = selectedFile
            window.forAsked(dataDialog, () => {
                if (chosen === "sealed")
                    formDialog.start("decbackup:" + file.toString())
                else if (chosen === "exchange" && formsBackend.importData(chosen, file))
                    table.reload()
                else if (chosen === "partners" || chosen === "items")
                    formsBackend.importData(chosen, file)
            })
        }
    }

    CompanyFileDialog {
        id: chartDialog
        objectName: "chartDialog"
        title: "Сметкоплан (сметка; наименование; вид; аналитичност)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Excel или CSV (*.xlsx *.csv *.txt)"]
        onAccepted: window.forAsked(chartDialog, () => formsBackend.importChart(selectedFile))
    }

    CompanyFileDialog {
        id: logoDialog
        objectName: "logoDialog"
        title: "Лого на фирмата (PNG или JPEG, до 512 KB)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Изображения (*.png *.jpg *.jpeg)"]
        onAccepted: window.forAsked(logoDialog, () => formsBackend.importLogo(selectedFile))
    }

    // A package of legal parameters is shown first and applied only as
    // shown: the file read on consent must be the one previewed.
    CompanyFileDialog {
        id: legalDialog
        objectName: "legalDialog"
        title: "Пакет със законови параметри"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Пакет на Brinmark (*.json)", "Всички файлове (*)"]
        onAccepted: {
            const file = selectedFile
            window.forAsked(legalDialog, () => window.previewLegalPackage(file))
        }
    }
    function previewLegalPackage(file) {
        const preview = formsBackend.previewLegalPackage(file)
        if (!preview.ok) {
            App.notifyError(preview.error)
            return
        }
        if (preview.pending === 0) {
            App.notify(preview.text + " Няма какво да се прилага.")
            return
        }
        const digest = preview.digest
        askAbout(preview.title, preview.text, "Приложи", () => formsBackend.applyLegalPackage(file, digest))
    }

    // Where a copy of the company goes.
    CompanyFileDialog {
        id: backupDialog
        objectName: "backupDialog"
        title: "Копие на данните на фирмата"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Файл на фирма Brinmark (*.bmk)"]
        defaultSuffix: "bmk"
        onAccepted: window.forAsked(backupDialog, () => formsBackend.backupTo(selectedFile))
    }

    // The opening balances from a table file.
    CompanyFileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Начални салда (сметка; контрагент; дебит; кредит)"
        fileMode: FileDialog.OpenFile
        nameFilters: window.euroOrLeva
        onAccepted: window.forAsked(importDialog,
                                    () => formsBackend.importOpeningBalances(selectedFile, selectedNameFilter.index === 1))
    }

    // Where a table is saved, in the format asked for.
    CompanyFileDialog {
        id: exportDialog
        objectName: "exportDialog"
        property string format: "xlsx"
        readonly property var filters: ({
            csv: "CSV, разделител ; (*.csv)",
            pdf: "PDF (*.pdf)",
            json: "JSON (*.json)"
        })
        title: "Запис на справката"
        fileMode: FileDialog.SaveFile
        nameFilters: [filters[format] || "Работна книга на Excel (*.xlsx)"]
        defaultSuffix: format
        onAccepted: {
            const fmt = format
            window.forAsked(exportDialog, () => table.exportTo(selectedFile, fmt))
        }
    }

    // A posted sale's e-invoice: of the document asked about, whatever is
    // selected when the file is chosen.
    CompanyFileDialog {
        id: ublDialog
        objectName: "ublDialog"
        property double docId: 0
        title: "Електронна фактура (UBL, Peppol BIS Billing 3.0)"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Електронна фактура (*.xml)"]
        defaultSuffix: "xml"
        onAccepted: {
            const id = docId
            window.forAsked(ublDialog, () => actions.exportUbl(id, selectedFile))
        }
    }

    // An e-invoice received: kept as a draft and shown in the journal.
    CompanyFileDialog {
        id: ublImportDialog
        objectName: "ublImportDialog"
        title: "Импорт на електронна фактура (UBL)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Електронни фактури (*.xml)", "Всички файлове (*)"]
        onAccepted: window.forAsked(ublImportDialog, () => window.showNewDraft(actions.importUbl(selectedFile)))
    }

    // A bank statement: kept as a draft and shown in the journal.
    CompanyFileDialog {
        id: camtDialog
        objectName: "camtDialog"
        title: "Импорт на банково извлечение (camt.053, MT940 или CSV)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Банкови извлечения (*.xml *.sta *.mt940 *.940 *.txt *.csv)", "Всички файлове (*)"]
        onAccepted: window.forAsked(camtDialog, () => window.showNewDraft(actions.importCamt(selectedFile)))
    }

    // The folder for the revenue agency's files of the period; the files
    // keep their fixed names.
    CompanyFolderDialog {
        id: napDialog
        objectName: "napDialog"
        title: "Папка за файловете за НАП"
        onAccepted: window.forAsked(napDialog, () => actions.exportNapFiles(selectedFolder))
    }

    // The folder of a declaration, a report or a sealed archive; a sealed
    // archive is written by the password form.
    CompanyFolderDialog {
        id: declDialog
        objectName: "declDialog"
        property string what: ""
        title: what.startsWith("cert") ? "Папка за служебните бележки"
             : what === "sealed" ? "Папка за шифрования архив"
             : what.startsWith("subject") ? "Папка за файла с личните данни"
             : what.startsWith("gfo") || what.startsWith("nsi") ? "Папка за отчетите"
             : what.startsWith("exchange") || what.startsWith("bi") || what.startsWith("templates")
               ? "Папка за файловете" : "Папка за файла за НАП"
        onAccepted: {
            const code = what
            const folder = selectedFolder
            window.forAsked(declDialog, () => {
                if (code === "sealed")
                    formDialog.start("encbackup:" + folder.toString())
                else
                    actions.exportDeclaration(code, folder)
            })
        }
    }

    CompanyFileDialog {
        id: labelsDialog
        objectName: "labelsDialog"
        title: "Запис на етикетите на активите"
        fileMode: FileDialog.SaveFile
        nameFilters: ["PDF (*.pdf)"]
        defaultSuffix: "pdf"
        onAccepted: window.forAsked(labelsDialog, () => actions.assetLabels(selectedFile))
    }

    CompanyFileDialog {
        id: sepaDialog
        objectName: "sepaDialog"
        title: "Запис на SEPA файл за банката"
        fileMode: FileDialog.SaveFile
        nameFilters: ["SEPA pain.001 (*.xml)"]
        defaultSuffix: "xml"
        onAccepted: window.forAsked(sepaDialog, () => actions.exportSepa(selectedFile))
    }

    // Files attached to "inbox" or to one record ("document:12"); the inbox
    // is shown after a scan is attached from the ribbon.
    CompanyFileDialog {
        id: attachDialog
        objectName: "attachDialog"
        property string target: "inbox"
        title: "Прикачване на файлове"
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            const files = selectedFiles
            const into = target
            window.forAsked(attachDialog, () => {
                if (actions.attachFiles(files, into) > 0 && into === "inbox")
                    selectTab("rep", "att:inbox")
            })
        }
    }

    CompanyFileDialog {
        id: versionDialog
        objectName: "versionDialog"
        property real attachmentId: 0
        title: "Нова версия на файла"
        fileMode: FileDialog.OpenFile
        onAccepted: window.forAsked(versionDialog, () => actions.attachVersion(selectedFile, attachmentId))
    }

    // A file that is not opened from here is only saved where the user says.
    CompanyFileDialog {
        id: attachmentSaveDialog
        objectName: "attachmentSaveDialog"
        property real attachmentId: 0
        title: "Запиши като…"
        fileMode: FileDialog.SaveFile
        onAccepted: window.forAsked(attachmentSaveDialog, () => actions.saveAttachment(attachmentId, selectedFile))
    }

    // A file written for the desktop's program that nothing opened (letters,
    // a PDF to print): kept where the user says.
    CompanyFileDialog {
        id: offeredSaveDialog
        objectName: "offeredSaveDialog"
        title: "Запиши като…"
        fileMode: FileDialog.SaveFile
        onAccepted: window.forAsked(offeredSaveDialog, () => App.saveOfferedFile(selectedFile))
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
            onUndoClicked: window.undoLast()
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
                window.askRow(question, () => table.runKey(key))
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
            window.newDocument(kind)
        }
        onPayrollRequested: window.selectTab("hr", "v")
        onCompanyFormRequested: basis => formDialog.start("company:new:" + basis)
        onImportRequested: {
            window.backstagePage = ""
            window.runAction("importEntries")
        }
        onConfirmRequested: (row, question) => {
            const key = fileTable.rowKey(row)
            window.askRow(question, () => fileTable.runKey(key))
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
