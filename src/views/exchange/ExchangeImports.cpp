#include "views/exchange/ExchangeImports.h"

#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"

namespace tolmo::views {

bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const QString &path)
{
    const TableText table = readTable(path);
    if (!table.error.isEmpty()) {
        ctx.notifyError(table.error);
        return false;
    }
    const ExchangeService exchange(ctx.db, ctx.user);
    const bool partners = kind == QLatin1String("partners");
    const ExchangeImportResult result = partners ? exchange.importPartners(table.text) : exchange.importItems(table.text);
    if (!result.error.isEmpty()) {
        ctx.notifyError(result.error + QStringLiteral(" Нищо не е записано."));
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(partners ? QStringLiteral("Добавени са %1 контрагента.").arg(result.partners)
                        : QStringLiteral("Добавени са %1 стоки и услуги.").arg(result.items));
    return true;
}

} // namespace tolmo::views
