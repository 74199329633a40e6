// Production orders: the materials issued to an order, its other costs and the product taken in at
// the cost they gathered, on the work-in-progress account, and what the storno of their documents
// leaves the orders.
#include "services/stock/ProductionService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/stock/StockPosition.h"
#include "services/stock/StockService.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <tuple>

namespace tolmo {

namespace {

const QString productionOrderEntity = QStringLiteral("production_order");
const QString productionClosedOrder = QStringLiteral("Поръчката не съществува или е приключена.");

// An entry counts while its document stands: a reversed material, cost or
// output is out of the ledger's work in progress, so it is out of the
// order's sums too.
const QString productionLiveEntry =
    QStringLiteral("(e.document_id IS NULL OR NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = e.document_id "
                   "AND r.status = 'posted'))");

} // namespace

Money ProductionOrder::actualPerUnit() const
{
    if (producedQty < 1)
        return Money{0};
    return Money{mulDivRound(output.cents, 1000, producedQty)};
}

ProductionService::ProductionService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QStringList ProductionService::stockAccounts() const
{
    QStringList codes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT account_code FROM stock_items WHERE kind = 'goods'"));
    while (q.next())
        codes.append(q.value(0).toString());
    return codes;
}

QString ProductionService::wipAccount() const
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'production.wip_account'")).toString();
}

// ---- production orders ----

QList<ProductionOrder> ProductionService::readOrders(const QString &condition, const QVariantList &values) const
{
    const QString sum = QStringLiteral("(SELECT COALESCE(SUM(e.%1), 0) FROM production_entries e WHERE e.order_id = o.id "
                                       "AND e.kind = '%2' AND ") +
                        productionLiveEntry + QLatin1Char(')');
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT o.id, o.order_no, o.recipe_id, COALESCE(r.name, ''), o.item_id, COALESCE(i.name, ''), "
                       "COALESCE(i.unit, ''), o.order_date, o.planned_qty_milli, %1, o.warehouse_id, o.wip_account, "
                       "o.status, o.note, %2, %3, %4 FROM production_orders o "
                       "LEFT JOIN recipes r ON r.id = o.recipe_id LEFT JOIN stock_items i ON i.id = o.item_id ")
                .arg(sum.arg(QStringLiteral("qty_milli"), QStringLiteral("output")),
                     sum.arg(QStringLiteral("amount_cents"), QStringLiteral("material")),
                     sum.arg(QStringLiteral("amount_cents"), QStringLiteral("cost")),
                     sum.arg(QStringLiteral("amount_cents"), QStringLiteral("output"))) +
            condition + QStringLiteral(" ORDER BY o.status DESC, o.order_date DESC, o.id DESC"),
        values);
    QList<ProductionOrder> list;
    while (q.next()) {
        ProductionOrder o;
        o.id = q.value(0).toLongLong();
        o.orderNo = q.value(1).toString();
        o.recipeId = q.value(2).toLongLong();
        o.recipeName = q.value(3).toString();
        o.itemId = q.value(4).toLongLong();
        o.itemName = q.value(5).toString();
        o.unit = q.value(6).toString();
        o.orderDate = QDate::fromString(q.value(7).toString(), Qt::ISODate);
        o.plannedQty = q.value(8).toLongLong();
        o.producedQty = q.value(9).toLongLong();
        o.warehouseId = q.value(10).toLongLong();
        o.wipAccount = q.value(11).toString();
        o.done = q.value(12).toString() == QLatin1String("done");
        o.note = q.value(13).toString();
        o.materials = Money{q.value(14).toLongLong()};
        o.costs = Money{q.value(15).toLongLong()};
        o.output = Money{q.value(16).toLongLong()};
        list.append(o);
    }
    return list;
}

QList<ProductionOrder> ProductionService::orders(bool openOnly) const
{
    return readOrders(openOnly ? QStringLiteral("WHERE o.status = 'open'") : QString(), {});
}

std::optional<ProductionOrder> ProductionService::order(qint64 orderId) const
{
    const QList<ProductionOrder> list = readOrders(QStringLiteral("WHERE o.id = ?"), {orderId});
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

QList<OrderMaterial> ProductionService::materials(qint64 orderId) const
{
    QList<OrderMaterial> list;
    const std::optional<ProductionOrder> o = order(orderId);
    if (!o)
        return list;
    const std::optional<Recipe> r = recipe(o->recipeId);
    if (!r)
        return list;
    for (const RecipeLine &line : r->lines) {
        OrderMaterial m;
        m.itemId = line.itemId;
        m.itemName = line.itemName;
        m.unit = line.unit;
        m.plannedQty = mulDivRound(line.withWaste(), o->plannedQty, r->outputQty);
        list.append(m);
    }
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.item_id, COALESCE(i.name, ''), COALESCE(i.unit, ''), "
                                         "SUM(e.qty_milli), SUM(e.amount_cents) FROM production_entries e "
                                         "LEFT JOIN stock_items i ON i.id = e.item_id "
                                         "WHERE e.order_id = ? AND e.kind = 'material' AND ") +
                              productionLiveEntry + QStringLiteral(" GROUP BY e.item_id ORDER BY 2, 1"),
                          {orderId});
    while (q.next()) {
        const qint64 itemId = q.value(0).toLongLong();
        auto known = std::find_if(list.begin(), list.end(), [itemId](const OrderMaterial &m) { return m.itemId == itemId; });
        if (known == list.end()) {
            OrderMaterial m;
            m.itemId = itemId;
            m.itemName = q.value(1).toString();
            m.unit = q.value(2).toString();
            list.append(m);
            known = list.end() - 1;
        }
        known->issuedQty = q.value(3).toLongLong();
        known->issuedValue = Money{q.value(4).toLongLong()};
    }
    return list;
}

IdResult ProductionService::start(qint64 recipeId, const QDate &date, qint64 qty, qint64 warehouseId,
                                  const QString &wip, const QString &note) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Recipe> r = recipe(recipeId);
        if (!r || !r->active)
            return IdResult::failure(QStringLiteral("Изберете рецепта."));
        if (r->lines.isEmpty())
            return IdResult::failure(QStringLiteral("Рецептата няма материали."));
        if (qty < 1 || !date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата и количеството за производство."));
        const std::optional<StockItem> product = StockService(db, user).item(r->itemId);
        const QString code = wip.trimmed();
        const bool accountOk =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                      {code})
                .toLongLong() > 0;
        if (!accountOk || (product && code == product->account) || code.startsWith(QLatin1Char('6')) ||
            code.startsWith(QLatin1Char('7')))
            return IdResult::failure(QStringLiteral("Изберете балансова сметка за незавършеното производство (от раздел "
                                                    "3), различна от сметката на продукта."));
        // On a stock account the order's costs would mix with goods: the
        // account would differ from its goods while the order is open, and
        // materials issued from it would go nowhere.
        const QString holder =
            db.scalar(QStringLiteral("SELECT name FROM stock_items WHERE account_code = ? AND kind = 'goods' "
                                     "ORDER BY name LIMIT 1"),
                      {code})
                .toString();
        if (!holder.isEmpty())
            return IdResult::failure(QStringLiteral("По сметка %1 се водят стоки („%2“): незавършеното производство "
                                                    "се води по своя сметка. %3")
                                         .arg(code, holder, wipAccountHint()));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {warehouseId})
                .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Изберете склад."));

        const QString year = QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
        const qint64 count =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM production_orders WHERE substr(order_date, 1, 4) = ?"), {year})
                .toLongLong();
        const QString number =
            QStringLiteral("ПП-%1-%2").arg(year, QString::number(count + 1).rightJustified(4, QLatin1Char('0')));
        const qint64 id =
            db.exec(QStringLiteral("INSERT INTO production_orders (order_no, recipe_id, item_id, order_date, "
                                   "planned_qty_milli, warehouse_id, wip_account, note, created_by) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {number, r->id, r->itemId, isoDate(date), qty, warehouseId, code, StockService::storedText(note), user})
                .lastInsertId()
                .toLongLong();
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('production.wip_account', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {code});
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM form_map WHERE form = 'BS' AND prefix = ?"), {code})
                .toLongLong() == 0)
            // The balance sheet's line of work in progress: both statements
            // take the account as work in progress by this row.
            db.exec(QStringLiteral("INSERT INTO form_map (form, prefix, measure, line_code) "
                                   "VALUES ('BS', ?, 'balance', '03120')"),
                    {code});
        writeAudit(db, user,
                   QStringLiteral("Производствена поръчка %1: %2 %3 %4")
                       .arg(number, StockService::formatQty(qty), r->unit, r->itemName),
                   productionOrderEntity, id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::postOrderDocument(const QString &typeCode, const QDate &date, const QString &basis,
                                              const QList<EntryLine> &lines) const
{
    DocumentService documents(db, user, PostingAccounts::standard());
    documents.rightsModule = QStringLiteral("inv");
    documents.rightsOperation = QStringLiteral("post");
    DocumentInput input;
    input.typeCode = typeCode;
    input.date = date;
    input.partnerLabel = QStringLiteral("Производство");
    input.basis = basis;
    return documents.saveLines(input, lines, true);
}

IdResult ProductionService::issueMaterials(qint64 orderId, const QDate &date, const QMap<qint64, qint64> &quantities,
                                           const QMap<qint64, qint64> &warehouses) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<ProductionOrder> o = order(orderId);
        if (!o || o->done)
            return IdResult::failure(productionClosedOrder);
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата на изписването."));
        QMap<qint64, qint64> wanted = quantities;
        if (wanted.isEmpty()) {
            for (const OrderMaterial &m : materials(orderId))
                if (m.issuedQty < m.plannedQty)
                    wanted.insert(m.itemId, m.plannedQty - m.issuedQty);
            if (wanted.isEmpty())
                return IdResult::failure(QStringLiteral("Материалите по нормите вече са изписани."));
        }
        const StockService stock(db, user);
        const QString basis = QStringLiteral("Материали за производствена поръчка %1").arg(o->orderNo);
        struct Issue {
            qint64 itemId;
            qint64 qty;
            QList<IssuePart> parts;
            Money value;
        };
        QList<Issue> issues;
        QList<EntryLine> lines;
        QStringList names;
        // Each material leaves the warehouse named for it, or the order's.
        const qint64 own = std::max<qint64>(o->warehouseId, 1);
        const auto warehouseOf = [&](qint64 itemId) {
            const qint64 named = warehouses.value(itemId, warehouses.value(0, 0));
            return named > 0 ? named : own;
        };
        for (auto it = warehouses.cbegin(); it != warehouses.cend(); ++it)
            if (it.value() > 0 && it.value() != own &&
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {it.value()})
                        .toLongLong() == 0)
                return IdResult::failure(QStringLiteral("Изберете склад."));
        // The materials' facts and stock are read at once in each warehouse,
        // and those not kept by lot planned together from them; the others,
        // and one the plans stop at, alone, which says why.
        QMap<qint64, QList<qint64>> idsIn;
        QMap<qint64, QList<std::pair<qint64, qint64>>> togetherIn;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (it.value() > 0) {
                const qint64 w = warehouseOf(it.key());
                idsIn[w].append(it.key());
                if (it.key() != o->itemId)
                    togetherIn[w].append({it.key(), it.value()});
            }
        QHash<qint64, StockPosition> read;
        QHash<qint64, QList<IssuePart>> plannedOf;
        for (auto w = idsIn.cbegin(); w != idsIn.cend(); ++w) {
            const QList<std::pair<qint64, qint64>> together = togetherIn.value(w.key());
            QHash<qint64, StockPosition> here =
                stock.positions(w.value(), date, w.key(), 0, 0, StockService::wantedOf(together));
            int failed = -1;
            const QList<QList<IssuePart>> planned = stock.planIssues(together, here, date, &failed, nullptr, nullptr);
            for (int i = 0; i < planned.size(); ++i)
                plannedOf.insert(together[i].first, planned[i]);
            read.insert(here);
        }
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            if (it.value() <= 0)
                continue;
            const auto at = read.constFind(it.key());
            if (at == read.constEnd() || !at->item.isGoods())
                return IdResult::failure(QStringLiteral("Изберете материал от номенклатурата."));
            const StockItem &material = at->item;
            if (material.id == o->itemId)
                return IdResult::failure(QStringLiteral("Продуктът не се изписва за собственото си производство."));
            QString error;
            const QList<IssuePart> parts = plannedOf.contains(material.id)
                                               ? plannedOf.value(material.id)
                                               : stock.planIssue(material.id, it.value(), date,
                                                                 warehouseOf(material.id), 0, &error);
            if (parts.isEmpty())
                return IdResult::failure(error);
            Issue issue{material.id, it.value(), parts, Money{0}};
            for (const IssuePart &part : parts)
                issue.value.cents += part.value.cents;
            if (issue.value.cents != 0) {
                EntryLine line;
                line.debit = o->wipAccount;
                line.credit = material.account;
                line.amount = issue.value;
                line.note = QStringLiteral("%1 %2 %3 за %4")
                                .arg(StockService::formatQty(it.value()), material.unit, material.name, o->orderNo);
                line.itemId = material.id;
                line.quantity = Decimal{it.value() * 1000};
                line.unit = material.unit;
                lines.append(line);
            }
            names.append(material.name);
            issues.append(issue);
        }
        if (issues.isEmpty())
            return IdResult::failure(QStringLiteral("Няма количества за изписване."));

        const qint64 countedSince = StockService(db, user).lastMoveId();
        IdResult result = IdResult::success(0);
        if (!lines.isEmpty()) {
            result = postOrderDocument(QStringLiteral("СР"), date, basis, lines);
            if (!result.ok())
                return result;
        }
        const QVariant document = result.id > 0 ? QVariant(result.id) : QVariant();
        // The materials' moves of each warehouse in one statement.
        QMap<qint64, QList<std::pair<qint64, QList<IssuePart>>>> plans;
        for (const Issue &issue : issues)
            plans[warehouseOf(issue.itemId)].append({issue.itemId, issue.parts});
        for (auto w = plans.cbegin(); w != plans.cend(); ++w)
            stock.writeIssueMoves(result.id, date, w.key(), w.value(), QStringLiteral("issue"), basis);
        for (const Issue &issue : issues)
            keptExec(db, QStringLiteral("INSERT INTO production_entries (order_id, entry_date, kind, item_id, qty_milli, "
                                        "amount_cents, document_id) VALUES (?, ?, 'material', ?, ?, ?, ?)"),
                     {orderId, isoDate(date), issue.itemId, issue.qty, issue.value.cents, document});
        writeAudit(db, user, QStringLiteral("Изписани материали по %1: %2").arg(o->orderNo, names.join(QStringLiteral(", "))),
                   productionOrderEntity, orderId);
        // Dated before later moves of a material, the issue is held to what
        // a sale of that day is: it must leave the later issues their goods
        // and their cost.
        if (const QString refused = stock.movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::chargeCost(qint64 orderId, const QDate &date, const QString &title, const Money &amount,
                                       const QString &account) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<ProductionOrder> o = order(orderId);
        if (!o || o->done)
            return IdResult::failure(productionClosedOrder);
        const QString what = title.simplified();
        if (!date.isValid() || what.isEmpty() || amount.cents < 1)
            return IdResult::failure(QStringLiteral("Въведете датата, какъв е разходът и сумата му."));
        const QString code = account.trimmed();
        if (code == o->wipAccount ||
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                      {code})
                    .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Изберете сметката, от която идва разходът."));

        EntryLine line;
        line.debit = o->wipAccount;
        line.credit = code;
        line.amount = amount;
        line.note = what;
        const IdResult result = postOrderDocument(
            QStringLiteral("МО"), date, QStringLiteral("%1 за производствена поръчка %2").arg(what, o->orderNo), {line});
        if (!result.ok())
            return result;
        db.exec(QStringLiteral("INSERT INTO production_entries (order_id, entry_date, kind, amount_cents, title, "
                               "document_id) VALUES (?, ?, 'cost', ?, ?, ?)"),
                {orderId, isoDate(date), amount.cents, what, result.id});
        writeAudit(db, user, QStringLiteral("Разход „%1“ %2 EUR по %3").arg(what, amount.toString(), o->orderNo),
                   productionOrderEntity, orderId);
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProductionService::complete(qint64 orderId, const QDate &date, qint64 qty, bool finish, const QString &lot,
                                     const QDate &expiry) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<ProductionOrder> o = order(orderId);
        if (!o || o->done)
            return IdResult::failure(productionClosedOrder);
        if (!date.isValid() || qty < 0 || (qty == 0 && !finish))
            return IdResult::failure(QStringLiteral("Въведете датата и произведеното количество."));
        const std::optional<StockItem> product = StockService(db, user).item(o->itemId);
        if (!product)
            return IdResult::failure(QStringLiteral("Продуктът не съществува."));
        const QString lotText = lot.simplified();
        if (qty != 0 && !product->tracking.isEmpty() && lotText.isEmpty())
            return IdResult::failure(QStringLiteral("Продуктът се води по партиди: въведете партидата."));
        // A serial number names one piece: it comes in once and alone.
        if (qty != 0 && product->tracking == QLatin1String("serial")) {
            if (qty != 1000)
                return IdResult::failure(QStringLiteral("Продукт със сериен номер се заприходява по една бройка: "
                                                        "въведете количество 1 и серийния номер."));
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_lots WHERE item_id = ? AND lot_no = ?"),
                          {product->id, lotText})
                    .toLongLong() > 0)
                return IdResult::failure(
                    QStringLiteral("Серийният номер %1 на %2 вече е заведен.").arg(lotText, product->name));
        }
        const qint64 total = o->producedQty + qty;
        const qint64 gathered = o->materials.cents + o->costs.cents;
        qint64 value = 0;
        if (finish) {
            if (total == 0)
                return IdResult::failure(QStringLiteral("Поръчка без произведено количество не се приключва: "
                                                        "разходите ѝ нямат продукт, който да ги поеме."));
            value = gathered - o->output.cents;
        } else {
            // The units made carry what went into them (IAS 2.10, 2.12): of
            // each material of the recipe its own norm for them, at what
            // the order was issued of it, never more than was issued; of
            // the other costs (and materials outside the recipe) their
            // share of the units the issued materials can begin, the least
            // of issued ÷ norm, at most the plan. Boxes issued for units
            // not begun stay in work in progress with the flour that waits
            // for them. All of it reckoned for every unit made so far, less
            // what the outputs before took.
            const QList<OrderMaterial> list = materials(orderId);
            qint64 due = 0;
            qint64 recipeMaterials = 0;
            for (const OrderMaterial &m : list) {
                if (m.plannedQty <= 0 || m.issuedQty <= 0)
                    continue;
                due += madeShare(*o, list, total, m.itemId, m.issuedValue.cents);
                recipeMaterials += m.issuedValue.cents;
            }
            due += madeShare(*o, list, total, 0, gathered - recipeMaterials);
            value = due - o->output.cents;
        }
        // What the ledger holds for the order is all that can leave it.
        value = std::min(value, o->wip().cents);
        value = std::max<qint64>(value, 0);
        const QString basis = QStringLiteral("Готова продукция по производствена поръчка %1").arg(o->orderNo);

        // Finishing without a new quantity adds what is left to the product
        // the order gave: to its units still held, and the share of those
        // already issued to where their cost went.
        const StockService stock(db, user);
        QList<std::pair<qint64, ReceiptShare>> finishing;
        QList<EntryLine> passedOn;
        if (value > 0 && qty == 0) {
            QSqlQuery q = db.exec(
                QStringLiteral("SELECT m.id, m.qty_milli FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                               "WHERE m.item_id = ? AND m.qty_milli > 0 AND m.kind = 'receipt' AND m.note = ? "
                               "AND (m.document_id IS NULL OR (d.status = 'posted' AND NOT EXISTS (SELECT 1 FROM "
                               "documents r WHERE r.storno_of = d.id AND r.status = 'posted'))) ORDER BY m.id"),
                {product->id, basis});
            QList<qint64> moves;
            QList<qint64> weights;
            while (q.next()) {
                moves.append(q.value(0).toLongLong());
                weights.append(q.value(1).toLongLong());
            }
            q.finish();
            const QList<qint64> shares = StockService::splitByWeights(value, weights);
            for (int i = 0; i < moves.size(); ++i) {
                const ReceiptShare split = stock.shareOfReceipt(moves[i], shares[i]);
                const QString finished = stock.finishedOrder(split);
                if (!finished.isEmpty())
                    return IdResult::failure(
                        QStringLiteral("Част от %1 е вложена в приключената производствена поръчка %2: остатъкът от "
                                       "разходите по %3 не може да стигне до нея.")
                            .arg(product->name, finished, o->orderNo));
                passedOn += stock.issuedLines(product->id, split,
                                              QStringLiteral("Дял от остатъка по %1 за изписаното").arg(o->orderNo));
                finishing.append({moves[i], split});
            }
        }

        const qint64 countedSince = StockService(db, user).lastMoveId();
        IdResult result = IdResult::success(0);
        if (value > 0) {
            EntryLine line;
            line.debit = product->account;
            line.credit = o->wipAccount;
            line.amount = Money{value};
            line.note = QStringLiteral("%1 %2 %3").arg(StockService::formatQty(qty), product->unit, product->name);
            line.itemId = product->id;
            line.quantity = Decimal{qty * 1000};
            line.unit = product->unit;
            result = postOrderDocument(QStringLiteral("СР"), date, basis, QList<EntryLine>{line} + passedOn);
            if (!result.ok())
                return result;
            if (qty == 0 && finishing.isEmpty())
                db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, document_id, adj_date, value_cents, kind, "
                                       "note) VALUES (?, ?, ?, ?, 'landed', ?)"),
                        {product->id, result.id, isoDate(date), value, basis});
            for (const auto &[move, split] : finishing) {
                if (split.kept != 0 || split.passed() != 0)
                    db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, move_id, document_id, adj_date, "
                                           "value_cents, kind, note, passed_cents) VALUES (?, ?, ?, ?, ?, 'landed', ?, ?)"),
                            {product->id, move, result.id, isoDate(date), split.kept, basis, split.passed()});
                stock.chargeOrders(split, result.id, date,
                                   QStringLiteral("Остатък от разходите по %1 за вложената продукция").arg(o->orderNo));
                stock.recordIssuedShares(result.id, product->id, move, 0, QStringLiteral("landed"), split);
            }
        }
        const QVariant document = result.id > 0 ? QVariant(result.id) : QVariant();
        if (qty != 0) {
            QVariant lotId;
            if (!product->tracking.isEmpty()) {
                const QVariant known = db.scalar(
                    QStringLiteral("SELECT id FROM stock_lots WHERE item_id = ? AND lot_no = ?"), {product->id, lotText});
                if (known.isValid() && !known.isNull())
                    lotId = known;
                else
                    lotId = db.exec(QStringLiteral("INSERT INTO stock_lots (item_id, lot_no, expiry_date) VALUES (?, ?, ?)"),
                                    {product->id, lotText, expiry.isValid() ? QVariant(isoDate(expiry)) : QVariant()})
                                .lastInsertId();
            }
            db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                   "warehouse_id, lot_id, kind, note) VALUES (?, ?, ?, ?, ?, ?, ?, 'receipt', ?)"),
                    {product->id, document, isoDate(date), qty, value, o->warehouseId, lotId, basis});
        }
        db.exec(QStringLiteral("INSERT INTO production_entries (order_id, entry_date, kind, item_id, qty_milli, "
                               "amount_cents, document_id) VALUES (?, ?, 'output', ?, ?, ?, ?)"),
                {orderId, isoDate(date), product->id, qty, value, document});
        db.exec(QStringLiteral("UPDATE production_orders SET produced_qty_milli = ?, status = ? WHERE id = ?"),
                {total, finish ? QStringLiteral("done") : QStringLiteral("open"), orderId});
        writeAudit(db, user,
                   QStringLiteral("Произведени %1 %2 %3 по %4")
                       .arg(StockService::formatQty(qty), product->unit, product->name, o->orderNo),
                   productionOrderEntity, orderId);
        if (const QString refused = StockService(db, user).movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 ProductionService::madeShare(const ProductionOrder &o, const QList<OrderMaterial> &list, qint64 made,
                                    qint64 itemId, qint64 value)
{
    qint64 covered = o.plannedQty;
    for (const OrderMaterial &m : list) {
        if (m.plannedQty <= 0)
            continue;
        if (m.itemId == itemId) {
            const qint64 norm = mulDivRound(m.plannedQty, made, o.plannedQty);
            return m.issuedQty <= 0 ? 0 : norm >= m.issuedQty ? value : mulDivRound(value, norm, m.issuedQty);
        }
        covered = std::min(covered, mulDivRound(std::max<qint64>(m.issuedQty, 0), o.plannedQty, m.plannedQty));
    }
    return covered <= made ? value : mulDivRound(value, made, covered);
}

qint64 ProductionService::carriedByOutput(qint64 orderId, qint64 itemId, qint64 value) const
{
    const std::optional<ProductionOrder> o = order(orderId);
    if (!o || o->producedQty <= 0 || value == 0)
        return 0;
    if (o->done)
        return value;
    return madeShare(*o, materials(orderId), o->producedQty, itemId, value);
}

QString productionStornoRefusal(const Database &db, qint64 documentId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT order_id FROM production_entries WHERE document_id = ?"),
                          {documentId});
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    const ProductionService production(db, QString());
    for (const qint64 id : ids) {
        const std::optional<ProductionOrder> o = production.order(id);
        if (!o)
            continue;
        if (o->done) {
            // The product the order gave can go back while it is held: its
            // storno puts the cost back on the order and opens it again.
            // Whatever else the order took waits for that.
            if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM production_entries WHERE order_id = ? "
                                         "AND document_id = ? AND kind = 'output')"),
                          {id, documentId})
                    .toBool())
                continue;
            QSqlQuery outputs = db.exec(
                QStringLiteral("SELECT DISTINCT d.type_code, COALESCE(d.number, ''), d.id FROM production_entries e "
                               "JOIN documents d ON d.id = e.document_id WHERE e.order_id = ? AND e.kind = 'output' "
                               "AND d.status = 'posted' AND ") +
                    productionLiveEntry + QStringLiteral(" ORDER BY d.id"),
                {id});
            QStringList names;
            while (outputs.next()) {
                Document ref;
                ref.typeCode = outputs.value(0).toString();
                ref.number = outputs.value(1).toString();
                names << ref.reference();
            }
            QString text = QStringLiteral("Документът е по приключена производствена поръчка %1 и не се сторнира: "
                                          "разходите ѝ вече са в готовата продукция.")
                               .arg(o->orderNo);
            if (!names.isEmpty())
                text += QStringLiteral(" Сторнирайте първо %1: така поръчката се отваря отново.")
                            .arg(names.join(QStringLiteral(", ")));
            return text;
        }
        // What the document brought into the order, net of what reversed
        // delivery costs or write-downs took back off its materials since.
        qint64 leaving =
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM production_entries "
                                     "WHERE order_id = ? AND document_id = ? AND kind IN ('material', 'cost')"),
                      {id, documentId})
                .toLongLong();
        for (const IssueCorrection &c : StockService(db, QString()).issueCorrections(documentId))
            leaving += c.value;
        if (leaving > 0 && o->wip().cents - leaving < 0)
            return QStringLiteral("Сторното би оставило отрицателно незавършено производство по поръчка %1: "
                                  "готовата продукция вече е поела тези разходи.")
                .arg(o->orderNo);
    }
    return QString();
}

void reopenProductionOrders(const Database &db, const QString &user, qint64 reversedDocumentId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT o.id, o.order_no, SUM(e.qty_milli), o.status = 'done' FROM "
                                         "production_entries e JOIN production_orders o ON o.id = e.order_id "
                                         "WHERE e.document_id = ? AND e.kind = 'output' GROUP BY o.id, o.order_no"),
                          {reversedDocumentId});
    QList<std::tuple<qint64, QString, qint64, bool>> orders;
    while (q.next())
        orders.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toBool()});
    q.finish();
    for (const auto &[id, number, qty, done] : orders) {
        db.exec(QStringLiteral("UPDATE production_orders SET status = 'open', "
                               "produced_qty_milli = MAX(produced_qty_milli - ?, 0) WHERE id = ?"),
                {qty, id});
        if (done)
            writeAudit(db, user,
                       QStringLiteral("Поръчка %1 е отворена отново: продукцията ѝ е сторнирана").arg(number),
                       productionOrderEntity, id);
    }
}

} // namespace tolmo
