// Journal entries imported from a table file the window's user chose.
#include "views/documents/EntryImports.h"

#include "data/Database.h"
#include "services/documents/EntryImport.h"
#include "services/formats/TableFile.h"
#include "services/common/CountText.h"

namespace tolmo::views {

qint64 importEntries(const forms::SubmitContext &ctx, const QString &path, bool bgn)
{
    return importEntries(ctx, readTable(path), bgn);
}

qint64 importEntries(const forms::SubmitContext &ctx, const TableText &table, bool bgn)
{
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
    ctx.notify(QStringLiteral("%1 %2 с %3 като %4%5.")
                   .arg(forCount(result.documents, QStringLiteral("Импортиран"), QStringLiteral("Импортирани")),
                        countText(result.documents, QStringLiteral("документ"), QStringLiteral("документа")),
                        countText(result.entries, QStringLiteral("статия"), QStringLiteral("статии")),
                        forCount(result.documents, QStringLiteral("чернова"), QStringLiteral("чернови")),
                        bgn ? QStringLiteral(", сумите са преизчислени от лева") : QString()));
    return result.documentIds.isEmpty() ? 0 : result.documentIds.constFirst();
}

} // namespace tolmo::views
