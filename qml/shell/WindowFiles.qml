import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Tolmo

// The file and folder dialogs of the window, the imports they start and the
// files the program offers to save: each dialog opens from an action and
// hands the file chosen to the object that reads or writes it.
Item {
    id: windowFiles

    required property ApplicationWindow window
    // The questions are the actions' own. Typed by its base: the actions
    // name this file's type, and two files that name each other's type do
    // not load.
    required property QtObject windowActions
    required property TableModel table
    required property DocumentActions actions
    required property FormDialog formDialog

    // The file operations the window starts with a chosen file.
    readonly property alias forms: formsBackend
    // Every dialog, closed with the others of the window.
    readonly property var dialogs: [entriesDialog, salaryDialog, dataDialog, chartDialog, logoDialog,
        legalDialog, backupDialog, importDialog, exportDialog, ublDialog, ublImportDialog, camtDialog,
        napDialog, declDialog, labelsDialog, sepaDialog, attachDialog, versionDialog, attachmentSaveDialog,
        offeredSaveDialog]
    // The dialogs the actions open.
    readonly property alias entriesDialog: entriesDialog
    readonly property alias salaryDialog: salaryDialog
    readonly property alias dataDialog: dataDialog
    readonly property alias chartDialog: chartDialog
    readonly property alias logoDialog: logoDialog
    readonly property alias legalDialog: legalDialog
    readonly property alias backupDialog: backupDialog
    readonly property alias importDialog: importDialog
    readonly property alias exportDialog: exportDialog
    readonly property alias ublDialog: ublDialog
    readonly property alias ublImportDialog: ublImportDialog
    readonly property alias camtDialog: camtDialog
    readonly property alias napDialog: napDialog
    readonly property alias declDialog: declDialog
    readonly property alias labelsDialog: labelsDialog
    readonly property alias sepaDialog: sepaDialog
    readonly property alias attachDialog: attachDialog
    readonly property alias versionDialog: versionDialog
    readonly property alias attachmentSaveDialog: attachmentSaveDialog

    Connections {
        target: App
        function onSaveOffered(suggested) {
            const name = suggested.toString()
            const suffix = name.lastIndexOf(".") > name.lastIndexOf("/") ? name.substring(name.lastIndexOf(".") + 1) : ""
            offeredSaveDialog.nameFilters = suffix.length > 0 ? [suffix.toUpperCase() + " (*." + suffix + ")"] : []
            offeredSaveDialog.defaultSuffix = suffix
            offeredSaveDialog.selectedFile = suggested
            offeredSaveDialog.ask()
        }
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
        onVisibleChanged: if (visible) Qt.callLater(windowFiles.fitFileDialog)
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
            if (save && save.enabled && windowFiles.shown(name))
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
                if (windowFiles)
                    Qt.callLater(windowFiles.showOwnSizes, list)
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
    // The folder chosen is the one the path bar shows: the dialog's list
    // opens with its first subfolder highlighted, which the user did not
    // pick. A folder without subfolders leaves nothing to select in the
    // list, and the dialog would refuse its button: the folder shown is then
    // selected.
    component CompanyFolderDialog: FolderDialog {
        property string company: ""
        readonly property url chosenFolder: currentFolder.toString().length > 0 ? currentFolder : selectedFolder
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
        if (dialog.company !== App.companyFile || !App.hasCompany || window.locked)
            return
        if (dialog.fileMode === FileDialog.SaveFile && actions.chosenFileExists(dialog.selectedFile))
            windowActions.askAbout("Замяна на файл", "Файлът „" + actions.localPath(dialog.selectedFile)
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
        nameFilters: windowFiles.euroOrLeva
        onAccepted: windowFiles.forAsked(entriesDialog,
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
        onAccepted: windowFiles.forAsked(salaryDialog, () => actions.exportSalaryFile(selectedFile))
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
            windowFiles.forAsked(dataDialog, () => {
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
        onAccepted: windowFiles.forAsked(chartDialog, () => formsBackend.importChart(selectedFile))
    }

    CompanyFileDialog {
        id: logoDialog
        objectName: "logoDialog"
        title: "Лого на фирмата (PNG или JPEG, до 512 KB)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Изображения (*.png *.jpg *.jpeg)"]
        onAccepted: windowFiles.forAsked(logoDialog, () => formsBackend.importLogo(selectedFile))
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
            windowFiles.forAsked(legalDialog, () => windowFiles.previewLegalPackage(file))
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
        windowActions.askAbout(preview.title, preview.text, "Приложи", () => formsBackend.applyLegalPackage(file, digest))
    }

    // Where a copy of the company goes.
    CompanyFileDialog {
        id: backupDialog
        objectName: "backupDialog"
        title: "Копие на данните на фирмата"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Файл на фирма Brinmark (*.bmk)"]
        defaultSuffix: "bmk"
        onAccepted: windowFiles.forAsked(backupDialog, () => formsBackend.backupTo(selectedFile))
    }

    // The opening balances from a table file.
    CompanyFileDialog {
        id: importDialog
        objectName: "importDialog"
        title: "Начални салда (сметка; контрагент; дебит; кредит)"
        fileMode: FileDialog.OpenFile
        nameFilters: windowFiles.euroOrLeva
        onAccepted: windowFiles.forAsked(importDialog,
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
            windowFiles.forAsked(exportDialog, () => table.exportTo(selectedFile, fmt))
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
            windowFiles.forAsked(ublDialog, () => actions.exportUbl(id, selectedFile))
        }
    }

    // An e-invoice received: kept as a draft and shown in the journal.
    CompanyFileDialog {
        id: ublImportDialog
        objectName: "ublImportDialog"
        title: "Импорт на електронна фактура (UBL)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Електронни фактури (*.xml)", "Всички файлове (*)"]
        onAccepted: windowFiles.forAsked(ublImportDialog, () => window.showNewDraft(actions.importUbl(selectedFile)))
    }

    // A bank statement: kept as a draft and shown in the journal.
    CompanyFileDialog {
        id: camtDialog
        objectName: "camtDialog"
        title: "Импорт на банково извлечение (camt.053, MT940 или CSV)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Банкови извлечения (*.xml *.sta *.mt940 *.940 *.txt *.csv)", "Всички файлове (*)"]
        onAccepted: windowFiles.forAsked(camtDialog, () => window.showNewDraft(actions.importCamt(selectedFile)))
    }

    // The folder for the revenue agency's files of the period; the files
    // keep their fixed names.
    CompanyFolderDialog {
        id: napDialog
        objectName: "napDialog"
        title: "Папка за файловете за НАП"
        onAccepted: windowFiles.forAsked(napDialog, () => actions.exportNapFiles(chosenFolder))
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
            const folder = chosenFolder
            windowFiles.forAsked(declDialog, () => {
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
        onAccepted: windowFiles.forAsked(labelsDialog, () => actions.assetLabels(selectedFile))
    }

    CompanyFileDialog {
        id: sepaDialog
        objectName: "sepaDialog"
        title: "Запис на SEPA файл за банката"
        fileMode: FileDialog.SaveFile
        nameFilters: ["SEPA pain.001 (*.xml)"]
        defaultSuffix: "xml"
        onAccepted: windowFiles.forAsked(sepaDialog, () => actions.exportSepa(selectedFile))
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
            windowFiles.forAsked(attachDialog, () => {
                if (actions.attachFiles(files, into) > 0 && into === "inbox")
                    window.selectTab("rep", "att:inbox")
            })
        }
    }

    CompanyFileDialog {
        id: versionDialog
        objectName: "versionDialog"
        property real attachmentId: 0
        title: "Нова версия на файла"
        fileMode: FileDialog.OpenFile
        onAccepted: windowFiles.forAsked(versionDialog, () => actions.attachVersion(selectedFile, attachmentId))
    }

    // A file that is not opened from here is only saved where the user says.
    CompanyFileDialog {
        id: attachmentSaveDialog
        objectName: "attachmentSaveDialog"
        property real attachmentId: 0
        title: "Запиши като…"
        fileMode: FileDialog.SaveFile
        onAccepted: windowFiles.forAsked(attachmentSaveDialog, () => actions.saveAttachment(attachmentId, selectedFile))
    }

    // A file written for the desktop's program that nothing opened (letters,
    // a PDF to print): kept where the user says.
    CompanyFileDialog {
        id: offeredSaveDialog
        objectName: "offeredSaveDialog"
        title: "Запиши като…"
        fileMode: FileDialog.SaveFile
        onAccepted: windowFiles.forAsked(offeredSaveDialog, () => App.saveOfferedFile(selectedFile))
    }
}
