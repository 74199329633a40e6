#include "views/stock/StockViews.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/ledger/Ledger.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QMap>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

QDate stockPeriodEnd(const Context &ctx)
{
    return ctx.period.addMonths(1).addDays(-1);
}

} // namespace

QString monthTitle(const QDate &date)
{
    static const QStringList names = {
        QStringLiteral("януари"), QStringLiteral("февруари"), QStringLiteral("март"),     QStringLiteral("април"),
        QStringLiteral("май"),    QStringLiteral("юни"),      QStringLiteral("юли"),      QStringLiteral("август"),
        QStringLiteral("септември"), QStringLiteral("октомври"), QStringLiteral("ноември"), QStringLiteral("декември")};
    return names.at(date.month() - 1) + QLatin1Char(' ') + QString::number(date.year());
}

Table stockBalancesView(const Context &ctx)
{
    const QDate end = stockPeriodEnd(ctx);
    const QList<StockBalance> balances = StockService(ctx.db, ctx.user).balances(end);
    Table t;
    t.title = QStringLiteral("Наличности");
    t.subtitle = QStringLiteral("към %1 · средно претеглена цена").arg(date(end));
    t.emptyText = QStringLiteral("Няма стоки. Добавете с „Нова стока“.");
    t.buttons = {{QStringLiteral("По складове"), QStringLiteral("go:inv.w")},
                 {QStringLiteral("Сигнали"), QStringLiteral("go:inv.al")},
                 {QStringLiteral("Мерни единици"), QStringLiteral("go:nom.u")}};
    t.columns = {tableColumn(QStringLiteral("Код"), 80, 1, false), tableColumn(QStringLiteral("Стока"), 0, 1, false),
                 tableColumn(QStringLiteral("Мярка"), 80, 1, false),
                 tableColumn(QStringLiteral("Количество"), 120, 0, true),
                 tableColumn(QStringLiteral("Средна цена"), 130, 0, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 150, 0, true)};
    t.columns[4].amount = true;
    t.columns[5].amount = true;
    // Each stock account is checked against the goods kept on it: goods on
    // 302 or 303 would otherwise show as a difference of 304.
    QMap<QString, qint64> perAccount;
    perAccount.insert(QStringLiteral("304"), 0);
    qint64 total = 0;
    for (const StockBalance &b : balances) {
        Row r;
        r.rowKey = QStringLiteral("item:%1").arg(b.item.id);
        r.link = QStringLiteral("inv.k:%1").arg(b.item.id);
        r.cells = {cell(b.item.code, QStringLiteral("mono")), cell(b.item.name, QStringLiteral("bold")),
                   cell(b.item.unit, QStringLiteral("muted")),
                   cell(StockService::formatQty(b.qty), QStringLiteral("right")),
                   cell(b.qty != 0 ? Money{b.averagePrice()}.toString() : QString(), QStringLiteral("right")),
                   cell(b.value.toString(), QStringLiteral("right bold"))};
        t.rows.append(r);
        total += b.value.cents;
        perAccount[b.item.account] += b.value.cents;
    }
    if (!t.rows.isEmpty())
        t.rows.append(plainRow({cell(QString()), cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                                cell(QString()), cell(Money{total}.toString(), QStringLiteral("right"))},
                               QStringLiteral("total")));
    const QHash<QString, Money> ledgerBalances =
        perAccount.isEmpty() ? QHash<QString, Money>() : Ledger(ctx.db).balances(perAccount.keys(), end);
    for (auto it = perAccount.cbegin(); it != perAccount.cend(); ++it) {
        const Money balance = ledgerBalances.value(it.key());
        if (balance.cents == it.value())
            t.chips.append({QStringLiteral("Сметка %1: %2 ✓").arg(it.key(), balance.toString()), false});
        else
            t.chips.append({QStringLiteral("Сметка %1: %2 · разлика %3")
                                .arg(it.key(), balance.toString(), Money{balance.cents - it.value()}.toString()),
                            true});
    }
    return t;
}

Table stockMovesView(const Context &ctx)
{
    const QDate from = ctx.from.isValid() ? ctx.from : ctx.period;
    const QDate to = ctx.to.isValid() ? ctx.to : stockPeriodEnd(ctx);
    Table t;
    t.title = QStringLiteral("Движения");
    t.subtitle = monthTitle(from);
    t.emptyText = QStringLiteral("Няма складови движения за периода.");
    t.columns = {tableColumn(QStringLiteral("Дата"), 100, 1, false),
                 tableColumn(QStringLiteral("Документ"), 110, 1, false),
                 tableColumn(QStringLiteral("Стока"), 0, 1, false),
                 tableColumn(QStringLiteral("Операция"), 0, 1, false),
                 tableColumn(QStringLiteral("Приход"), 100, 0, true),
                 tableColumn(QStringLiteral("Разход"), 100, 0, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 140, 0, true)};
    t.columns[6].amount = true;
    for (const StockMove &m : StockService(ctx.db, ctx.user).moves(from, to)) {
        Row r;
        r.docId = m.documentId;
        r.cells = {cell(date(m.date), QStringLiteral("mono")), cell(m.reference, QStringLiteral("mono")),
                   cell(m.itemName, QStringLiteral("bold")), cell(m.note, QStringLiteral("muted")),
                   cell(m.qty > 0 ? StockService::formatQty(m.qty) : QString(), QStringLiteral("right")),
                   cell(m.qty < 0 ? StockService::formatQty(-m.qty) : QString(), QStringLiteral("right")),
                   cell(Money{m.value.cents < 0 ? -m.value.cents : m.value.cents}.toString(), QStringLiteral("right"))};
        t.rows.append(r);
    }
    return t;
}

Table purchasesToReceiveView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Покупки за заприхождаване");
    t.subtitle = QStringLiteral("стойността по сметка 304 се разпределя по стоки и количества");
    t.emptyText = QStringLiteral("Всички покупки на стоки са заприходени.");
    t.columns = {tableColumn(QStringLiteral("Документ"), 110, 1, false),
                 tableColumn(QStringLiteral("Дата"), 100, 1, false),
                 tableColumn(QStringLiteral("Доставчик"), 0, 1, false),
                 tableColumn(QStringLiteral("Основание"), 0, 1, false),
                 tableColumn(QStringLiteral("Неразпределено, EUR"), 170, 0, true),
                 tableColumn(QString(), 120, 1, false)};
    t.columns[4].amount = true;
    const StockService stock(ctx.db, ctx.user);
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, d.partner_label, ''), "
        "COALESCE(d.basis, '') FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
        "WHERE d.status = 'posted' AND d.kind IN ('buy', 'vop') AND d.storno_of IS NULL "
        "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
        "AND EXISTS (SELECT 1 FROM entries e WHERE e.document_id = d.id AND e.debit_code IN "
        "(SELECT account_code FROM stock_items)) ORDER BY d.doc_date DESC, d.id DESC"));
    struct Found {
        qint64 id;
        QString reference;
        QDate day;
        QString partner;
        QString basis;
    };
    QList<Found> found;
    while (q.next()) {
        Document doc;
        doc.typeCode = q.value(1).toString();
        doc.number = q.value(2).toString();
        found.append(Found{q.value(0).toLongLong(), doc.reference(), fromIsoDate(q.value(3).toString()),
                           q.value(4).toString(), q.value(5).toString()});
    }
    q.finish();
    for (const Found &f : found) {
        const qint64 left = stock.unassigned(f.id);
        if (left == 0)
            continue;
        Row r;
        r.docId = f.id;
        r.action = QStringLiteral("Заприходи");
        r.key = QStringLiteral("form:stockin:%1").arg(f.id);
        r.cells = {cell(f.reference, QStringLiteral("mono")), cell(date(f.day), QStringLiteral("mono")),
                   cell(f.partner, QStringLiteral("bold")), cell(f.basis, QStringLiteral("muted")),
                   cell(Money{left}.toString(), QStringLiteral("right warn"))};
        t.rows.append(r);
    }
    return t;
}

Table countSheetView(const Context &ctx)
{
    const QDate end = stockPeriodEnd(ctx);
    Table t;
    t.title = QStringLiteral("Инвентаризационен опис");
    // The quantities are those of every warehouse together, and the sheet
    // says so rather than naming a warehouse it does not list alone.
    t.subtitle = QStringLiteral("всички складове · книжни наличности към %1 · отпечатайте и попълнете фактическите")
                     .arg(date(end));
    t.columns = {tableColumn(QStringLiteral("№"), 40, 1, false),         tableColumn(QStringLiteral("Код"), 80, 1, false),
                 tableColumn(QStringLiteral("Стока"), 0, 1, false),      tableColumn(QStringLiteral("Мярка"), 70, 1, false),
                 tableColumn(QStringLiteral("Книжно"), 100, 0, true),    tableColumn(QStringLiteral("Цена"), 110, 0, true),
                 tableColumn(QStringLiteral("Фактически"), 120, 0, true), tableColumn(QStringLiteral("Разлика"), 110, 0, true)};
    int number = 0;
    const QString blank = QStringLiteral("________");
    for (const StockBalance &b : StockService(ctx.db, ctx.user).balances(end)) {
        if (!b.item.active && b.qty == 0)
            continue;
        t.rows.append(plainRow({cell(QString::number(++number), QStringLiteral("muted")),
                                cell(b.item.code, QStringLiteral("mono")), cell(b.item.name, QStringLiteral("bold")),
                                cell(b.item.unit, QStringLiteral("muted")),
                                cell(StockService::formatQty(b.qty), QStringLiteral("right")),
                                cell(b.qty != 0 ? Money{b.averagePrice()}.toString() : QString(), QStringLiteral("right")),
                                cell(blank, QStringLiteral("right muted")), cell(blank, QStringLiteral("right muted"))}));
    }
    return t;
}

Table stockByWarehouseView(const Context &ctx)
{
    const QDate end = stockPeriodEnd(ctx);
    Table t;
    t.title = QStringLiteral("Наличности по складове");
    t.subtitle = QStringLiteral("към %1").arg(date(end));
    t.emptyText = QStringLiteral("Няма наличности.");
    t.buttons = {{QStringLiteral("Нов склад"), QStringLiteral("form:warehouse:new"), false},
                 {QStringLiteral("Преместване"), QStringLiteral("form:stockmove:new"), true},
                 {QStringLiteral("Резервации"), QStringLiteral("go:inv.rs"), false}};
    t.columns = {tableColumn(QStringLiteral("Код"), 110, 1, false),         tableColumn(QStringLiteral("Стока"), 0, 1, false),
                 tableColumn(QStringLiteral("Група"), 190, 1, false),       tableColumn(QStringLiteral("Мярка"), 70, 1, false),
                 tableColumn(QStringLiteral("Количество"), 120, 0, true),   tableColumn(QStringLiteral("Резервирано"), 120, 0, true),
                 tableColumn(QStringLiteral("Свободно"), 120, 0, true)};
    qint64 previous = -1;
    for (const WarehouseStock &line : Warehousing(ctx.db, ctx.user).byWarehouse(end)) {
        if (line.warehouse.id != previous) {
            Row section = sectionRow(QStringLiteral("%1 %2").arg(line.warehouse.code, line.warehouse.name));
            section.rowKey = QStringLiteral("warehouse:%1").arg(line.warehouse.id);
            t.rows.append(section);
            previous = line.warehouse.id;
        }
        Row r;
        r.link = QStringLiteral("inv.k:%1").arg(line.item.id);
        r.cells = {cell(line.item.code, QStringLiteral("mono")), cell(line.item.name, QStringLiteral("bold")),
                   cell(line.item.group, QStringLiteral("muted")), cell(line.item.unit, QStringLiteral("muted")),
                   cell(StockService::formatQty(line.qty), QStringLiteral("right")),
                   cell(line.reserved != 0 ? StockService::formatQty(line.reserved) : QString(),
                        QStringLiteral("right muted")),
                   cell(StockService::formatQty(line.qty - line.reserved),
                        line.qty < line.reserved ? QStringLiteral("right warn") : QStringLiteral("right bold"))};
        t.rows.append(r);
    }
    return t;
}

Table stockCardView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Складова картичка");
    const StockService stock(ctx.db, ctx.user);
    const std::optional<StockItem> it = stock.item(ctx.arg.toLongLong());
    if (!it) {
        t.emptyText = QStringLiteral("Изберете стока от „Наличности“ или „Наличности по складове“.");
        return t;
    }
    const QDate from = ctx.from.isValid() ? ctx.from : ctx.period;
    const QDate to = ctx.to.isValid() ? ctx.to : stockPeriodEnd(ctx);
    t.title = QStringLiteral("Складова картичка · %1 %2").arg(it->code, it->name);
    t.subtitle = QStringLiteral("%1–%2 · %3")
                     .arg(from.toString(QStringLiteral("dd.MM")), to.toString(QStringLiteral("dd.MM.yyyy")),
                          Warehousing::valuationTitle(it->valuation).toLower());
    t.buttons = {{QStringLiteral("Складови данни"), QStringLiteral("form:itemstock:%1").arg(it->id), false}};
    if (!it->tracking.isEmpty())
        t.buttons.append({QStringLiteral("Партиди"), QStringLiteral("go:inv.l:%1").arg(it->id), false});
    t.columns = {tableColumn(QStringLiteral("Дата"), 92, 1, false),
                 tableColumn(QStringLiteral("Документ и операция"), 0, 1, false),
                 tableColumn(QStringLiteral("Склад"), 150, 1, false),
                 tableColumn(QStringLiteral("Партида"), 110, 1, false),
                 tableColumn(QStringLiteral("Приход"), 90, 0, true),
                 tableColumn(QStringLiteral("Разход"), 90, 0, true),
                 tableColumn(QStringLiteral("Стойност"), 110, 0, true),
                 tableColumn(QStringLiteral("Наличност"), 100, 0, true),
                 tableColumn(QStringLiteral("На стойност"), 120, 0, true)};
    t.columns[6].amount = true;
    t.columns[8].amount = true;
    for (const StockCardLine &line : Warehousing(ctx.db, ctx.user).card(it->id, from, to)) {
        const bool opening = line.kind == QLatin1String("opening");
        Row r;
        r.docId = line.documentId;
        r.cells = {cell(date(line.date), QStringLiteral("mono")),
                   cell(line.text, opening ? QStringLiteral("muted") : QString()),
                   cell(line.warehouse, QStringLiteral("muted")),
                   cell(line.lot, QStringLiteral("mono")),
                   cell(line.qty > 0 ? StockService::formatQty(line.qty) : QString(), QStringLiteral("right")),
                   cell(line.qty < 0 ? StockService::formatQty(-line.qty) : QString(), QStringLiteral("right")),
                   cell(opening ? QString() : line.value.toString(),
                        line.value.cents < 0 ? QStringLiteral("right muted") : QStringLiteral("right")),
                   cell(StockService::formatQty(line.balanceQty), QStringLiteral("right bold")),
                   cell(line.balanceValue.toString(), QStringLiteral("right"))};
        t.rows.append(r);
    }
    return t;
}

Table stockLotsView(const Context &ctx)
{
    const QDate end = stockPeriodEnd(ctx);
    Table t;
    t.title = QStringLiteral("Партиди и серийни номера");
    t.subtitle = QStringLiteral("налични към %1, по срок на годност").arg(date(end));
    t.emptyText =
        QStringLiteral("Няма налични партиди. Стока се води по партиди от „Складови данни“ в картичката ѝ.");
    t.buttons = {{QStringLiteral("Сигнали"), QStringLiteral("go:inv.al"), false}};
    t.columns = {tableColumn(QStringLiteral("Стока"), 0, 1, false),
                 tableColumn(QStringLiteral("Партида или сериен №"), 220, 1, false),
                 tableColumn(QStringLiteral("Срок на годност"), 150, 1, false),
                 tableColumn(QStringLiteral("Количество"), 120, 0, true),
                 tableColumn(QStringLiteral("Стойност, EUR"), 140, 0, true)};
    t.columns[4].amount = true;
    const Warehousing warehousing(ctx.db, ctx.user);
    const qint64 only = ctx.arg.toLongLong();
    for (const StockItem &it : StockService(ctx.db, ctx.user).items(QStringLiteral("goods"))) {
        if (it.tracking.isEmpty() || (!ctx.arg.isEmpty() && it.id != only))
            continue;
        for (const StockLot &lot : warehousing.lots(it.id, end, 0, true)) {
            Row r;
            r.link = QStringLiteral("inv.k:%1").arg(it.id);
            r.cells = {cell(it.name, QStringLiteral("bold")), cell(lot.lotNo, QStringLiteral("mono")),
                       cell(lot.expiry.isValid() ? date(lot.expiry) : QStringLiteral("—"),
                            lot.expiry.isValid() && lot.expiry < end ? QStringLiteral("mono danger")
                                                                     : QStringLiteral("mono")),
                       cell(StockService::formatQty(lot.qty) + QLatin1Char(' ') + it.unit, QStringLiteral("right")),
                       cell(lot.value.toString(), QStringLiteral("right"))};
            t.rows.append(r);
        }
    }
    return t;
}

Table catalogue(const Context &ctx)
{
    const StockService stock(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Стоки и услуги");
    t.subtitle = QStringLiteral("цени без ДДС · предлагат се в редовете на фактурите");
    t.emptyText = QStringLiteral("Каталогът е празен.");
    t.buttons = {{stock.saleIssues() ? QStringLiteral("Продажбата изписва от склада")
                                     : QStringLiteral("Продажбата не изписва от склада"),
                  QStringLiteral("form:stockissue"), false},
                 {QStringLiteral("Нова услуга"), QStringLiteral("form:item:new:service"), false},
                 {QStringLiteral("Нова стока"), QStringLiteral("form:item:new"), true}};
    t.columns = {tableColumn(QStringLiteral("Код"), 120, 1, false),     tableColumn(QStringLiteral("Наименование"), 0, 2, false),
                 tableColumn(QStringLiteral("Вид"), 80, 1, false),      tableColumn(QStringLiteral("Мярка"), 70, 1, false),
                 tableColumn(QStringLiteral("Продажна"), 110, 0, true), tableColumn(QStringLiteral("Покупна"), 110, 0, true),
                 tableColumn(QStringLiteral("ДДС"), 60, 0, true),       tableColumn(QStringLiteral("Сметки"), 150, 1, false)};
    const QString filter = ctx.filter.trimmed();
    for (const StockItem &it : stock.items(QString())) {
        if (!filter.isEmpty() && !it.code.contains(filter, Qt::CaseInsensitive) &&
            !it.name.contains(filter, Qt::CaseInsensitive))
            continue;
        const bool service = it.kind == QLatin1String("service");
        const QString first = service ? (it.expenseAccount.isEmpty() ? QStringLiteral("602") : it.expenseAccount)
                                      : it.account;
        const QString second = !it.incomeAccount.isEmpty() ? it.incomeAccount
                               : service                  ? QStringLiteral("703")
                                                          : QStringLiteral("702");
        Row r;
        r.rowKey = QStringLiteral("item:%1").arg(it.id);
        r.cells = {cell(it.code, QStringLiteral("mono bold")),
                   cell(it.active ? it.name : it.name + QStringLiteral(" (неактивна)"),
                        it.active ? QString() : QStringLiteral("muted")),
                   cell(service ? QStringLiteral("услуга") : QStringLiteral("стока"), QStringLiteral("muted")),
                   cell(it.unit),
                   cell(it.salePrice.value != 0 ? it.salePrice.toString() : QString(), QStringLiteral("right")),
                   cell(it.purchasePrice.value != 0 ? it.purchasePrice.toString() : QString(), QStringLiteral("right")),
                   cell(it.vatRate.toString() + QStringLiteral(" %"), QStringLiteral("right")),
                   cell(QStringLiteral("%1 · %2").arg(first, second), QStringLiteral("mono muted"))};
        t.rows.append(r);
    }
    return t;
}

} // namespace tolmo::views
