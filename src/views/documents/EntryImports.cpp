// Journal entries imported from a table file the window's user chose.
#include "views/documents/EntryImports.h"

#include "data/Database.h"
#include "services/documents/EntryImport.h"
#include "services/formats/TableFile.h"

namespace tolmo::views {

qint64 importEntries(const forms::SubmitContext &ctx, const QString &path, bool bgn)
{
    const TableText table = readTable(path);
    if (!table.error.isEmpty()) {
        ctx.notifyError(table.error);
        return 0;
    }
    const EntryImportResult result = EntryImport(ctx.db, ctx.user).importCsv(table.text, bgn);
    if (!result.error.isEmpty()) {
        ctx.notifyError(result.error);
        return 0;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(QStringLiteral("Импортирани %1 документа с %2 статии като чернови%3.")
                   .arg(result.documents)
                   .arg(result.entries)
                   .arg(bgn ? QStringLiteral(", сумите са преизчислени от лева") : QString()));
    return result.documentIds.isEmpty() ? 0 : result.documentIds.constFirst();
}

} // namespace tolmo::views
