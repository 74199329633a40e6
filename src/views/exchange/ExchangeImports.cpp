#include "views/exchange/ExchangeImports.h"

#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"
#include "services/common/CountText.h"

#include <QFile>

namespace tolmo::views {

bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const QString &path)
{
    return importExchangeTable(ctx, kind, readTable(path));
}

bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const TableText &table)
{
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
    const int added = partners ? result.partners : result.items;
    ctx.notify(QStringLiteral("%1 %2.")
                   .arg(forCount(added, partners ? QStringLiteral("Добавен е") : QStringLiteral("Добавена е"),
                                 QStringLiteral("Добавени са")),
                        partners ? countText(added, QStringLiteral("контрагент"), QStringLiteral("контрагента"))
                                 : countText(added, QStringLiteral("стока или услуга"), QStringLiteral("стоки и услуги"))));
    return true;
}

QString exchangeImportMessage(const ExchangeImportResult &result)
{
    QString text = QStringLiteral("Добавени са %1, %2, %3 и %4 като %5.")
                       .arg(countText(result.accounts, QStringLiteral("сметка"), QStringLiteral("сметки")),
                            countText(result.partners, QStringLiteral("контрагент"), QStringLiteral("контрагента")),
                            countText(result.items, QStringLiteral("стока или услуга"), QStringLiteral("стоки и услуги")),
                            countText(result.documents, QStringLiteral("документ"), QStringLiteral("документа")),
                            forCount(result.documents, QStringLiteral("чернова"), QStringLiteral("чернови")));
    if (result.documentsPresent > 0)
        text += forCount(result.documentsPresent, QStringLiteral(" Пропуснат е 1 документ, който вече е във фирмата."),
                         QStringLiteral(" Пропуснати са %1 документа, които вече са във фирмата.").arg(result.documentsPresent));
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
