#include "services/stock/Warehousing.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockService.h"
#include "services/stock/WarehouseParts.h"
#include "services/vat/VatRegistration.h"
#include "services/vat/VatService.h"

#include <QSqlQuery>

#include <algorithm>
#include <tuple>

namespace tolmo {

namespace {

// Rows of documents that are not posted never count in the warehouse.
const QString warehouseCountedMoves = QStringLiteral("(m.document_id IS NULL OR d.status = 'posted')");
const QString warehouseCountedAdjustments = QStringLiteral("(a.document_id IS NULL OR da.status = 'posted')");

// A warehouse move without a document is refused in a closed month as a
// posting would be.
QString closedMonthText(const QDate &date)
{
    return QStringLiteral("Период %1 е приключен. Отключете го от Файл › Периоди.")
        .arg(date.toString(QStringLiteral("MM.yyyy")));
}

// The input VAT deducted for goods of that cost at the item's rate, which a
// shortage charges back.
qint64 shortageVatOf(qint64 cost, const Decimal &rate)
{
    return mulDivRound(cost, rate.value, 100 * Decimal::scale);
}

} // namespace

// Saves the one-line internal document of a stock operation, posted when
// asked, with the rights of stock posting.
IdResult warehouseparts::saveStockDocument(const Database &db, const QString &user, const QString &type,
                                           const QDate &date, const QString &partnerLabel, const QString &basis,
                                           const QList<EntryLine> &lines, bool post)
{
    DocumentService documents(db, user, PostingAccounts::standard());
    documents.rightsModule = QStringLiteral("inv");
    documents.rightsOperation = QStringLiteral("post");
    DocumentInput input;
    input.typeCode = type;
    input.date = date;
    input.partnerLabel = partnerLabel;
    input.basis = basis;
    return documents.saveLines(input, lines, post);
}

Warehousing::Warehousing(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString Warehousing::valuationTitle(const QString &valuation)
{
    if (valuation == QLatin1String("fifo"))
        return QStringLiteral("Първа входяща – първа изходяща (FIFO)");
    if (valuation == QLatin1String("specific"))
        return QStringLiteral("Конкретно определена стойност (по партида)");
    return QStringLiteral("Средно претеглена цена");
}

QString Warehousing::trackingTitle(const QString &tracking)
{
    if (tracking == QLatin1String("lot"))
        return QStringLiteral("По партиди");
    if (tracking == QLatin1String("serial"))
        return QStringLiteral("По серийни номера");
    return QStringLiteral("Без партиди");
}

QString Warehousing::moveTitle(const QString &kind, qint64 qty)
{
    if (kind == QLatin1String("transfer_out") || kind == QLatin1String("transfer_in"))
        return QStringLiteral("Преместване");
    if (kind == QLatin1String("scrap"))
        return QStringLiteral("Брак");
    if (kind == QLatin1String("return"))
        return qty > 0 ? QStringLiteral("Върнато от клиент") : QStringLiteral("Върнато на доставчик");
    if (kind == QLatin1String("landed"))
        return QStringLiteral("Разходи по доставката");
    if (kind == QLatin1String("impairment"))
        return QStringLiteral("Обезценка");
    if (kind == QLatin1String("surplus"))
        return QStringLiteral("Излишък");
    if (kind == QLatin1String("shortage"))
        return QStringLiteral("Липса");
    return qty > 0 ? QStringLiteral("Приемане") : QStringLiteral("Изписване");
}

bool Warehousing::warehouseUsable(qint64 id) const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {id}).toLongLong() > 0;
}

bool Warehousing::accountUsable(const QString &code) const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1"),
                     {code})
               .toLongLong() > 0;
}

QList<Warehouse> Warehousing::warehouses(bool activeOnly) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, code, name, COALESCE(object_id, 0), active FROM warehouses "
                                         "WHERE ? = 0 OR active = 1 ORDER BY id"),
                          {activeOnly ? 1 : 0});
    QList<Warehouse> list;
    while (q.next())
        list.append(Warehouse{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toLongLong(), q.value(4).toLongLong() != 0});
    return list;
}

IdResult Warehousing::saveWarehouse(const Warehouse &w) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = w.code.simplified();
        const QString name = w.name.simplified();
        if (code.isEmpty() || code.contains(QLatin1Char(' ')) || name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код без интервали и наименование на склада."));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE code = ? AND id <> ?"),
                      {code, std::max<qint64>(w.id, 0)})
                .toLongLong() > 0)
            return IdResult::failure(QStringLiteral("Вече има склад с код %1.").arg(code));
        if (w.id > 0 && !w.active) {
            const qint64 held = db.scalar(QStringLiteral("SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m "
                                                         "LEFT JOIN documents d ON d.id = m.document_id "
                                                         "WHERE m.warehouse_id = ? AND ") +
                                              warehouseCountedMoves,
                                          {w.id})
                                    .toLongLong();
            if (held != 0)
                return IdResult::failure(
                    QStringLiteral("В склада има наличности: преместете ги, преди да го спрете."));
            if (w.id == 1)
                return IdResult::failure(QStringLiteral("Основният склад не се спира."));
        }
        const QVariant object = w.objectId >= 1 ? QVariant(w.objectId) : QVariant();
        Transaction tx(db);
        qint64 id = w.id;
        if (id <= 0) {
            db.exec(QStringLiteral("INSERT INTO warehouses (code, name, object_id, active) VALUES (?, ?, ?, 1)"),
                    {code, name, object});
            id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE warehouses SET code = ?, name = ?, object_id = ?, active = ? WHERE id = ?"),
                    {code, name, object, w.active ? 1 : 0, id});
        }
        writeAudit(db, user, QStringLiteral("Склад %1 %2").arg(code, name), QStringLiteral("warehouse"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::setItemDetails(qint64 itemId, const ItemDetails &d) const
{
    try {
        // Whether the item holds stock, which fixes how it is valued, is
        // read in the change's own transaction: goods another program takes
        // in meanwhile are not valued by a method chosen for none.
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(itemId);
        if (!it || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        const QStringList valuations = {QStringLiteral("average"), QStringLiteral("fifo"), QStringLiteral("specific")};
        const QStringList trackings = {QString(), QStringLiteral("lot"), QStringLiteral("serial")};
        if (!valuations.contains(d.valuation) || !(d.tracking.isEmpty() || trackings.contains(d.tracking)))
            return IdResult::failure(QStringLiteral("Изберете метод на оценка и дали стоката се води по партиди."));
        if (d.valuation == QLatin1String("specific") && d.tracking.isEmpty())
            return IdResult::failure(QStringLiteral("Конкретно определена стойност има само стока, която се води по "
                                                    "партиди или серийни номера."));
        if (d.minQty < 0 || d.maxQty < 0 || (d.maxQty != 0 && d.maxQty < d.minQty))
            return IdResult::failure(QStringLiteral("Минималната наличност не може да е над максималната."));
        const QString barcode = d.barcode.simplified();
        if (!barcode.isEmpty() &&
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE barcode = ? AND id <> ?"), {barcode, itemId})
                    .toLongLong() > 0)
            return IdResult::failure(QStringLiteral("Друга стока вече има баркод %1.").arg(barcode));
        if ((d.valuation != it->valuation || d.tracking != it->tracking) && valuationFixed(itemId))
            return IdResult::failure(QStringLiteral("Стоката има наличност: методът на оценка и воденето по партиди се "
                                                    "сменят при нулева наличност."));
        db.exec(QStringLiteral("UPDATE stock_items SET group_name = ?, barcode = ?, min_qty_milli = ?, max_qty_milli = ?, "
                               "valuation = ?, tracking = ? WHERE id = ?"),
                {StockService::storedText(d.group), StockService::storedText(barcode), d.minQty, d.maxQty, d.valuation,
                 d.tracking.isEmpty() ? QStringLiteral("") : d.tracking, itemId});
        writeAudit(db, user,
                   QStringLiteral("Складови данни за %1: %2, %3")
                       .arg(it->name, valuationTitle(d.valuation).toLower(), trackingTitle(d.tracking).toLower()),
                   QStringLiteral("stock_item"), itemId);
        tx.commit();
        return IdResult::success(itemId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool Warehousing::valuationFixed(qint64 itemId) const
{
    return StockService(db, user).onHand(itemId, QDate(2999, 1, 1), 0, 0, 0) != 0;
}

IdResult Warehousing::setValuation(qint64 itemId, const QString &valuation) const
{
    // The item's other details are kept as they stand in the change's own
    // transaction.
    try {
        Transaction tx(db);
        const std::optional<StockItem> it = StockService(db, user).item(itemId);
        if (!it || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        if (valuation == it->valuation)
            return IdResult::success(itemId);
        ItemDetails d;
        d.group = it->group;
        d.barcode = it->barcode;
        d.minQty = it->minQty;
        d.maxQty = it->maxQty;
        d.valuation = valuation;
        d.tracking = it->tracking;
        const IdResult set = setItemDetails(itemId, d);
        if (set.ok())
            tx.commit();
        return set;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 Warehousing::itemByCode(const QString &code) const
{
    const QString text = code.simplified();
    if (text.isEmpty())
        return 0;
    const qint64 byBarcode =
        db.scalar(QStringLiteral("SELECT id FROM stock_items WHERE barcode <> '' AND barcode = ? ORDER BY id LIMIT 1"),
                  {text})
            .toLongLong();
    if (byBarcode > 0)
        return byBarcode;
    return db.scalar(QStringLiteral("SELECT id FROM stock_items WHERE code = ? LIMIT 1"), {text}).toLongLong();
}

qint64 Warehousing::lotFor(qint64 itemId, const QString &lotNo, const QDate &expiry) const
{
    const qint64 existing =
        db.scalar(QStringLiteral("SELECT id FROM stock_lots WHERE item_id = ? AND lot_no = ?"), {itemId, lotNo})
            .toLongLong();
    if (existing > 0) {
        if (expiry.isValid())
            db.exec(QStringLiteral("UPDATE stock_lots SET expiry_date = ? WHERE id = ? AND "
                                   "(expiry_date IS NULL OR expiry_date = '')"),
                    {isoDate(expiry), existing});
        return existing;
    }
    db.exec(QStringLiteral("INSERT INTO stock_lots (item_id, lot_no, expiry_date) VALUES (?, ?, ?)"),
            {itemId, lotNo, expiry.isValid() ? QVariant(isoDate(expiry)) : QVariant()});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

QList<StockLot> Warehousing::lots(qint64 itemId, const QDate &date, qint64 warehouseId, bool onlyWithStock) const
{
    const QString day = isoDate(date);
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT l.id, l.lot_no, COALESCE(l.expiry_date, ''), "
                       "(SELECT COALESCE(SUM(m.qty_milli), 0) FROM stock_moves m LEFT JOIN documents d "
                       "ON d.id = m.document_id WHERE m.lot_id = l.id AND m.move_date <= ? AND (? = 0 OR "
                       "m.warehouse_id = ?) AND %1), "
                       "(SELECT COALESCE(SUM(m.value_cents), 0) FROM stock_moves m LEFT JOIN documents d "
                       "ON d.id = m.document_id WHERE m.lot_id = l.id AND m.move_date <= ? AND %1) + "
                       "(SELECT COALESCE(SUM(a.value_cents), 0) FROM stock_adjustments a LEFT JOIN documents da "
                       "ON da.id = a.document_id WHERE a.lot_id = l.id AND a.adj_date <= ? AND %2) "
                       "FROM stock_lots l WHERE l.item_id = ? "
                       "ORDER BY (l.expiry_date IS NULL OR l.expiry_date = ''), l.expiry_date, l.id")
            .arg(warehouseCountedMoves, warehouseCountedAdjustments),
        {day, warehouseId, warehouseId, day, day, itemId});
    QList<StockLot> list;
    while (q.next()) {
        StockLot lot;
        lot.id = q.value(0).toLongLong();
        lot.itemId = itemId;
        lot.lotNo = q.value(1).toString();
        lot.expiry = fromIsoDate(q.value(2).toString());
        lot.qty = q.value(3).toLongLong();
        lot.value = Money{q.value(4).toLongLong()};
        if (onlyWithStock && lot.qty == 0)
            continue;
        list.append(lot);
    }
    return list;
}

IdResult Warehousing::receive(qint64 documentId, qint64 itemId, qint64 qty, const Money &value, qint64 warehouseId,
                              const QString &lotText, const QDate &expiry) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(itemId);
        if (!it || !it->active || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        const std::optional<Document> doc = DocumentRepository(db).load(documentId);
        if (!doc || !doc->posted || (doc->kind != DocKind::buy && doc->kind != DocKind::vop) || doc->stornoOf > 0 ||
            doc->reversed)
            return IdResult::failure(
                QStringLiteral("Заприхождаването е към осчетоводен, несторниран документ за покупка."));
        if (PeriodService(db, user).isClosed(doc->date))
            return IdResult::failure(QStringLiteral("Периодът на документа е приключен."));
        if (!warehouseUsable(warehouseId))
            return IdResult::failure(QStringLiteral("Изберете склад."));
        if (qty < 1 || value.cents < 1)
            return IdResult::failure(QStringLiteral("Количеството и стойността трябва да са положителни."));
        const QString lotNo = lotText.simplified();
        const bool serial = it->tracking == QLatin1String("serial");
        if (!it->tracking.isEmpty()) {
            if (lotNo.isEmpty())
                return IdResult::failure(serial ? QStringLiteral("Въведете серийния номер.")
                                                : QStringLiteral("Въведете номера на партидата."));
            if (serial && qty != 1000)
                return IdResult::failure(QStringLiteral("Стока със сериен номер се заприхождава по една бройка."));
            if (serial && db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_lots WHERE item_id = ? AND lot_no = ?"),
                                    {itemId, lotNo})
                                  .toLongLong() > 0)
                return IdResult::failure(QStringLiteral("Сериен номер %1 вече е заприходен.").arg(lotNo));
        }
        const qint64 left = stock.unassigned(documentId);
        if (left < value.cents)
            return IdResult::failure(QStringLiteral("Остават за разпределяне %1 EUR от стойността на %2.")
                                         .arg(Money{left}.toString(), doc->reference()));
        const qint64 countedSince = StockService(db, user).lastMoveId();
        const qint64 lot = it->tracking.isEmpty() ? 0 : lotFor(itemId, lotNo, expiry);
        db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                               "warehouse_id, lot_id, kind, note) VALUES (?, ?, ?, ?, ?, ?, ?, 'receipt', '')"),
                {itemId, documentId, isoDate(doc->date), qty, value.cents, warehouseId,
                 lot > 0 ? QVariant(lot) : QVariant()});
        const qint64 moveId = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Заприходени %1 %2 по %3 за %4 EUR")
                       .arg(StockService::formatQty(qty), it->name, doc->reference(), value.toString()),
                   QStringLiteral("stock_move"), documentId);
        if (const QString refused = StockService(db, user).movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return IdResult::success(moveId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::issue(const StockIssue &in) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(in.itemId);
        if (!it || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        // Goods sent back leave from their own delivery, with the
        // supplier's note that also lowers what is owed to the supplier.
        if (in.kind == QLatin1String("return"))
            return IdResult::failure(QStringLiteral("Стоката, върната на доставчика, се въвежда с кредитното известие "
                                                    "на доставчика към фактурата за покупката: излиза от своята "
                                                    "доставка и намалява задължението към доставчика."));
        const QStringList kinds = {QStringLiteral("issue"), QStringLiteral("scrap"), QStringLiteral("shortage")};
        if (!in.date.isValid() || !kinds.contains(in.kind))
            return IdResult::failure(QStringLiteral("Въведете датата и вида на изписването."));
        if (!warehouseUsable(in.warehouseId))
            return IdResult::failure(QStringLiteral("Изберете склад."));
        if (!accountUsable(in.account) || in.account == it->account)
            return IdResult::failure(QStringLiteral("Изберете сметката, която поема отчетната стойност."));
        QString error;
        const QList<IssuePart> plan = stock.planIssue(in.itemId, in.qty, in.date, in.warehouseId, in.lotId, &error, 0);
        // Dated before later moves of the item, the issue stands as a sale
        // of that day does: the plan keeps first in, first out by date and
        // the later issues their goods and their cost.
        if (plan.isEmpty())
            return IdResult::failure(error);
        if (in.kind == QLatin1String("issue")) {
            const qint64 free =
                stock.onHand(in.itemId, in.date, in.warehouseId, 0, 0) - reserved(in.itemId, in.warehouseId);
            if (free < in.qty)
                return IdResult::failure(QStringLiteral("Свободни са %1 %2 от %3: останалото е резервирано. Освободете "
                                                        "резервацията или изпишете по-малко.")
                                             .arg(StockService::formatQty(std::max<qint64>(free, 0)), it->unit,
                                                  it->name));
        }
        // A move without value makes no document, yet it changes the stock
        // of a month that may be closed: it is refused there like a posting.
        if (PeriodService(db, user).isClosed(in.date))
            return IdResult::failure(closedMonthText(in.date));
        qint64 total = 0;
        for (const IssuePart &part : plan)
            total += part.value.cents;
        const QString note = StockService::storedText(in.note);
        // Goods found short or scrapped keep no input VAT: a company outside
        // VAT deducted nothing and charges nothing back, a registered one owes
        // the tax on their cost unless the loss lies within the norms, which
        // only the user knows.
        const bool loss = in.kind == QLatin1String("shortage") || in.kind == QLatin1String("scrap");
        if (in.withinNorms < 0 || in.withinNorms > in.qty || (in.withinNorms > 0 && !loss))
            return IdResult::failure(QStringLiteral("Количеството в рамките на нормите е част от липсата или брака: "
                                                    "от 0 до %1 %2.")
                                         .arg(StockService::formatQty(in.qty), it->unit));
        const bool registered = loss && total > 0 && VatRegistration(db).covers(in.date);
        if (registered && ShortageVat(in.lossVat) == ShortageVat::Unasked)
            return IdResult::failure(
                (in.kind == QLatin1String("shortage")
                     ? QStringLiteral("Липсват %1 %2 %3 за %4 EUR. В рамките на нормите за естествени фири ли е "
                                      "липсата? Ако не е, с нея се начислява ДДС %5 EUR за ползвания данъчен кредит "
                                      "(чл. 79, ал. 3 ЗДДС); ако е, ДДС не се начислява (чл. 80, ал. 2 ЗДДС). "
                                      "Изберете едното.")
                     : QStringLiteral("Бракуват се %1 %2 %3 за %4 EUR. В рамките на нормите за технологичен брак ли "
                                      "е бракът? Ако не е, с него се начислява ДДС %5 EUR за ползвания данъчен кредит "
                                      "(чл. 79, ал. 3 ЗДДС); ако е, ДДС не се начислява (чл. 80, ал. 2 ЗДДС). "
                                      "Изберете едното."))
                    .arg(StockService::formatQty(in.qty), it->unit, it->name, Money{total}.toString(),
                         Money{shortageVatOf(total, it->vatRate)}.toString()));

        const qint64 countedSince = StockService(db, user).lastMoveId();
        qint64 documentId = 0;
        if (total != 0) {
            EntryLine line;
            line.debit = in.account;
            line.credit = it->account;
            line.amount = Money{total};
            line.note = QStringLiteral("Отчетна стойност: %1 %2 %3")
                            .arg(StockService::formatQty(in.qty), it->unit, it->name);
            line.quantity = Decimal{in.qty * 1000};
            line.unit = it->unit;
            line.itemId = in.itemId;
            QList<EntryLine> lines{line};
            // Of a loss charged, the part within the norms keeps its credit
            // (чл. 80, ал. 2, т. 3 ЗДДС): the tax is on the cost of the rest.
            const qint64 beyond = in.qty - in.withinNorms;
            const qint64 chargedBase = registered && ShortageVat(in.lossVat) == ShortageVat::Charged
                                           ? costBeyondNorms(total, in.qty, in.withinNorms)
                                           : 0;
            const qint64 chargedVat = shortageVatOf(chargedBase, it->vatRate);
            if (chargedVat > 0) {
                EntryLine tax;
                tax.debit = in.account;
                tax.credit = QStringLiteral("4532");
                tax.amount = Money{chargedVat};
                tax.note = QStringLiteral("ДДС по чл. 79, ал. 3 ЗДДС за %1: %2 %3 %4")
                               .arg(in.kind == QLatin1String("shortage") ? QStringLiteral("липсата")
                                                                         : QStringLiteral("брака"))
                               .arg(StockService::formatQty(beyond), it->unit, it->name);
                if (in.withinNorms > 0)
                    tax.note += QStringLiteral(" (без %1 %2 в рамките на нормите)")
                                    .arg(StockService::formatQty(in.withinNorms), it->unit);
                lines.append(tax);
            }
            const QString basis =
                note.isEmpty() ? QStringLiteral("%1 на %2").arg(moveTitle(in.kind, -1), it->name) : note;
            const IdResult saved = warehouseparts::saveStockDocument(db, user, QStringLiteral("СР"), in.date,
                                                                     QStringLiteral("Склад"), basis, lines,
                                                                     chargedVat == 0);
            if (!saved.ok())
                return saved;
            documentId = saved.id;
            if (chargedVat > 0) {
                // The document is the protocol of the charge: the cost of
                // what is missing is the base, reported in the sales ledger
                // of the count's month.
                VatEntry entry;
                entry.dealCode = VatService::defaultDeal(QStringLiteral("sell"), it->vatRate.value, true,
                                                         QStringLiteral("BG"));
                entry.base = Money{chargedBase};
                entry.vat = Money{chargedVat};
                entry.rate = it->vatRate;
                entry.period = VatService::periodKey(in.date.year(), in.date.month());
                entry.userChosen = true;
                entry.docCode = QStringLiteral("09");
                entry.inReturn = true;
                VatService(db).setEntries(documentId, {entry});
                DocumentService documents(db, user, PostingAccounts::standard());
                documents.rightsModule = QStringLiteral("inv");
                documents.rightsOperation = QStringLiteral("post");
                const IdResult posted = documents.post(documentId);
                if (!posted.ok())
                    return posted;
            }
        }
        stock.writeIssueMoves(documentId, in.date, in.warehouseId, {{in.itemId, plan}}, in.kind, note);
        // What of the loss lies within the norms, for the profit tax: all
        // of it when the user said so for its VAT.
        if (loss && documentId > 0)
            db.exec(QStringLiteral("INSERT INTO stock_loss_norms (document_id, within_milli) VALUES (?, ?)"),
                    {documentId, ShortageVat(in.lossVat) == ShortageVat::WithinNorms ? in.qty : in.withinNorms});
        if (const QString refused = stock.movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return IdResult::success(documentId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 Warehousing::costBeyondNorms(qint64 cost, qint64 qty, qint64 withinNorms)
{
    const qint64 beyond = qty - std::clamp<qint64>(withinNorms, 0, qty);
    if (beyond <= 0 || qty <= 0)
        return 0;
    return beyond == qty ? cost : mulDivRound(cost, beyond, qty);
}

IdResult Warehousing::takeIn(const StockReceipt &in) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(in.itemId);
        if (!it || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        if (!in.date.isValid() || (in.kind != QLatin1String("surplus") && in.kind != QLatin1String("return")))
            return IdResult::failure(QStringLiteral("Въведете датата и вида на приемането."));
        if (!warehouseUsable(in.warehouseId))
            return IdResult::failure(QStringLiteral("Изберете склад."));
        if (in.qty < 1 || in.value.cents < 0)
            return IdResult::failure(QStringLiteral("Количеството трябва да е положително, а стойността неотрицателна."));
        if (in.value.cents != 0 && (!accountUsable(in.account) || in.account == it->account))
            return IdResult::failure(QStringLiteral("Изберете сметката, от която идва стойността."));
        const QString lotNo = in.lotNo.simplified();
        if (!it->tracking.isEmpty()) {
            if (lotNo.isEmpty())
                return IdResult::failure(QStringLiteral("Въведете партидата или серийния номер."));
            if (it->tracking == QLatin1String("serial") && in.qty != 1000)
                return IdResult::failure(QStringLiteral("Стока със сериен номер се приема по една бройка."));
        }
        if (PeriodService(db, user).isClosed(in.date))
            return IdResult::failure(closedMonthText(in.date));
        const QString note = StockService::storedText(in.note);

        const qint64 countedSince = StockService(db, user).lastMoveId();
        qint64 documentId = 0;
        if (in.value.cents > 0) {
            EntryLine line;
            line.debit = it->account;
            line.credit = in.account;
            line.amount = in.value;
            line.note = QStringLiteral("%1 %2 %3").arg(StockService::formatQty(in.qty), it->unit, it->name);
            line.quantity = Decimal{in.qty * 1000};
            line.unit = it->unit;
            line.itemId = in.itemId;
            const IdResult saved = warehouseparts::saveStockDocument(
                db, user, QStringLiteral("СР"), in.date, QStringLiteral("Склад"),
                note.isEmpty() ? QStringLiteral("%1: %2").arg(moveTitle(in.kind, 1), it->name) : note, {line}, true);
            if (!saved.ok())
                return saved;
            documentId = saved.id;
        }
        const qint64 lot = it->tracking.isEmpty() ? 0 : lotFor(in.itemId, lotNo, in.expiry);
        db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                               "warehouse_id, lot_id, kind, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {in.itemId, documentId > 0 ? QVariant(documentId) : QVariant(), isoDate(in.date), in.qty,
                 in.value.cents, in.warehouseId, lot > 0 ? QVariant(lot) : QVariant(), in.kind, note});
        if (const QString refused = StockService(db, user).movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return IdResult::success(documentId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::transfer(const QDate &date, qint64 itemId, qint64 qty, qint64 fromWarehouseId,
                               qint64 toWarehouseId, qint64 lotId, const QString &noteText) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(itemId);
        if (!it || !it->isGoods())
            return IdResult::failure(notGoodsRefusal());
        if (fromWarehouseId == toWarehouseId || !date.isValid() || !warehouseUsable(fromWarehouseId) ||
            !warehouseUsable(toWarehouseId))
            return IdResult::failure(QStringLiteral("Изберете датата и два различни склада."));
        if (PeriodService(db, user).isClosed(date))
            return IdResult::failure(closedMonthText(date));
        QString error;
        const QList<IssuePart> plan = stock.planIssue(itemId, qty, date, fromWarehouseId, lotId, &error, 0);
        if (plan.isEmpty())
            return IdResult::failure(error);
        const QString note = StockService::storedText(noteText);
        const qint64 countedSince = StockService(db, user).lastMoveId();
        for (const IssuePart &part : plan) {
            const QVariant lot = part.lotId > 0 ? QVariant(part.lotId) : QVariant();
            db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, warehouse_id, "
                                   "lot_id, kind, note) VALUES (?, ?, ?, ?, ?, ?, 'transfer_out', ?)"),
                    {itemId, isoDate(date), -part.qty, -part.value.cents, fromWarehouseId, lot, note});
            db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, warehouse_id, "
                                   "lot_id, kind, note) VALUES (?, ?, ?, ?, ?, ?, 'transfer_in', ?)"),
                    {itemId, isoDate(date), part.qty, part.value.cents, toWarehouseId, lot, note});
        }
        writeAudit(db, user,
                   QStringLiteral("Преместени %1 %2 %3 между складове")
                       .arg(StockService::formatQty(qty), it->unit, it->name),
                   QStringLiteral("stock_move"), itemId);
        // A back-dated transfer must not take from the source what a later
        // issue already took.
        if (const QString refused = stock.movesRefusal(countedSince); !refused.isEmpty())
            return IdResult::failure(refused);
        tx.commit();
        return IdResult::success(itemId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::count(const QDate &date, qint64 itemId, qint64 warehouseId, qint64 lotId, qint64 countedQty,
                            const QString &shortageAccount, const QString &surplusAccount, ShortageVat shortageVat,
                            qint64 withinNorms) const
{
    // The book quantity the count is set against is read in the count's
    // own transaction: the shortage or surplus it books is its difference.
    try {
        Transaction tx(db);
        const IdResult booked = countAgainstBook(date, itemId, warehouseId, lotId, countedQty, shortageAccount,
                                                 surplusAccount, shortageVat, withinNorms);
        if (booked.ok())
            tx.commit();
        return booked;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::countAgainstBook(const QDate &date, qint64 itemId, qint64 warehouseId, qint64 lotId,
                                       qint64 countedQty, const QString &shortageAccount,
                                       const QString &surplusAccount, ShortageVat shortageVat,
                                       qint64 withinNorms) const
{
    const StockService stock(db, user);
    const std::optional<StockItem> it = stock.item(itemId);
    if (!it || !it->isGoods())
        return IdResult::failure(notGoodsRefusal());
    if (countedQty < 0)
        return IdResult::failure(QStringLiteral("Преброеното количество не може да е отрицателно."));
    const qint64 book = stock.onHand(itemId, date, warehouseId, lotId, 0);
    if (countedQty == book) {
        // Nothing to book, yet what lay in the warehouse on the day is known
        // now: the count leaves its mark, and a move dated on or before it
        // is refused as before any other count.
        try {
            const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
            if (!refusal.isEmpty())
                return IdResult::failure(refusal);
            if (PeriodService(db, user).isClosed(date))
                return IdResult::failure(closedMonthText(date));
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO stock_counts (item_id, warehouse_id, lot_id, count_date, counted_milli, "
                                   "created_by) VALUES (?, ?, ?, ?, ?, ?)"),
                    {itemId, warehouseId, lotId > 0 ? QVariant(lotId) : QVariant(), isoDate(date), countedQty, user});
            writeAudit(db, user,
                       QStringLiteral("Инвентаризация на %1 към %2: преброеното съвпада с книжната наличност, %3 %4")
                           .arg(it->name, date.toString(QStringLiteral("dd.MM.yyyy")),
                                StockService::formatQty(countedQty), it->unit),
                       QStringLiteral("stock_count"), itemId);
            tx.commit();
            return IdResult::success(0);
        } catch (const DbError &e) {
            return IdResult::failure(e.message);
        }
    }
    if (countedQty < book) {
        StockIssue out;
        out.date = date;
        out.itemId = itemId;
        out.qty = book - countedQty;
        out.warehouseId = warehouseId;
        out.lotId = lotId;
        out.account = shortageAccount;
        out.note = QStringLiteral("Липса при инвентаризация: %1").arg(it->name);
        out.kind = QStringLiteral("shortage");
        out.lossVat = int(shortageVat);
        out.withinNorms = shortageVat == ShortageVat::WithinNorms ? 0 : withinNorms;
        if (shortageVat == ShortageVat::WithinNorms && VatRegistration(db).covers(date))
            out.note = QStringLiteral("Липса при инвентаризация в рамките на нормите за естествени фири: %1")
                           .arg(it->name);
        return issue(out);
    }
    const qint64 difference = countedQty - book;
    const qint64 onHandAll = stock.onHand(itemId, date, 0, 0, 0);
    const qint64 value = onHandAll >= 1
                             ? mulDivRound(stock.bookValue(itemId, date, 0, 0), difference, onHandAll)
                             : mulDivRound(roundedDivide(it->purchasePrice.value, 10000), difference, 1000);
    StockReceipt in;
    in.date = date;
    in.itemId = itemId;
    in.qty = difference;
    in.value = Money{value};
    in.warehouseId = warehouseId;
    in.lotNo = lotId > 0 ? db.scalar(QStringLiteral("SELECT lot_no FROM stock_lots WHERE id = ?"), {lotId}).toString()
                         : QString();
    in.account = surplusAccount;
    in.note = QStringLiteral("Излишък при инвентаризация: %1").arg(it->name);
    in.kind = QStringLiteral("surplus");
    return takeIn(in);
}

qint64 Warehousing::reserved(qint64 itemId, qint64 warehouseId) const
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(qty_milli), 0) FROM stock_reservations WHERE released = 0 "
                               "AND item_id = ? AND (? = 0 OR warehouse_id = ?)"),
                {itemId, warehouseId, warehouseId})
        .toLongLong();
}

QList<StockReservation> Warehousing::reservations() const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT r.id, r.item_id, i.name, i.unit, r.warehouse_id, w.name, r.qty_milli, "
                                         "r.for_text, COALESCE(r.until_date, '') FROM stock_reservations r "
                                         "JOIN stock_items i ON i.id = r.item_id JOIN warehouses w ON w.id = r.warehouse_id "
                                         "WHERE r.released = 0 ORDER BY r.id"));
    QList<StockReservation> list;
    while (q.next())
        list.append(StockReservation{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                                     q.value(3).toString(), q.value(4).toLongLong(), q.value(5).toString(),
                                     q.value(6).toLongLong(), q.value(7).toString(),
                                     fromIsoDate(q.value(8).toString())});
    return list;
}

IdResult Warehousing::reserve(qint64 itemId, qint64 warehouseId, qint64 qty, const QString &forText,
                              const QDate &until) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const StockService stock(db, user);
        const std::optional<StockItem> it = stock.item(itemId);
        if (!it || !it->isGoods() || !warehouseUsable(warehouseId))
            return IdResult::failure(QStringLiteral("Изберете стока и склад."));
        if (qty <= 0)
            return IdResult::failure(QStringLiteral("Количеството трябва да е положително."));
        const qint64 free = stock.onHand(itemId, QDate(2999, 1, 1), warehouseId, 0, 0) - reserved(itemId, warehouseId);
        if (free < qty)
            return IdResult::failure(QStringLiteral("Свободни са %1 %2.")
                                         .arg(StockService::formatQty(std::max<qint64>(free, 0)), it->unit));
        db.exec(QStringLiteral("INSERT INTO stock_reservations (item_id, warehouse_id, qty_milli, for_text, until_date, "
                               "created_by) VALUES (?, ?, ?, ?, ?, ?)"),
                {itemId, warehouseId, qty, StockService::storedText(forText),
                 until.isValid() ? QVariant(isoDate(until)) : QVariant(), user});
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Резервирани %1 %2 %3").arg(StockService::formatQty(qty), it->unit, it->name),
                   QStringLiteral("stock_reservation"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::release(qint64 id) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT released FROM stock_reservations WHERE id = ?"), {id});
        if (!row.next())
            return IdResult::failure(QStringLiteral("Няма такава резервация."));
        const bool freed = row.value(0).toLongLong() != 0;
        row.finish();
        if (freed)
            return IdResult::failure(QStringLiteral("Резервацията вече е освободена."));
        db.exec(QStringLiteral("UPDATE stock_reservations SET released = 1 WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Освободена резервация"), QStringLiteral("stock_reservation"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
