#include "services/stock/StockService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {


namespace {

// The twenty columns of an item, in the order of readItem.
const QString itemColumns = QStringLiteral(
    "id, code, name, unit, account_code, active, kind, COALESCE(sale_price_micros, 0), "
    "COALESCE(purchase_price_micros, 0), vat_rate_micros, COALESCE(vat_deal, ''), COALESCE(income_account, ''), "
    "COALESCE(expense_account, ''), description, group_name, barcode, min_qty_milli, max_qty_milli, valuation, "
    "tracking");

StockItem readItem(const QSqlQuery &q)
{
    StockItem it;
    it.id = q.value(0).toLongLong();
    it.code = q.value(1).toString();
    it.name = q.value(2).toString();
    it.unit = q.value(3).toString();
    it.account = q.value(4).toString();
    it.active = q.value(5).toLongLong() != 0;
    it.kind = q.value(6).toString();
    it.salePrice = Decimal{q.value(7).toLongLong()};
    it.purchasePrice = Decimal{q.value(8).toLongLong()};
    it.vatRate = Decimal{q.value(9).toLongLong()};
    it.vatDeal = q.value(10).toString();
    it.incomeAccount = q.value(11).toString();
    it.expenseAccount = q.value(12).toString();
    it.description = q.value(13).toString();
    it.group = q.value(14).toString();
    it.barcode = q.value(15).toString();
    it.minQty = q.value(16).toLongLong();
    it.maxQty = q.value(17).toLongLong();
    it.valuation = q.value(18).toString();
    it.tracking = q.value(19).toString();
    return it;
}

} // namespace

StockService::StockService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString StockService::storedText(const QString &text)
{
    const QString simple = text.simplified();
    return simple.isNull() ? QStringLiteral("") : simple;
}

QString StockService::formatQty(qint64 thousandths)
{
    if (thousandths % 1000 == 0)
        return QString::number(thousandths / 1000);
    // Integer arithmetic keeps every digit of large quantities exact.
    const bool negative = thousandths < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(thousandths) : quint64(thousandths);
    QString fraction = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000) + QLatin1Char(',') +
           fraction;
}

QString StockService::inWarehouse(const QString &name)
{
    const QChar first = name.isEmpty() ? QChar() : name.front().toLower();
    return (first == QChar(0x0432) || first == QChar(0x0444) ? QStringLiteral("във ") : QStringLiteral("в ")) + name;
}

std::optional<qint64> StockService::parseQty(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text.trimmed());
    if (!d || d->value % 1000 != 0)
        return std::nullopt;
    return d->value / 1000;
}

QList<qint64> StockService::splitByWeights(qint64 amount, const QList<qint64> &weights)
{
    QList<qint64> shares(weights.size(), 0);
    qint64 total = 0;
    for (const qint64 w : weights)
        total += std::max<qint64>(w, 0);
    if (total <= 0)
        return shares;
    QList<int> order;
    QList<qint64> remainders(weights.size(), 0);
    qint64 given = 0;
    for (int i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0)
            continue;
        const __int128 product = static_cast<__int128>(amount) * weights[i];
        shares[i] = static_cast<qint64>(product / total);
        remainders[i] = static_cast<qint64>(product % total);
        given += shares[i];
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return remainders[a] > remainders[b]; });
    for (int k = 0; given < amount && k < order.size(); ++k, ++given)
        ++shares[order[k]];
    return shares;
}

QList<StockItem> StockService::items(const QString &kind) const
{
    QList<StockItem> list;
    // A null kind binds as NULL; it counts as empty.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT %1 FROM stock_items WHERE COALESCE(?, '') = '' OR kind = ? ORDER BY name").arg(itemColumns),
        {kind, kind});
    while (q.next())
        list.append(readItem(q));
    return list;
}

std::optional<StockItem> StockService::item(qint64 id) const
{
    // Every issue plans with the item, so its statement stays prepared.
    static const QString sql = QStringLiteral("SELECT %1 FROM stock_items WHERE id = ?").arg(itemColumns);
    QSqlQuery &q = keptStatement(db, sql).run({id});
    std::optional<StockItem> found;
    if (q.next())
        found = readItem(q);
    q.finish();
    return found;
}

bool StockService::saleIssues() const
{
    return settingText(db, QStringLiteral("stock.sale_issue")) != QLatin1String("0");
}

} // namespace tolmo

namespace tolmo {

namespace {

bool stockAccountUsable(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                     {code})
               .toLongLong() > 0;
}

QVariant stockNullWhenZero(const Decimal &d)
{
    return d.value == 0 ? QVariant() : QVariant(d.value);
}

QVariant stockNullWhenEmpty(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

qint64 StockBalance::averagePrice() const
{
    if (qty == 0)
        return 0;
    const qint64 price = roundedDivide(value.cents * 1000, qty < 0 ? -qty : qty);
    return qty < 0 ? -price : price;
}

IdResult StockService::setSaleIssues(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('stock.sale_issue', ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   on ? QStringLiteral("Продажбата на стоки по редове изписва от склада")
                      : QStringLiteral("Продажбата на стоки по редове не изписва от склада"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 StockService::saleWarehouse() const
{
    // Anything but an active warehouse's id is the main one.
    bool ok = false;
    const qint64 id = settingText(db, QStringLiteral("stock.sale_warehouse")).toLongLong(&ok);
    if (!ok || id <= 1)
        return 1;
    return keptScalar(db, QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {id})
                   .toLongLong() > 0
               ? id
               : 1;
}

IdResult StockService::setSaleWarehouse(qint64 warehouseId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {warehouseId})
                .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Изберете склад."));
        if (warehouseId == saleWarehouse())
            return IdResult::success(warehouseId);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('stock.sale_warehouse', ?) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {QString::number(warehouseId)});
        writeAudit(db, user, QStringLiteral("Продажбите изписват по подразбиране от %1").arg(warehouseName(warehouseId)),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success(warehouseId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool StockService::severalWarehouses() const
{
    return keptScalar(db, QStringLiteral("SELECT COUNT(*) FROM warehouses")).toLongLong() > 1;
}

QString StockService::warehouseName(qint64 warehouseId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(name), '') FROM warehouses WHERE id = ?"), {warehouseId})
        .toString();
}

QString StockService::shortageRefusal(const StockItem &item, const QDate &date, qint64 warehouseId, qint64 held,
                                      qint64 taken, const QString &remark, Outflow kind, qint64 documentId) const
{
    const bool sale = kind == Outflow::sale;
    const QString unit = item.unit;
    const QString held_ = QStringLiteral("%1 %2%3").arg(formatQty(std::max<qint64>(held, 0)), unit,
                                                       remark.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(remark));
    const QString asked = QStringLiteral("а се %1 %2.").arg(sale ? QStringLiteral("продават") : QStringLiteral("изписват"),
                                                            formatQty(taken));
    const QString receive = sale ? QStringLiteral("Заприходете стоката или изключете изписването при продажба от "
                                                  "„Склад › Още“.")
                                 : QStringLiteral("Заприходете стоката.");
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    const qint64 warehouse = warehouseId <= 1 ? 1 : warehouseId;
    const QList<std::pair<QString, qint64>> places = heldElsewhere(item.id, date, warehouse, documentId);
    if (places.isEmpty() && !severalWarehouses())
        return QStringLiteral("Наличност на %1 към %2: %3, %4 %5").arg(item.name, day, held_, asked, receive);
    const QString text = QStringLiteral("Наличност на %1 %2 към %3: %4, %5")
                             .arg(item.name, inWarehouse(warehouseName(warehouse)), day, held_, asked);
    if (places.isEmpty())
        return text + QStringLiteral(" Другите складове нямат от нея. ") + receive;
    QStringList elsewhere;
    for (const auto &[name, qty] : places)
        elsewhere << QStringLiteral("%1 %2 %3").arg(formatQty(qty), unit, inWarehouse(name));
    return text + QStringLiteral(" Има още %1: изберете склада %2 или преместете стоката.")
                      .arg(elsewhere.join(QStringLiteral(", ")),
                           sale ? QStringLiteral("във фактурата") : QStringLiteral("на изписването"));
}

QList<std::pair<QString, qint64>> StockService::heldElsewhere(qint64 itemId, const QDate &date, qint64 warehouseId,
                                                              qint64 documentId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT w.name, SUM(m.qty_milli) FROM stock_moves m JOIN warehouses w "
                                         "ON w.id = m.warehouse_id LEFT JOIN documents d ON d.id = m.document_id "
                                         "WHERE m.item_id = ? AND m.warehouse_id <> ? AND m.move_date <= ? AND ") +
                              stockCounted.arg(QStringLiteral("m")) +
                              QStringLiteral(" GROUP BY m.warehouse_id HAVING SUM(m.qty_milli) > 0 ORDER BY w.name"),
                          {itemId, warehouseId, isoDate(date), documentId});
    QList<std::pair<QString, qint64>> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toLongLong()});
    return list;
}

IdResult StockService::saveItem(const StockItem &it) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = it.code.trimmed();
        const QString name = it.name.trimmed();
        const QString unit = it.unit.trimmed();
        if (code.isEmpty() || name.isEmpty() || unit.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код, наименование и мярка."));
        const bool service = !it.isGoods();
        if (!service && it.kind != QLatin1String("goods"))
            return IdResult::failure(QStringLiteral("Изберете стока или услуга."));
        if (!service && (!stockAccountUsable(db, it.account) || !it.account.startsWith(QLatin1Char('3'))))
            return IdResult::failure(QStringLiteral("Сметката на стоката е от раздел 3, напр. 304."));
        // Goods never come onto the account an open order gathers its
        // costs on.
        const bool moved = it.id <= 0 || db.scalar(QStringLiteral("SELECT account_code FROM stock_items WHERE id = ?"),
                                                   {it.id})
                                                 .toString() != it.account.trimmed();
        if (!service && moved) {
            QSqlQuery open = db.exec(QStringLiteral("SELECT order_no FROM production_orders WHERE status = 'open' "
                                                    "AND wip_account = ? ORDER BY id LIMIT 1"),
                                     {it.account.trimmed()});
            if (open.next())
                return IdResult::failure(QStringLiteral("По сметка %1 се събира незавършеното производство на %2: "
                                                        "изберете за стоката друга сметка.")
                                             .arg(it.account.trimmed(), open.value(0).toString()));
        }
        for (const QString &account : {it.incomeAccount, it.expenseAccount})
            if (!account.isEmpty() && !stockAccountUsable(db, account))
                return IdResult::failure(unpostableAccountText(db, account));
        if (it.salePrice.value < 0 || it.purchasePrice.value < 0)
            return IdResult::failure(QStringLiteral("Цената не може да е отрицателна."));
        if (it.vatRate.value < 0 || it.vatRate.value > 100 * Decimal::scale)
            return IdResult::failure(QStringLiteral("Невалидна ставка на ДДС."));
        if (!it.vatDeal.isEmpty() &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM vat_deals WHERE code = ? AND side = 'sale' AND active = 1"),
                      {it.vatDeal})
                    .toLongLong() == 0)
            return IdResult::failure(QStringLiteral("Видът сделка трябва да е за продажби."));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = ? AND id <> ?"),
                      {code, std::max<qint64>(it.id, 0)})
                .toLongLong() > 0)
            return IdResult::failure(QStringLiteral("Вече има стока или услуга с код %1.").arg(code));
        if (service && it.id > 0 &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE item_id = ?"), {it.id}).toLongLong() > 0)
            return IdResult::failure(QStringLiteral("„%1“ има движения в склада и остава стока.").arg(name));

        QString account = it.account;
        if (service) {
            account = it.id > 0
                          ? db.scalar(QStringLiteral("SELECT account_code FROM stock_items WHERE id = ?"), {it.id}).toString()
                          : QString();
            if (account.isEmpty())
                account = db.scalar(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' "
                                                   "ORDER BY code = '304' DESC, code LIMIT 1"))
                              .toString();
        }

        Transaction tx(db);
        const QVariantList values = {code,
                                     name,
                                     unit,
                                     account,
                                     it.active ? 1 : 0,
                                     it.kind,
                                     stockNullWhenZero(it.salePrice),
                                     stockNullWhenZero(it.purchasePrice),
                                     it.vatRate.value,
                                     stockNullWhenEmpty(it.vatDeal),
                                     stockNullWhenEmpty(it.incomeAccount),
                                     stockNullWhenEmpty(it.expenseAccount),
                                     StockService::storedText(it.description)};
        qint64 id = it.id;
        if (id <= 0) {
            db.exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, active, kind, "
                                   "sale_price_micros, purchase_price_micros, vat_rate_micros, vat_deal, income_account, "
                                   "expense_account, description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    values);
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        } else {
            QVariantList withId = values;
            withId.append(id);
            db.exec(QStringLiteral("UPDATE stock_items SET code = ?, name = ?, unit = ?, account_code = ?, active = ?, "
                                   "kind = ?, sale_price_micros = ?, purchase_price_micros = ?, vat_rate_micros = ?, "
                                   "vat_deal = ?, income_account = ?, expense_account = ?, description = ? WHERE id = ?"),
                    withId);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 %2 %3")
                       .arg(it.id <= 0 ? QStringLiteral("Добавена") : QStringLiteral("Променена"),
                            service ? QStringLiteral("услуга") : QStringLiteral("стока"), name),
                   QStringLiteral("stock_item"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<StockBalance> StockService::balances(const QDate &date) const
{
    // Two grouped sums joined to the items read every item's stock in one
    // pass over the moves, whatever the size of the catalogue.
    const QString day = isoDate(date);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT i.id, i.code, i.name, i.unit, i.account_code, i.active, COALESCE(m.qty, 0), "
                       "COALESCE(m.value, 0) + COALESCE(a.value, 0) FROM stock_items i "
                       "LEFT JOIN (SELECT s.item_id, SUM(s.qty_milli) AS qty, SUM(s.value_cents) AS value "
                       "FROM stock_moves s LEFT JOIN documents d ON d.id = s.document_id "
                       "WHERE s.move_date <= ? AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) m "
                       "ON m.item_id = i.id "
                       "LEFT JOIN (SELECT s.item_id, SUM(s.value_cents) AS value FROM stock_adjustments s "
                       "LEFT JOIN documents d ON d.id = s.document_id "
                       "WHERE s.adj_date <= ? AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) a "
                       "ON a.item_id = i.id WHERE i.kind = 'goods' ORDER BY i.name, i.id"),
        {day, day});
    QList<StockBalance> list;
    while (q.next()) {
        StockBalance b;
        b.item.id = q.value(0).toLongLong();
        b.item.code = q.value(1).toString();
        b.item.name = q.value(2).toString();
        b.item.unit = q.value(3).toString();
        b.item.account = q.value(4).toString();
        b.item.active = q.value(5).toLongLong() != 0;
        b.qty = q.value(6).toLongLong();
        b.value = Money{q.value(7).toLongLong()};
        list.append(b);
    }
    return list;
}

qint64 StockService::totalValue(const QDate &date) const
{
    qint64 total = 0;
    for (const StockBalance &b : balances(date))
        total += b.value.cents;
    return total;
}

QList<StockMove> StockService::moves(const QDate &from, const QDate &to) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT m.id, m.move_date, COALESCE(m.document_id, 0), d.type_code, d.number, i.name, "
                       "CASE WHEN m.note <> '' THEN m.note ELSE COALESCE(d.basis, '') END, m.qty_milli, m.value_cents "
                       "FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                       "LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.move_date BETWEEN ? AND ? AND (m.document_id IS NULL OR d.status = 'posted') "
                       "ORDER BY m.move_date, m.id"),
        {isoDate(from), isoDate(to)});
    QList<StockMove> list;
    while (q.next()) {
        StockMove m;
        m.id = q.value(0).toLongLong();
        m.date = fromIsoDate(q.value(1).toString());
        m.documentId = q.value(2).toLongLong();
        if (m.documentId > 0) {
            Document doc;
            doc.typeCode = q.value(3).toString();
            doc.number = q.value(4).toString();
            m.reference = doc.reference();
        }
        m.itemName = q.value(5).toString();
        m.note = q.value(6).toString();
        m.qty = q.value(7).toLongLong();
        m.value = Money{q.value(8).toLongLong()};
        list.append(m);
    }
    return list;
}

qint64 StockService::unassigned(qint64 documentId) const
{
    const qint64 onStock =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM entries WHERE document_id = ? "
                                 "AND debit_code IN (SELECT account_code FROM stock_items)"),
                  {documentId})
            .toLongLong();
    const qint64 received = db.scalar(QStringLiteral("SELECT COALESCE(SUM(value_cents), 0) FROM stock_moves "
                                                     "WHERE document_id = ? AND qty_milli > 0"),
                                      {documentId})
                                .toLongLong();
    const qint64 landed = db.scalar(QStringLiteral("SELECT COALESCE(SUM(value_cents), 0) FROM stock_adjustments "
                                                   "WHERE document_id = ? AND kind = 'landed'"),
                                    {documentId})
                              .toLongLong();
    return onStock - received - landed - passedOn(documentId);
}

} // namespace tolmo
