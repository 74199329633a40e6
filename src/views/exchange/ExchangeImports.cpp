#include "views/exchange/ExchangeImports.h"

#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"

#include <QFile>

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

QString exchangeImportMessage(const ExchangeImportResult &result)
{
    QString text = QStringLiteral("Добавени са %1 сметки, %2 контрагента, %3 стоки и услуги и %4 документа като чернови.")
                       .arg(result.accounts)
                       .arg(result.partners)
                       .arg(result.items)
                       .arg(result.documents);
    if (result.documentsPresent > 0)
        text += QStringLiteral(" Пропуснати са %1 документа, които вече са във фирмата.").arg(result.documentsPresent);
    return text;
}

bool importExchangeFile(const forms::SubmitContext &ctx, const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ctx.notifyError(QStringLiteral("Файлът не може да бъде прочетен."));
        return false;
    }
    const ExchangeImportResult result = ExchangeService(ctx.db, ctx.user).importJson(file.readAll());
    if (!result.error.isEmpty()) {
        ctx.notifyError(result.error + QStringLiteral(" Нищо не е записано."));
        return false;
    }
    if (ctx.refresh)
        ctx.refresh();
    ctx.notify(exchangeImportMessage(result));
    return true;
}

} // namespace tolmo::views
