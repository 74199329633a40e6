#include "views/stock/StockViews.h"

#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/common/CountText.h"

namespace tolmo::views {

namespace {

QDate watchPeriodEnd(const Context &ctx)
{
    return ctx.period.addMonths(1).addDays(-1);
}

} // namespace

Builder stockBuilder(const QString &head)
{
    static const struct {
        const char *key;
        Table (*view)(const Context &);
    } screens[] = {
        {"inv.s", stockBalancesView},      {"inv.m", stockMovesView},        {"inv.r", purchasesToReceiveView},
        {"inv.i", countSheetView},         {"inv.c", catalogue},             {"inv.w", stockByWarehouseView},
        {"inv.k", stockCardView},          {"inv.l", stockLotsView},         {"inv.al", stockAlertsView},
        {"inv.t", stockTurnoverView},      {"inv.rs", stockReservationsView},
    };
    for (const auto &screen : screens)
        if (head == QLatin1String(screen.key))
            return Builder(screen.view);
    return Builder();
}

Table stockAlertsView(const Context &ctx)
{
    const QDate end = watchPeriodEnd(ctx);
    const QDate day = ctx.today.isValid() && ctx.today < end ? ctx.today : end;
    Table t;
    t.title = QStringLiteral("Сигнали и залежали стоки");
    t.subtitle = QStringLiteral("към %1").arg(date(day));
    t.emptyText =
        QStringLiteral("Няма стоки под минимума или над максимума, с изтичащ срок или без движение над 90 дни.");
    t.buttons = {{QStringLiteral("Наличности по складове"), QStringLiteral("go:inv.w"), false}};
    t.columns = {tableColumn(QStringLiteral("Стока"), 0, 1, false), tableColumn(QStringLiteral("Сигнал"), 230, 1, false),
                 tableColumn(QStringLiteral("Подробности"), 320, 1, false),
                 tableColumn(QStringLiteral("Количество"), 130, 0, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 140, 0, true, true)};
    const Warehousing warehousing(ctx.db, ctx.user);
    const QList<StockAlert> alerts = warehousing.alerts(day, 30);
    if (!alerts.isEmpty())
        t.rows.append(sectionRow(QStringLiteral("Минимални и максимални наличности, срокове на годност")));
    for (const StockAlert &a : alerts) {
        QString signal = QStringLiteral("срокът изтича до 30 дни");
        if (a.kind == QLatin1String("low"))
            signal = QStringLiteral("под минимума: за поръчка");
        else if (a.kind == QLatin1String("high"))
            signal = QStringLiteral("над максимума: презапасяване");
        else if (a.kind == QLatin1String("expired"))
            signal = QStringLiteral("изтекъл срок на годност");
        Row r;
        r.link = QStringLiteral("inv.k:%1").arg(a.item.id);
        r.cells = {cell(a.item.name, QStringLiteral("bold")),
                   cell(signal, a.kind == QLatin1String("expired") ? QStringLiteral("danger") : QStringLiteral("warn")),
                   cell(a.text, QStringLiteral("muted")),
                   cell(StockService::formatQty(a.qty) + QLatin1Char(' ') + a.item.unit, QStringLiteral("right")),
                   cell(QString())};
        t.rows.append(r);
    }
    const QList<SlowMover> slow = warehousing.slowMoving(day, 90);
    if (!slow.isEmpty())
        t.rows.append(sectionRow(QStringLiteral("Залежали стоки: без изписване над 90 дни")));
    for (const SlowMover &s : slow) {
        Row r;
        r.link = QStringLiteral("inv.k:%1").arg(s.item.id);
        r.cells = {cell(s.item.name, QStringLiteral("bold")),
                   cell(QStringLiteral("%1 без движение").arg(countText(s.idleDays, QStringLiteral("ден"), QStringLiteral("дни"))), QStringLiteral("warn")),
                   cell(s.lastIssue.isValid() ? QStringLiteral("последно изписване %1").arg(date(s.lastIssue))
                                              : QStringLiteral("никога не е изписвана"),
                        QStringLiteral("muted")),
                   cell(StockService::formatQty(s.qty) + QLatin1Char(' ') + s.item.unit, QStringLiteral("right")),
                   cell(s.value.toString(), QStringLiteral("right"))};
        t.rows.append(r);
    }
    return t;
}

Table stockTurnoverView(const Context &ctx)
{
    const QDate from = ctx.from.isValid() ? ctx.from : ctx.period;
    const QDate to = ctx.to.isValid() ? ctx.to : watchPeriodEnd(ctx);
    Table t;
    t.title = QStringLiteral("Оборотна ведомост по стоки");
    t.subtitle = QStringLiteral("%1–%2").arg(from.toString(QStringLiteral("dd.MM")), to.toString(QStringLiteral("dd.MM.yyyy")));
    t.emptyText = QStringLiteral("Няма наличности и движения за периода.");
    t.columns = {tableColumn(QStringLiteral("Стока"), 0, 1, false),
                 tableColumn(QStringLiteral("Нач. к-во"), 92, 0, true),
                 tableColumn(QStringLiteral("Нач. стойност"), 118, 0, true, true),
                 tableColumn(QStringLiteral("Приход"), 92, 0, true),
                 tableColumn(QStringLiteral("на стойност"), 118, 0, true, true),
                 tableColumn(QStringLiteral("Разход"), 92, 0, true),
                 tableColumn(QStringLiteral("на стойност"), 118, 0, true, true),
                 tableColumn(QStringLiteral("Крайно к-во"), 98, 0, true),
                 tableColumn(QStringLiteral("Крайна стойност"), 126, 0, true, true)};
    const auto qtyText = [](qint64 q) { return q != 0 ? StockService::formatQty(q) : QString(); };
    qint64 opening = 0;
    qint64 in = 0;
    qint64 out = 0;
    for (const ItemTurnover &row : Warehousing(ctx.db, ctx.user).turnover(from, to)) {
        Row r;
        r.link = QStringLiteral("inv.k:%1").arg(row.item.id);
        r.cells = {cell(row.item.name, QStringLiteral("bold")),
                   cell(qtyText(row.openingQty), QStringLiteral("right")),
                   cell(row.openingValue.toString(), QStringLiteral("right muted")),
                   cell(qtyText(row.inQty), QStringLiteral("right")),
                   cell(row.inValue.toString(), QStringLiteral("right muted")),
                   cell(qtyText(row.outQty), QStringLiteral("right")),
                   cell(row.outValue.toString(), QStringLiteral("right muted")),
                   cell(StockService::formatQty(row.openingQty + row.inQty - row.outQty), QStringLiteral("right bold")),
                   cell(Money{row.openingValue.cents + row.inValue.cents - row.outValue.cents}.toString(),
                        QStringLiteral("right bold"))};
        t.rows.append(r);
        opening += row.openingValue.cents;
        in += row.inValue.cents;
        out += row.outValue.cents;
    }
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), cell(QString()),
                                cell(Money{opening}.toString(), QStringLiteral("right")), cell(QString()),
                                cell(Money{in}.toString(), QStringLiteral("right")), cell(QString()),
                                cell(Money{out}.toString(), QStringLiteral("right")), cell(QString()),
                                cell(Money{opening + in - out}.toString(), QStringLiteral("right"))},
                               QStringLiteral("total")));
    return t;
}

Table stockReservationsView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Резервации");
    t.subtitle = QStringLiteral("количества, запазени за поръчки: налични, но не и свободни");
    t.emptyText = QStringLiteral("Няма резервирани количества.");
    t.buttons = {{QStringLiteral("Нова резервация"), QStringLiteral("form:stockreserve:new"), true},
                 {QStringLiteral("Наличности по складове"), QStringLiteral("go:inv.w"), false}};
    t.columns = {tableColumn(QStringLiteral("Стока"), 0, 1, false),       tableColumn(QStringLiteral("Склад"), 200, 1, false),
                 tableColumn(QStringLiteral("Количество"), 130, 0, true), tableColumn(QStringLiteral("За"), 320, 1, false),
                 tableColumn(QStringLiteral("До"), 110, 1, false),        tableColumn(QString(), 110, 1, false)};
    for (const StockReservation &r : Warehousing(ctx.db, ctx.user).reservations()) {
        Row row;
        row.action = QStringLiteral("Освободи");
        row.key = QStringLiteral("stockreserve:release:%1").arg(r.id);
        row.cells = {cell(r.itemName, QStringLiteral("bold")), cell(r.warehouseName, QStringLiteral("muted")),
                     cell(StockService::formatQty(r.qty) + QLatin1Char(' ') + r.unit, QStringLiteral("right")),
                     cell(r.forText, QStringLiteral("muted")),
                     cell(date(r.until), r.until.isValid() && r.until < ctx.today ? QStringLiteral("mono warn")
                                                                                  : QStringLiteral("mono"))};
        t.rows.append(row);
    }
    return t;
}

} // namespace tolmo::views
