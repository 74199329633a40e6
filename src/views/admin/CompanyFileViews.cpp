/*
 * Builds the two tables about company files: the companies of a folder and the backups of the open
 * one. Both find the folder through companiesFolderOf, let CompanyRegistry read it and turn each
 * entry into a row. Nothing is opened or restored here: a row only carries an action, a key with
 * the file's full path and, for a restore, the text of the confirmation. An empty folder name
 * gives a table without rows.
 */
#include "views/admin/CompanyFileViews.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/FileSize.h"
#include "services/common/SettingsService.h"
#include "services/company/CompanyRegistry.h"

#include <QDir>
#include <QFileInfo>

namespace tolmo::views {

namespace {

// The companies folder of the window; a Context made without one (a test,
// a tool) takes the folder of the open company file, where the window keeps
// every company it opens.
QString companiesFolderOf(const Context &ctx)
{
    if (!ctx.companiesDir.isEmpty())
        return ctx.companiesDir;
    const QFileInfo file(ctx.db.path);
    // An open path that is no file on disk, such as an in-memory database, gives an empty name.
    // Both views test for it before they ask the registry for a list.
    return file.isFile() ? file.absolutePath() : QString();
}

// Columns flex by 1 unless told otherwise, even those given a width; the size column of the
// backups is the one that passes 0 and aligns to the right.
Column fileColumn(const QString &title, int width, int flex = 1, bool right = false)
{
    Column c;
    c.title = title;
    c.width = width;
    c.flex = flex;
    c.right = right;
    return c;
}

} // namespace

Table companiesView(const Context &ctx)
{
    const QString folder = companiesFolderOf(ctx);
    const QList<CompanyEntry> entries = folder.isEmpty() ? QList<CompanyEntry>() : CompanyRegistry(folder).companies();
    // Compared with entry.path below as plain text. If the two were written in different forms
    // they would not match, and the open company would get a button to open it.
    const QString open = QFileInfo(ctx.db.path).absoluteFilePath();

    Table table;
    table.title = QStringLiteral("Фирми");
    // One company takes the singular word; none, or two and more, take the plural.
    table.subtitle = QStringLiteral("%1 %2 · %3")
                         .arg(entries.size())
                         .arg(entries.size() == 1 ? QStringLiteral("фирма") : QStringLiteral("фирми"),
                              QDir::toNativeSeparators(folder));
    table.columns = {fileColumn(QStringLiteral("Фирма"), 0),  fileColumn(QStringLiteral("ЕИК"), 120),
                     fileColumn(QStringLiteral("Счетоводна база"), 150), fileColumn(QStringLiteral("Период"), 110),
                     fileColumn(QStringLiteral("Чернови"), 90), fileColumn(QString(), 120)};
    table.buttons = {{QStringLiteral("Нова фирма"), QStringLiteral("form:company:new"), true}};
    for (const CompanyEntry &entry : entries) {
        Row row;
        // Five cells for six columns: the last place is taken by a state text appended below or by
        // the row's button.
        row.cells = {cell(entry.label, QStringLiteral("bold")), cell(entry.eik, QStringLiteral("mono")), cell(entry.basis),
                     cell(entry.period, QStringLiteral("mono")),
                     cell(entry.error.isEmpty() ? QString::number(entry.drafts) : QString())};
        // The positions follow the list above: 3 is the period and 4 the drafts. An older schema
        // alone does not take the button away.
        if (entry.olderSchema) {
            row.cells[3] = cell(QStringLiteral("от по-стара версия"), QStringLiteral("muted"));
            row.cells[4] = cell(QString());
        }
        // An error comes before the test for the open company and sets no action, so such a file
        // cannot be opened from its row. Its text replaces the ЕИК.
        if (!entry.error.isEmpty()) {
            row.cells[1] = cell(entry.error, QStringLiteral("danger"));
            row.cells.append(cell(QStringLiteral("Грешка"), QStringLiteral("danger")));
        } else if (entry.path == open) {
            row.cells.append(cell(QStringLiteral("Отворена"), QStringLiteral("ok")));
        } else {
            row.action = QStringLiteral("Отвори");
            row.key = QStringLiteral("company:open:") + entry.path;
        }
        table.rows.append(row);
    }
    return table;
}

Table backupsView(const Context &ctx)
{
    const QString folder = companiesFolderOf(ctx);
    const CompanyRegistry registry(folder);
    // The registry exists even for an empty folder name, because the subtitle asks it for the
    // backups folder, but the list is requested only when there is a folder.
    const QList<BackupInfo> backups = folder.isEmpty() ? QList<BackupInfo>() : registry.backups(ctx.db.path);

    // The two automatic modes are independent. With both on, their texts are joined by "и"; with
    // the switch off and an interval of 0 the list stays empty and the subtitle says that
    // automatic backup is off.
    QStringList modes;
    if (SettingsService(ctx.db, ctx.user).isOn(QStringLiteral("backup_on_close"), false))
        modes.append(QStringLiteral("при затваряне"));
    const int hours = CompanyRegistry::backupIntervalHours(ctx.db);
    if (hours > 0)
        modes.append(QStringLiteral("на всеки %1 работа").arg(countText(hours, QStringLiteral("час"), QStringLiteral("часа"))));
    const QString mode = modes.isEmpty() ? QStringLiteral("автоматичният архив е изключен")
                                         : QStringLiteral("автоматично ") + modes.join(QStringLiteral(" и "));

    Table table;
    table.title = QStringLiteral("Архиви");
    table.subtitle = QStringLiteral("%1 · всеки архив се проверява · %2")
                         .arg(mode, QDir::toNativeSeparators(registry.backupsFolder()));
    table.emptyText = QStringLiteral("Още няма архиви на тази фирма.");
    table.buttons = {{QStringLiteral("График"), QStringLiteral("form:backup:schedule"), false},
                     {QStringLiteral("Провери архивите"), QStringLiteral("company:verifyBackups"), false},
                     {QStringLiteral("Архивирай сега"), QStringLiteral("company:backupNow"), true}};
    table.columns = {fileColumn(QStringLiteral("Създаден"), 170), fileColumn(QStringLiteral("Файл"), 0),
                     fileColumn(QStringLiteral("Вид"), 230), fileColumn(QStringLiteral("Размер"), 110, 0, true),
                     fileColumn(QString(), 130)};
    // The right is read from the company file: one taken away since the
    // sign-in counts at once, as it does for the restore itself.
    const bool mayRestore = access::can(ctx.db, ctx.user, QStringLiteral("admin.backup"));
    for (const BackupInfo &backup : backups) {
        Row row;
        // The seconds tell apart two backups of the same minute. The kind is chosen in order: a
        // schemaVersion above 0 marks a backup from before an upgrade, whether it is whole or not,
        // and only after that do missing attachments count.
        row.cells = {cell(backup.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), QStringLiteral("mono bold")),
                     cell(QFileInfo(backup.path).fileName(), QStringLiteral("mono")),
                     backup.schemaVersion > 0 ? cell(QStringLiteral("преди обновяване на версията"), QStringLiteral("warn"))
                     : backup.whole           ? cell(QStringLiteral("редовен"), QStringLiteral("muted"))
                                              : cell(QStringLiteral("без част от прикачените файлове"), QStringLiteral("warn")),
                     cell(fileSizeText(backup.size), QStringLiteral("mono right"))};
        // Without the right the backups are still listed, only with no button. The key carries the
        // full path, while the cell shows just the file name.
        if (mayRestore) {
            row.action = QStringLiteral("Възстанови");
            row.key = QStringLiteral("company:restore:") + backup.path;
            row.confirmTitle = QStringLiteral("Възстановяване от архив");
            row.confirmText = QStringLiteral("Данните на фирмата ще бъдат заменени със състоянието от %1. Сегашното "
                                             "състояние се запазва като нов архив.")
                                  .arg(backup.time.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            row.confirmOk = QStringLiteral("Възстанови");
            row.confirmUndoes = true;
        }
        table.rows.append(row);
    }
    return table;
}

} // namespace tolmo::views
