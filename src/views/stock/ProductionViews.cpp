#include "views/stock/ProductionViews.h"

#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"

namespace tolmo::views {

namespace {

QString productionQty(qint64 thousandths, const QString &unit)
{
    return StockService::formatQty(thousandths) + QLatin1Char(' ') + unit;
}

Row productionSection(const QString &text)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells = {cell(text, QStringLiteral("bold"))};
    return r;
}

Row productionSummary(const QString &label, const QString &second, const QString &third, const Money &amount,
                      const QString &style)
{
    return plainRow({cell(label), cell(second, QStringLiteral("right muted")), cell(third, QStringLiteral("right")),
                     cell(QString()), cell(amount.toString(), style)});
}

// Text that is not a number names no record.
qint64 productionArgument(const QString &arg)
{
    bool ok = false;
    const qint64 id = arg.toLongLong(&ok);
    return ok ? id : 0;
}

Table recipeCard(const Context &ctx, const Recipe &r, const QDate &costDate)
{
    const Costing c = ProductionService(ctx.db, ctx.user).costing(r, r.outputQty, costDate);
    Table t;
    t.title = r.name;
    t.subtitle = QStringLiteral("партида от %1 %2 · калкулация към %3")
                     .arg(productionQty(r.outputQty, r.unit), r.itemName, date(costDate));
    t.buttons = {{QStringLiteral("Материал"), QStringLiteral("form:recipeline:%1").arg(r.id), r.lines.isEmpty()},
                 {QStringLiteral("Друг разход"), QStringLiteral("form:recipecost:%1").arg(r.id), false},
                 {QStringLiteral("Нова поръчка"), QStringLiteral("form:prodorder:%1").arg(r.id), !r.lines.isEmpty()}};
    t.columns = {tableColumn(QStringLiteral("Материал или разход"), 0, 1, false),
                 tableColumn(QStringLiteral("Норма"), 130, 0, true),
                 tableColumn(QStringLiteral("Допустим брак"), 120, 0, true),
                 tableColumn(QStringLiteral("С брака"), 130, 0, true),
                 tableColumn(QStringLiteral("Цена"), 110, 0, true, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 140, 0, true, true),
                 tableColumn(QString(), 90, 1, false)};
    t.rows.append(productionSection(QStringLiteral("Материали")));
    bool byPurchase = false;
    for (int i = 0; i < r.lines.size(); ++i) {
        const RecipeLine &line = r.lines.at(i);
        const CostingLine costed = i < c.lines.size() ? c.lines.at(i) : CostingLine{};
        byPurchase = byPurchase || costed.fromPurchasePrice;
        Row row = plainRow({cell(line.itemName, QStringLiteral("bold")),
                            cell(productionQty(line.qty, line.unit), QStringLiteral("right")),
                            cell(line.waste.value != 0 ? line.waste.toString() + QStringLiteral(" %") : QString(),
                                 QStringLiteral("right muted")),
                            cell(productionQty(costed.qty, line.unit), QStringLiteral("right")),
                            cell(costed.unitPrice.toString(),
                                 costed.fromPurchasePrice ? QStringLiteral("right warn") : QStringLiteral("right muted")),
                            cell(costed.value.toString(), QStringLiteral("right"))});
        row.action = QStringLiteral("Махни");
        row.key = QStringLiteral("recipe:line:%1").arg(line.id);
        t.rows.append(row);
    }
    if (!r.costs.isEmpty()) {
        t.rows.append(productionSection(QStringLiteral("Други разходи за партидата")));
        for (const RecipeCost &cost : r.costs) {
            Row row = plainRow({cell(cost.title, QStringLiteral("bold")), cell(QString()), cell(QString()),
                                cell(QString()), cell(QString()), cell(cost.amount.toString(), QStringLiteral("right"))});
            row.action = QStringLiteral("Махни");
            row.key = QStringLiteral("recipe:cost:%1").arg(cost.id);
            t.rows.append(row);
        }
    }
    t.rows.append(plainRow({cell(QStringLiteral("Планова себестойност на партидата")), cell(QString()), cell(QString()),
                            cell(QString()), cell(QString()),
                            cell(Money{c.materials.cents + c.costs.cents}.toString(), QStringLiteral("right"))},
                           QStringLiteral("total")));
    t.rows.append(plainRow({cell(QStringLiteral("За една единица от продукта"), QStringLiteral("bold")), cell(QString()),
                            cell(QString()), cell(QString()), cell(QString()),
                            cell(c.perUnit().toString(), QStringLiteral("right bold"))}));
    if (byPurchase)
        t.chips.append({QStringLiteral("Материал без наличност е сметнат по покупната си цена"), true});
    return t;
}

Table orderCard(const Context &ctx, const ProductionOrder &o)
{
    const ProductionService production(ctx.db, ctx.user);
    const std::optional<Recipe> r = production.recipe(o.recipeId);
    Table t;
    t.title = QStringLiteral("%1 · %2").arg(o.orderNo, o.itemName);
    t.subtitle = QStringLiteral("от %1 · %2 · сметка %3")
                     .arg(date(o.orderDate), o.done ? QStringLiteral("приключена") : QStringLiteral("в ход"), o.wipAccount);
    if (o.done) {
        t.buttons = {{QStringLiteral("Всички поръчки"), QStringLiteral("go:inv.po"), false}};
    } else {
        const bool nothingIssued = o.materials.cents == 0;
        t.buttons = {{QStringLiteral("Изпиши материали"), QStringLiteral("form:prodissue:%1").arg(o.id), nothingIssued},
                     {QStringLiteral("Друг разход"), QStringLiteral("form:prodcost:%1").arg(o.id), false},
                     {QStringLiteral("Готова продукция"), QStringLiteral("form:proddone:%1").arg(o.id), !nothingIssued}};
    }
    t.columns = {tableColumn(QStringLiteral("Показател"), 0, 1, false),
                 tableColumn(QStringLiteral("По норма"), 140, 0, true),
                 tableColumn(QStringLiteral("Изписано"), 140, 0, true),
                 tableColumn(QStringLiteral("Разлика"), 130, 0, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 150, 0, true, true)};
    t.rows.append(productionSection(QStringLiteral("Материали")));
    for (const OrderMaterial &m : production.materials(o.id)) {
        const qint64 diff = m.issuedQty - m.plannedQty;
        QString diffText;
        if (diff != 0)
            diffText = (diff > 0 ? QStringLiteral("+") : QString()) + StockService::formatQty(diff);
        t.rows.append(plainRow(
            {cell(m.itemName, QStringLiteral("bold")),
             cell(m.plannedQty != 0 ? productionQty(m.plannedQty, m.unit) : QStringLiteral("—"), QStringLiteral("right muted")),
             cell(m.issuedQty != 0 ? productionQty(m.issuedQty, m.unit) : QString(), QStringLiteral("right")),
             cell(diffText, diff > 0 ? QStringLiteral("right warn") : QStringLiteral("right muted")),
             cell(m.issuedValue.toString(), QStringLiteral("right"))}));
    }
    t.rows.append(productionSection(QStringLiteral("Себестойност")));
    const QString right = QStringLiteral("right");
    t.rows.append(productionSummary(QStringLiteral("Материали"), QString(), QString(), o.materials, right));
    t.rows.append(productionSummary(QStringLiteral("Други разходи"), QString(), QString(), o.costs, right));
    t.rows.append(productionSummary(QStringLiteral("Начислени разходи общо"), QString(), QString(),
                                    Money{o.materials.cents + o.costs.cents}, QStringLiteral("right bold")));
    t.rows.append(productionSummary(QStringLiteral("Готова продукция"), productionQty(o.plannedQty, o.unit),
                                    productionQty(o.producedQty, o.unit), o.output, right));
    t.rows.append(productionSummary(QStringLiteral("Незавършено производство"), QString(), QString(), o.wip(),
                                    o.wip().cents == 0 ? QStringLiteral("right ok") : QStringLiteral("right warn")));
    if (o.producedQty >= 1) {
        QString planned;
        QString difference;
        if (r) {
            const Money perUnit = production.costing(*r, 1000, o.orderDate).perUnit();
            planned = perUnit.toString();
            difference = Money{o.actualPerUnit().cents - perUnit.cents}.toString();
        }
        Row row = plainRow({cell(QStringLiteral("Себестойност на единица"), QStringLiteral("bold")),
                            cell(planned, QStringLiteral("right muted")),
                            cell(o.actualPerUnit().toString(), QStringLiteral("right bold")),
                            cell(difference, QStringLiteral("right muted")), cell(QString())});
        t.rows.append(row);
    }
    return t;
}

} // namespace

Builder productionBuilder(const QString &head)
{
    if (head == QLatin1String("inv.rc"))
        return Builder(recipesView);
    if (head == QLatin1String("inv.po"))
        return Builder(productionOrdersView);
    return Builder();
}

Table recipesView(const Context &ctx)
{
    const QDate costDate = QDate(ctx.period.year(), ctx.period.month(), 1).addMonths(1).addDays(-1);
    const ProductionService production(ctx.db, ctx.user);
    if (!ctx.arg.isEmpty())
        if (const std::optional<Recipe> r = production.recipe(productionArgument(ctx.arg)))
            return recipeCard(ctx, *r, costDate);
    Table t;
    t.title = QStringLiteral("Рецепти");
    t.subtitle = QStringLiteral("разходни норми на материалите и планова себестойност към %1").arg(date(costDate));
    t.emptyText = QStringLiteral("Няма рецепти. „Нова рецепта“ избира продукта и колко дава една партида; после "
                                 "добавяте материалите.");
    t.buttons = {{QStringLiteral("Нова рецепта"), QStringLiteral("form:recipe:new"), true},
                 {QStringLiteral("Производствени поръчки"), QStringLiteral("go:inv.po"), false}};
    t.columns = {tableColumn(QStringLiteral("Рецепта"), 0, 1, false),
                 tableColumn(QStringLiteral("Продукт"), 260, 1, false),
                 tableColumn(QStringLiteral("Партида"), 120, 0, true),
                 tableColumn(QStringLiteral("Материали"), 100, 0, true),
                 tableColumn(QStringLiteral("Себестойност на партида"), 190, 0, true, true),
                 tableColumn(QStringLiteral("За единица"), 130, 0, true, true)};
    for (const Recipe &r : production.recipes(false)) {
        const Costing c = production.costing(r, r.outputQty, costDate);
        Row row = plainRow({cell(r.name, r.active ? QStringLiteral("bold") : QStringLiteral("muted")), cell(r.itemName),
                            cell(productionQty(r.outputQty, r.unit), QStringLiteral("right")),
                            cell(QString::number(r.lines.size()), QStringLiteral("right muted")),
                            cell(Money{c.materials.cents + c.costs.cents}.toString(), QStringLiteral("right")),
                            cell(c.perUnit().toString(), QStringLiteral("right bold"))});
        row.link = QStringLiteral("inv.rc:%1").arg(r.id);
        row.rowKey = QStringLiteral("recipe:%1").arg(r.id);
        t.rows.append(row);
    }
    return t;
}

Table productionOrdersView(const Context &ctx)
{
    const ProductionService production(ctx.db, ctx.user);
    if (!ctx.arg.isEmpty())
        if (const std::optional<ProductionOrder> o = production.order(productionArgument(ctx.arg)))
            return orderCard(ctx, *o);
    Table t;
    t.title = QStringLiteral("Производствени поръчки");
    t.subtitle = QStringLiteral("начислени разходи, готова продукция и незавършено производство");
    t.emptyText = QStringLiteral("Няма производствени поръчки. Започнете от рецептата на продукта.");
    t.buttons = {{QStringLiteral("Рецепти"), QStringLiteral("go:inv.rc"), false}};
    t.columns = {tableColumn(QStringLiteral("Поръчка"), 130, 1, false),
                 tableColumn(QStringLiteral("Дата"), 92, 1, false),
                 tableColumn(QStringLiteral("Продукт"), 0, 1, false),
                 tableColumn(QStringLiteral("Планирано"), 110, 0, true),
                 tableColumn(QStringLiteral("Произведено"), 110, 0, true),
                 tableColumn(QStringLiteral("Разходи"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Незавършено"), 120, 0, true, true),
                 tableColumn(QStringLiteral("За единица"), 110, 0, true, true),
                 tableColumn(QStringLiteral("Състояние"), 110, 1, false)};
    qint64 wipTotal = 0;
    for (const ProductionOrder &o : production.orders(false)) {
        wipTotal += o.wip().cents;
        Row row = plainRow(
            {cell(o.orderNo, QStringLiteral("mono bold")), cell(date(o.orderDate), QStringLiteral("mono")),
             cell(o.itemName, o.done ? QStringLiteral("muted") : QStringLiteral("bold")),
             cell(productionQty(o.plannedQty, o.unit), QStringLiteral("right")),
             cell(productionQty(o.producedQty, o.unit), QStringLiteral("right")),
             cell(Money{o.materials.cents + o.costs.cents}.toString(), QStringLiteral("right")),
             cell(o.wip().cents != 0 ? o.wip().toString() : QString(), QStringLiteral("right warn")),
             cell(o.producedQty >= 1 ? o.actualPerUnit().toString() : QString(), QStringLiteral("right muted")),
             o.done ? cell(QStringLiteral("приключена"), QStringLiteral("ok")) : cell(QStringLiteral("в ход"), QStringLiteral("warn"))});
        row.link = QStringLiteral("inv.po:%1").arg(o.id);
        t.rows.append(row);
    }
    if (!t.rows.isEmpty())
        t.chips.append({QStringLiteral("Незавършено производство: ") + Money{wipTotal}.toString(), false});
    return t;
}

} // namespace tolmo::views
