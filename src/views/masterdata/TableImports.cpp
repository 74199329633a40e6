// The imports of the nomenclatures tab the window starts with a chosen file:
// the chart of accounts and the opening balances.
#include "views/masterdata/TableImports.h"

#include "data/Database.h"
#include "services/formats/TableFile.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/common/CountText.h"

#include <QDate>

namespace tolmo::views {

bool importChart(const forms::SubmitContext &ctx, const QString &path)
{
    return importChart(ctx, readTable(path));
}

bool importChart(const forms::SubmitContext &ctx, const TableText &table)
{
    if (!table.error.isEmpty()) {
        ctx.notifyError(table.error);
        return false;
    }
    const ChartImportResult result = ChartService(ctx.db, ctx.user).importCsv(table.text);
    if (result.errors.size() == 1) {
        ctx.notifyError(result.errors.constFirst());
        return false;
    }
    if (result.errors.size() > 1) {
        ctx.notifyError(QStringLiteral("%1 и още %2. Нищо не е записано.")
                            .arg(result.errors.constFirst())
                            .arg(result.errors.size() - 1));
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(QStringLiteral("Сметкоплан: добавени %1, променени %2.")
                   .arg(QString::number(result.added),
                        countText(result.updated, QStringLiteral("сметка"), QStringLiteral("сметки"))));
    return true;
}

bool importOpeningBalances(const forms::SubmitContext &ctx, const QString &path, bool bgn)
{
    return importOpeningBalances(ctx, readTable(path), bgn);
}

bool importOpeningBalances(const forms::SubmitContext &ctx, const TableText &table, bool bgn)
{
    if (!table.error.isEmpty()) {
        ctx.notifyError(table.error);
        return false;
    }
    const int year = ctx.period.isValid() ? ctx.period.year() : QDate::currentDate().year();
    const IdResult result = OpeningBalanceService(ctx.db, ctx.user).importCsv(year, table.text, bgn);
    if (!result.ok()) {
        ctx.notifyError(result.error);
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(QStringLiteral("%1 %2 начални салда%3.")
                   .arg(forCount(result.id, QStringLiteral("Импортиран е"), QStringLiteral("Импортирани са")),
                        countText(result.id, QStringLiteral("ред"), QStringLiteral("реда")),
                        bgn ? QStringLiteral(", преизчислени от лева") : QString()));
    return true;
}

} // namespace tolmo::views
