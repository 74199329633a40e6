#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

const QString badQty = QStringLiteral("Въведете количество, напр. 12 или 1,5.");

// A quantity of the form in thousandths; none for a text that is not one.
std::optional<qint64> stockQty(const QVariantMap &values, const QString &key)
{
    return StockService::parseQty(formValue(values, key));
}

QVariantMap submitItem(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const StockService stock(ctx.db, ctx.user);
    StockItem it;
    if (argument == QLatin1String("new:service"))
        it.kind = QStringLiteral("service");
    else if (!argument.startsWith(QLatin1String("new")))
        if (const std::optional<StockItem> stored = stock.item(idOf(argument)))
            it = *stored;
    bool bad = false;
    it.code = formValue(values, QStringLiteral("code"));
    it.unit = formValue(values, QStringLiteral("unit"));
    it.name = formValue(values, QStringLiteral("name"));
    it.salePrice = flaggedDecimal(values, QStringLiteral("sale"), bad);
    it.purchasePrice = flaggedDecimal(values, QStringLiteral("purchase"), bad);
    it.vatRate = flaggedDecimal(values, QStringLiteral("rate"), bad);
    if (bad)
        return errorResult(QStringLiteral("Невалидна цена или ставка."));
    it.vatDeal = formValue(values, QStringLiteral("deal"));
    it.incomeAccount = formValue(values, QStringLiteral("income"));
    if (it.kind == QLatin1String("service"))
        it.expenseAccount = formValue(values, QStringLiteral("expense"));
    else
        it.account = formValue(values, QStringLiteral("account"));
    it.description = formValue(values, QStringLiteral("description"));
    it.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, stock.saveItem(it), QStringLiteral("„%1“ е записана.").arg(it.name.simplified()));
}

QVariantMap submitItemStock(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    ItemDetails d;
    d.group = formValue(values, QStringLiteral("group"));
    d.barcode = formValue(values, QStringLiteral("barcode"));
    for (const auto &[key, target] : {std::pair{QStringLiteral("min"), &d.minQty}, std::pair{QStringLiteral("max"), &d.maxQty}}) {
        if (formValue(values, key).isEmpty())
            continue;
        const std::optional<qint64> qty = stockQty(values, key);
        if (!qty)
            return errorResult(badQty);
        *target = *qty;
    }
    d.valuation = formValue(values, QStringLiteral("valuation"));
    d.tracking = formValue(values, QStringLiteral("tracking"));
    return finishResult(ctx, Warehousing(ctx.db, ctx.user).setItemDetails(idOf(argument), d),
                        QStringLiteral("Складовите данни са записани."));
}

QVariantMap submitWarehouse(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    Warehouse w;
    w.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    w.code = formValue(values, QStringLiteral("code"));
    w.name = formValue(values, QStringLiteral("name"));
    w.objectId = formId(values, QStringLiteral("object"));
    w.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, Warehousing(ctx.db, ctx.user).saveWarehouse(w),
                        QStringLiteral("Склад %1 е записан.").arg(w.code.simplified()));
}

QVariantMap submitMoves(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const Warehousing warehousing(ctx.db, ctx.user);
    const qint64 item = formId(values, QStringLiteral("item"));
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    const QString lotText = formValue(values, QStringLiteral("lot"));
    if (key.kind == QLatin1String("stockin")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        const std::optional<Money> value = Money::parse(formValue(values, QStringLiteral("value")));
        if (!qty || !value)
            return errorResult(QStringLiteral("Въведете количество и стойност."));
        return finishResult(ctx,
                            warehousing.receive(idOf(key.argument), item, *qty, *value,
                                                formId(values, QStringLiteral("warehouse")), lotText,
                                                parseFormDate(formValue(values, QStringLiteral("expiry")))),
                            QStringLiteral("Стоката е заприходена."));
    }
    if (key.kind == QLatin1String("stockout")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        if (!qty)
            return errorResult(badQty);
        StockIssue out;
        out.date = date;
        out.itemId = item;
        out.qty = *qty;
        out.warehouseId = formId(values, QStringLiteral("warehouse"));
        out.account = formValue(values, QStringLiteral("account"));
        out.note = formValue(values, QStringLiteral("basis"));
        out.kind = formValue(values, QStringLiteral("what"));
        if (!lotText.trimmed().isEmpty()) {
            for (const StockLot &lot : warehousing.lots(item, date, out.warehouseId, true))
                if (lot.lotNo == lotText.simplified())
                    out.lotId = lot.id;
            if (out.lotId == 0)
                return errorResult(QStringLiteral("В склада няма партида %1 от тази стока.").arg(lotText.simplified()));
        }
        return finishResult(ctx, warehousing.issue(out), QStringLiteral("Стоката е изписана."));
    }
    if (key.kind == QLatin1String("stockback")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        const QString valueText = formValue(values, QStringLiteral("value"));
        const std::optional<Money> value = valueText.isEmpty() ? Money{} : Money::parse(valueText);
        if (!qty || !value)
            return errorResult(QStringLiteral("Въведете количество и стойност."));
        StockReceipt in;
        in.date = date;
        in.itemId = item;
        in.qty = *qty;
        in.value = *value;
        in.warehouseId = formId(values, QStringLiteral("warehouse"));
        in.lotNo = lotText;
        in.account = formValue(values, QStringLiteral("account"));
        in.note = formValue(values, QStringLiteral("basis"));
        in.kind = formValue(values, QStringLiteral("what"));
        return finishResult(ctx, warehousing.takeIn(in), QStringLiteral("Стоката е приета."));
    }
    if (key.kind == QLatin1String("stockmove")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        if (!qty)
            return errorResult(badQty);
        const qint64 from = formId(values, QStringLiteral("from"));
        qint64 lotId = 0;
        if (!lotText.trimmed().isEmpty()) {
            for (const StockLot &lot : warehousing.lots(item, date, from, true))
                if (lot.lotNo == lotText.simplified())
                    lotId = lot.id;
            if (lotId == 0)
                return errorResult(QStringLiteral("В склада няма партида %1 от тази стока.").arg(lotText.simplified()));
        }
        return finishResult(ctx,
                            warehousing.transfer(date, item, *qty, from, formId(values, QStringLiteral("to")), lotId,
                                                 formValue(values, QStringLiteral("basis"))),
                            QStringLiteral("Стоката е преместена."));
    }
    if (key.kind == QLatin1String("stockcount")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        if (!qty)
            return errorResult(badQty);
        const qint64 warehouse = formId(values, QStringLiteral("warehouse"));
        qint64 lotId = 0;
        if (!lotText.trimmed().isEmpty()) {
            for (const StockLot &lot : warehousing.lots(item, QDate(2999, 1, 1), 0, false))
                if (lot.lotNo == lotText.simplified())
                    lotId = lot.id;
            if (lotId == 0)
                return errorResult(QStringLiteral("Няма партида %1 от тази стока.").arg(lotText.simplified()));
        }
        return finishResult(ctx,
                            warehousing.count(date, item, warehouse, lotId, *qty, formValue(values, QStringLiteral("shortage")),
                                              formValue(values, QStringLiteral("surplus"))),
                            QStringLiteral("Разликата от инвентаризацията е осчетоводена."));
    }
    if (key.kind == QLatin1String("stockdown")) {
        const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
        if (!amount)
            return errorResult(QStringLiteral("Невалидна сума."));
        const bool post = formFlag(values, QStringLiteral("post"));
        return finishResult(ctx,
                            warehousing.writeDown(date, item, *amount, formValue(values, QStringLiteral("account")), post),
                            post ? QStringLiteral("Обезценката е осчетоводена.")
                                 : QStringLiteral("Обезценката е записана като чернова в „Операции“."));
    }
    if (key.kind == QLatin1String("stockreserve")) {
        const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
        if (!qty)
            return errorResult(badQty);
        return finishResult(ctx,
                            warehousing.reserve(item, formId(values, QStringLiteral("warehouse")), *qty,
                                                formValue(values, QStringLiteral("for")),
                                                parseFormDate(formValue(values, QStringLiteral("until")))),
                            QStringLiteral("Количеството е резервирано."));
    }
    return errorResult(QStringLiteral("Непозната форма."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitStockForm(const SubmitContext &ctx, const FormKey &key,
                                                         const QVariantMap &values)
{
    if (key.kind == QLatin1String("item"))
        return submitItem(ctx, key.argument, values);
    if (key.kind == QLatin1String("itemstock"))
        return submitItemStock(ctx, key.argument, values);
    if (key.kind == QLatin1String("warehouse"))
        return submitWarehouse(ctx, key.argument, values);
    if (key.kind == QLatin1String("stockissue"))
        return finishResult(ctx, StockService(ctx.db, ctx.user).setSaleIssues(formFlag(values, QStringLiteral("on"))),
                            QStringLiteral("Изписването при продажба е записано."));
    if (key.kind == QLatin1String("stockcosts"))
        return finishResult(ctx,
                            Warehousing(ctx.db, ctx.user)
                                .spreadCosts(formId(values, QStringLiteral("cost")), formId(values, QStringLiteral("delivery")),
                                             formFlag(values, QStringLiteral("byqty"))),
                            QStringLiteral("Разходите са разпределени върху стоките на доставката."));
    static const QStringList moves = {QStringLiteral("stockin"),    QStringLiteral("stockout"),  QStringLiteral("stockback"),
                                      QStringLiteral("stockmove"),  QStringLiteral("stockcount"), QStringLiteral("stockdown"),
                                      QStringLiteral("stockreserve")};
    if (moves.contains(key.kind))
        return submitMoves(ctx, key, values);
    return std::nullopt;
}
