#include "views/stock/StockForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/OssService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

const QString stockBadQty = QStringLiteral("Невалидно количество (до 3 знака след запетаята).");
const QString stockBadValue = QStringLiteral("Невалидна стойност.");

// The form's answer on the VAT of goods found short or scrapped.
ShortageVat lossVatOf(const QString &choice)
{
    if (choice == QLatin1String("charge"))
        return ShortageVat::Charged;
    if (choice == QLatin1String("norms"))
        return ShortageVat::WithinNorms;
    return ShortageVat::Unasked;
}

// A quantity of the form in thousandths; none for a text that is not one
// (an empty text included).
std::optional<qint64> stockQty(const QVariantMap &values, const QString &key)
{
    return StockService::parseQty(formValue(values, key));
}

// As stockQty, with an empty text read as 0.
std::optional<qint64> optionalStockQty(const QVariantMap &values, const QString &key)
{
    if (formValue(values, key).isEmpty())
        return 0;
    return stockQty(values, key);
}

// Eight decimal digits, of any script a keyboard may give.
bool stockNomenclatureCode(const QString &code)
{
    if (code.size() != 8)
        return false;
    for (const QChar c : code)
        if (!c.isDigit())
            return false;
    return true;
}

QVariantMap submitItem(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const StockService stock(ctx.db, ctx.user);
    StockItem it;
    if (!argument.startsWith(QLatin1String("new")))
        if (const std::optional<StockItem> stored = stock.item(idOf(argument)))
            it = *stored;
    if (argument == QLatin1String("new:service"))
        it.kind = QStringLiteral("service");
    const bool goods = it.kind != QLatin1String("service");
    it.code = formValue(values, QStringLiteral("code"));
    it.name = formValue(values, QStringLiteral("name"));
    it.unit = formValue(values, QStringLiteral("unit"));
    it.active = formFlag(values, QStringLiteral("active"));
    if (goods) {
        it.account = formValue(values, QStringLiteral("account"));
        if (it.account.isEmpty())
            it.account = QStringLiteral("304");
    } else {
        it.expenseAccount = formValue(values, QStringLiteral("expense"));
    }
    bool bad = false;
    it.salePrice = flaggedDecimal(values, QStringLiteral("sale"), bad);
    it.purchasePrice = flaggedDecimal(values, QStringLiteral("purchase"), bad);
    if (bad)
        return errorResult(QStringLiteral("Невалидна цена (до 6 знака след запетаята)."));
    it.vatRate = Decimal::parse(formValue(values, QStringLiteral("rate"))).value_or(Decimal{20 * Decimal::scale});
    it.vatDeal = formValue(values, QStringLiteral("deal"));
    it.incomeAccount = formValue(values, QStringLiteral("income"));
    it.description = formValue(values, QStringLiteral("description"));
    const QString cn = formValue(values, QStringLiteral("cn")).remove(QLatin1Char(' '));
    const std::optional<Decimal> mass = optionalDecimal(values, QStringLiteral("mass"));
    if (goods && !cn.isEmpty() && !stockNomenclatureCode(cn))
        return errorResult(QStringLiteral("Кодът по Комбинираната номенклатура е от 8 цифри."));
    if (!mass || mass->value < 0)
        return errorResult(QStringLiteral("Невалидно нетно тегло."));

    // The item, its Intrastat data and its valuation are kept or refused
    // together. The valuation goes through the stock data's own rule, so
    // that an item holding stock keeps it whichever form is saved.
    Transaction tx(ctx.db);
    IdResult saved = stock.saveItem(it);
    // Marking a service after its sales are posted may put some of them past
    // the threshold: the form says so as it saves.
    QString displaced;
    if (saved.ok() && !goods)
        saved = OssService(ctx.db, ctx.user).setRemoteService(it.id >= 1 ? it.id : saved.id,
                                                              formFlag(values, QStringLiteral("remote")), &displaced);
    if (saved.ok() && goods) {
        const qint64 id = it.id >= 1 ? it.id : saved.id;
        const QString origin = formValue(values, QStringLiteral("origin")).toUpper();
        ctx.db.exec(QStringLiteral("UPDATE stock_items SET cn_code = ?, net_mass_micros = ?, origin_country = ? "
                                   "WHERE id = ?"),
                    {variantOrNull(cn), mass->value != 0 ? QVariant(mass->value) : QVariant(QMetaType(QMetaType::LongLong)),
                     variantOrNull(origin), id});
        const QString valuation = formValue(values, QStringLiteral("valuation"));
        if (!valuation.isEmpty()) {
            const IdResult valued = Warehousing(ctx.db, ctx.user).setValuation(id, valuation);
            if (!valued.ok())
                saved = valued;
        }
    }
    if (saved.ok())
        tx.commit();
    return finishResult(ctx, saved,
                        QStringLiteral("„%1“ е записана.").arg(it.name)
                            + (displaced.isEmpty() ? QString() : QLatin1Char(' ') + displaced));
}

QVariantMap submitItemStock(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    ItemDetails d;
    d.group = formValue(values, QStringLiteral("group"));
    d.barcode = formValue(values, QStringLiteral("barcode"));
    const std::optional<qint64> min = optionalStockQty(values, QStringLiteral("min"));
    const std::optional<qint64> max = optionalStockQty(values, QStringLiteral("max"));
    if (!min || !max)
        return errorResult(stockBadQty);
    d.minQty = *min;
    d.maxQty = *max;
    d.valuation = formValue(values, QStringLiteral("valuation"));
    d.tracking = formValue(values, QStringLiteral("tracking"));
    return resultWithGo(ctx, Warehousing(ctx.db, ctx.user).setItemDetails(idOf(argument), d),
                        QStringLiteral("Складовите данни са записани."), QStringLiteral("inv.k:") + argument);
}

QVariantMap submitWarehouse(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    Warehouse w;
    w.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    w.code = formValue(values, QStringLiteral("code"));
    w.name = formValue(values, QStringLiteral("name"));
    w.objectId = formId(values, QStringLiteral("object"));
    w.active = formFlag(values, QStringLiteral("active"));
    return resultWithGo(ctx, Warehousing(ctx.db, ctx.user).saveWarehouse(w),
                        QStringLiteral("Склад %1 е записан.").arg(w.code), QStringLiteral("inv.w"));
}

// The goods movements: quantity, item, warehouse and lot first, then what
// each kind needs of its own.
QVariantMap submitMoves(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const Warehousing warehousing(ctx.db, ctx.user);
    const std::optional<qint64> qty = stockQty(values, QStringLiteral("qty"));
    if (!qty)
        return errorResult(stockBadQty);
    const QString qtyText = StockService::formatQty(*qty);
    const qint64 item = formId(values, QStringLiteral("item"));
    const qint64 warehouse =
        formValue(values, QStringLiteral("warehouse")).isEmpty() ? 1 : formId(values, QStringLiteral("warehouse"));
    const QString lotText = formValue(values, QStringLiteral("lot"));
    const bool takesIn = key.kind == QLatin1String("stockin") || key.kind == QLatin1String("stockback");
    qint64 lotId = 0;
    if (!lotText.isEmpty() && !takesIn) {
        lotId = ctx.db
                    .scalar(QStringLiteral("SELECT COALESCE((SELECT id FROM stock_lots WHERE item_id = ? AND lot_no = ?), 0)"),
                            {item, lotText})
                    .toLongLong();
        if (lotId == 0)
            return errorResult(QStringLiteral("Стоката няма партида или сериен номер „%1“.").arg(lotText));
    }
    if (key.kind == QLatin1String("stockreserve"))
        return resultWithGo(ctx,
                            warehousing.reserve(item, warehouse, *qty, formValue(values, QStringLiteral("for")),
                                                parseFormDate(formValue(values, QStringLiteral("until")))),
                            QStringLiteral("Резервирани са %1.").arg(qtyText), QStringLiteral("inv.rs"));
    if (key.kind == QLatin1String("stockin")) {
        // The receipt takes the date of the purchase.
        const std::optional<Money> value = Money::parse(formValue(values, QStringLiteral("value")));
        if (!value)
            return errorResult(stockBadValue);
        return finishResult(ctx,
                            warehousing.receive(idOf(key.argument), item, *qty, *value, warehouse, lotText,
                                                parseFormDate(formValue(values, QStringLiteral("expiry")))),
                            QStringLiteral("Заприходени %1 за %2 EUR.").arg(qtyText, value->toString()));
    }
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    if (!date.isValid())
        return errorResult(QStringLiteral("Датата е във вид дд.мм.гггг."));
    const QString note = formValue(values, QStringLiteral("basis"));
    if (key.kind == QLatin1String("stockout")) {
        StockIssue out;
        out.date = date;
        out.itemId = item;
        out.qty = *qty;
        out.warehouseId = warehouse;
        out.lotId = lotId;
        out.account = formValue(values, QStringLiteral("account"));
        if (out.account.isEmpty())
            out.account = QStringLiteral("702");
        out.note = note;
        out.kind = formValue(values, QStringLiteral("what"));
        if (out.kind.isEmpty())
            out.kind = QStringLiteral("issue");
        out.lossVat = int(lossVatOf(formValue(values, QStringLiteral("lossvat"))));
        return finishResult(ctx, warehousing.issue(out),
                            QStringLiteral("Изписани %1 · складова разписка осчетоводена.").arg(qtyText));
    }
    if (key.kind == QLatin1String("stockback")) {
        const std::optional<Money> value = Money::parse(formValue(values, QStringLiteral("value")));
        if (!value)
            return errorResult(stockBadValue);
        StockReceipt in;
        in.date = date;
        in.itemId = item;
        in.qty = *qty;
        in.value = *value;
        in.warehouseId = warehouse;
        in.lotNo = lotText;
        in.account = formValue(values, QStringLiteral("account"));
        in.note = note;
        in.kind = formValue(values, QStringLiteral("what"));
        if (in.kind.isEmpty())
            in.kind = QStringLiteral("return");
        return finishResult(ctx, warehousing.takeIn(in),
                            QStringLiteral("Приети %1 · складова разписка осчетоводена.").arg(qtyText));
    }
    if (key.kind == QLatin1String("stockmove"))
        return resultWithGo(ctx,
                            warehousing.transfer(date, item, *qty, formId(values, QStringLiteral("from")),
                                                 formId(values, QStringLiteral("to")), lotId, note),
                            QStringLiteral("Преместени са %1.").arg(qtyText), QStringLiteral("inv.w"));
    // Of a shortage, the part within the norms keeps its VAT.
    const QString normText = formValue(values, QStringLiteral("normqty")).trimmed();
    const std::optional<qint64> withinNorms = normText.isEmpty() ? std::optional<qint64>(0) : StockService::parseQty(normText);
    if (!withinNorms || *withinNorms < 0)
        return errorResult(QStringLiteral("Количеството в рамките на нормите е число с до три знака след запетаята."));
    const IdResult counted =
        warehousing.count(date, item, warehouse, lotId, *qty, formValue(values, QStringLiteral("shortage")),
                          formValue(values, QStringLiteral("surplus")),
                          lossVatOf(formValue(values, QStringLiteral("shortagevat"))), *withinNorms);
    return finishResult(ctx, counted,
                        counted.ok() && counted.id == 0
                            ? QStringLiteral("Преброеното съвпада с книжната наличност: инвентаризацията е отбелязана.")
                            : QStringLiteral("Разликата от инвентаризацията е осчетоводена."));
}

QVariantMap submitWriteDown(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    const bool post = formFlag(values, QStringLiteral("post"));
    return finishResult(ctx,
                        Warehousing(ctx.db, ctx.user)
                            .writeDown(parseFormDate(formValue(values, QStringLiteral("date"))),
                                       formId(values, QStringLiteral("item")), *amount,
                                       formValue(values, QStringLiteral("account")), post),
                        post ? QStringLiteral("Обезценката е осчетоводена.")
                             : QStringLiteral("Мемориалният ордер е чернова в „Операции“."));
}

QVariantMap submitCosts(const SubmitContext &ctx, const QVariantMap &values)
{
    // The form offers no cost document when none is left to spread.
    if (formValue(values, QStringLiteral("cost")).isEmpty())
        return formResult(IdResult{}, QString());
    return finishResult(ctx,
                        Warehousing(ctx.db, ctx.user)
                            .spreadCosts(formId(values, QStringLiteral("cost")), formId(values, QStringLiteral("delivery")),
                                         formFlag(values, QStringLiteral("byqty"))),
                        QStringLiteral("Разходите са разпределени върху стоките от доставката."));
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
    if (key.kind == QLatin1String("stockissue")) {
        const StockService stock(ctx.db, ctx.user);
        const QString warehouse = formValue(values, QStringLiteral("warehouse"));
        if (!warehouse.isEmpty()) {
            const IdResult chosen = stock.setSaleWarehouse(warehouse.toLongLong());
            if (!chosen.ok())
                return errorResult(chosen.error);
        }
        return finishResult(ctx, stock.setSaleIssues(formFlag(values, QStringLiteral("on"))),
                            QStringLiteral("Настройката е записана."));
    }
    if (key.kind == QLatin1String("stockcosts"))
        return submitCosts(ctx, values);
    if (key.kind == QLatin1String("stockdown"))
        return submitWriteDown(ctx, values);
    static const QStringList moves = {QStringLiteral("stockin"),   QStringLiteral("stockout"),   QStringLiteral("stockback"),
                                      QStringLiteral("stockmove"), QStringLiteral("stockcount"), QStringLiteral("stockreserve")};
    if (moves.contains(key.kind))
        return submitMoves(ctx, key, values);
    return std::nullopt;
}
