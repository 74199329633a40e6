import QtQuick
import QtQuick.Controls
import Tolmo

// The window's actions: what the ribbon, the menus, the table keys
// ("ui:...") and the command line ask for, the questions asked before a
// step that changes something, and the state the command line asked for.
// It acts on the window and the objects of the window it is given.
QtObject {
    id: windowActions

    required property ApplicationWindow window
    required property TableModel table
    required property JournalModel journal
    required property DocumentActions actions
    required property FormDialog formDialog
    required property NewDocumentDialog newDialog
    required property RangeDialog rangeDialog
    required property DocumentPreview documentPreview
    required property ConfirmDialog confirm
    required property ViesClient vies
    required property RatesClient rates
    required property WindowFiles files

    // A step that runs later (a confirmation, a file dialog) runs only for
    // the company it was asked for.
    function forThisCompany(step) {
        const file = App.companyFile
        return function() {
            if (App.companyFile === file && !window.locked)
                step()
        }
    }

    // A new document in the current period; a closed period is refused.
    function newDocument(kind, preset) {
        if (window.locked)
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
        const key = window.selectedKey
        if (key.startsWith("partner:") || key.startsWith("asset:"))
            return key
        return window.sel.selectedId > 0 ? "document:" + window.sel.selectedId : ""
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

    readonly property var presets: ({
        "new:cashIn": { kind: "cash", preset: { debit: "@cash", credit: "411", basis: "Постъпление в брой" } },
        "new:expense": { kind: "order", preset: { type: "АО", debit: "602", credit: "422",
                                                 basis: "Авансов отчет", multi: true } },
        "new:advance": { kind: "cash", preset: { debit: "422", credit: "@cash", basis: "Служебен аванс" } }
    })

    // The window actions of the ribbon, the menus, the table keys ("ui:...")
    // and the command line. Nothing runs while sign-in is needed.
    function runAction(action) {
        if (window.locked || !App.hasCompany && action !== "help" && action !== "checkUpdate" && action !== "manual")
            return
        const id = window.sel.selectedId
        const reference = window.sel.selectionReference
        const key = window.selectedKey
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
                window.openViewWindow(table.view)
        } else if (action === "help") {
            window.selectTab("help", "g:" + window.currentTab)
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
            files.exportDialog.format = action.substring(7)
            files.exportDialog.selectedFile = table.suggestedExportUrl(files.exportDialog.format)
            files.exportDialog.ask()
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
            formDialog.start((window.nomForms[window.currentSubView] || window.currentSubView) + ":new")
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
                window.selectTab("rep", "gl:" + key.split(":")[1])
        } else if (action === "filesOfSelection") {
            const target = attachTarget()
            if (target.length > 0)
                window.selectTab("rep", "att:" + target)
        } else if (action === "print") {
            table.printTable()
        } else if (action === "bgn") {
            table.bgn = !table.bgn
        } else if (action === "analytic") {
            table.analytic = !table.analytic
        } else if (action === "backup") {
            files.backupDialog.selectedFile = files.forms.suggestedBackupUrl()
            files.backupDialog.ask()
        } else if (action === "napFiles") {
            files.napDialog.ask()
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
                files.ublDialog.docId = id
                files.ublDialog.selectedFile = actions.suggestedUblUrl(id)
                files.ublDialog.ask()
            }
        } else if (action === "importUbl") {
            files.ublImportDialog.ask()
        } else if (action === "camt") {
            files.camtDialog.currentFolder = actions.samplesFolder()
            files.camtDialog.ask()
        } else if (action === "sepa") {
            if (actions.pendingPaymentOrders() === 0) {
                App.notifyError("Няма наредени плащания. Използвайте „Нареди“ в Покупки › Задължения.")
            } else {
                files.sepaDialog.selectedFile = actions.suggestedSepaUrl()
                files.sepaDialog.ask()
            }
        } else if (action === "assetLabels") {
            files.labelsDialog.selectedFile = actions.suggestedAssetLabelsUrl()
            files.labelsDialog.ask()
        } else if (action === "salaryFile") {
            files.salaryDialog.selectedFile = actions.suggestedSalaryFileUrl()
            files.salaryDialog.ask()
        } else if (action === "importEntries") {
            files.entriesDialog.ask()
        } else if (action === "importChart") {
            files.chartDialog.ask()
        } else if (action === "importOpening") {
            files.importDialog.ask()
        } else if (action === "logo") {
            files.logoDialog.ask()
        } else if (action === "importLegal") {
            files.legalDialog.ask()
        } else if (action.startsWith("declFile:")) {
            files.declDialog.what = action.substring(9)
            files.declDialog.ask()
        } else if (action === "importFile:sealed") {
            files.dataDialog.kind = "sealed"
            files.dataDialog.ask()
        } else if (action === "importFile:partners" || action === "importFile:items" || action === "importFile:exchange") {
            files.dataDialog.kind = action.substring(11)
            files.dataDialog.ask()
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
                files.attachDialog.target = target
                files.attachDialog.ask()
            }
        } else if (action === "attachToEntry") {
            const entryId = journal.selectedEntryId()
            if (entryId > 0) {
                files.attachDialog.target = "entry:" + entryId
                files.attachDialog.ask()
            }
        } else if (action.startsWith("attach:")) {
            files.attachDialog.target = action.substring(7)
            files.attachDialog.ask()
        } else if (action.startsWith("attachVersion:")) {
            files.versionDialog.attachmentId = Number(action.substring(14))
            files.versionDialog.ask()
        } else if (action.startsWith("openAttachment:")) {
            const attachmentId = Number(action.substring(15))
            const saveAs = actions.openAttachment(attachmentId)
            if (saveAs.length > 0) {
                files.attachmentSaveDialog.attachmentId = attachmentId
                files.attachmentSaveDialog.selectedFile = actions.fileUrl(actions.localPath(App.userFilesFolderUrl()) + "/" + saveAs)
                files.attachmentSaveDialog.ask()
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
        if (window.locked || window.anyDialogOpen || App.undoLabel.length === 0)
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
        if (initialActionDone || window.initialAction.length === 0 || window.locked || !App.hasCompany)
            return
        initialActionDone = true
        const action = window.initialAction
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
                window.tAccountOn = true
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
}
