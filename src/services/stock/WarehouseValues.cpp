// Changes of the value of goods held that the warehouse books: delivery costs spread over their
// delivery, and write-downs to the net realisable value.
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

#include "services/stock/WarehouseParts.h"

#include <tuple>

namespace tolmo {

using warehouseparts::saveStockDocument;

IdResult Warehousing::spreadCosts(qint64 costDocumentId, qint64 deliveryDocumentId, bool byQuantity) const
{
    try {
        Transaction tx(db);
        const QString refusal = access::denied(db, user, QStringLiteral("inv.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const DocumentRepository repository(db);
        const std::optional<Document> cost = repository.load(costDocumentId);
        const std::optional<Document> delivery = repository.load(deliveryDocumentId);
        if (!cost || !delivery || !cost->posted || !delivery->posted)
            return IdResult::failure(
                QStringLiteral("Изберете осчетоводените документи: този с разходите и този на доставката."));
        // A reversed delivery brought nothing that could carry costs, and a
        // reversed cost document has no costs left to give.
        for (const Document *doc : {&*cost, &*delivery})
            if (doc->stornoOf > 0 || doc->reversed)
                return IdResult::failure(
                    QStringLiteral("%1 е сторниран или сторнира друг документ: разходите не се разпределят по него.")
                        .arg(doc->reference()));
        // Costs dated before their delivery would be stock value without
        // goods until the goods come.
        if (cost->date < delivery->date)
            return IdResult::failure(QStringLiteral("%1 е от %2, преди доставката %3 от %4: разходите по доставка "
                                                    "се разпределят с дата от деня на доставката нататък.")
                                         .arg(cost->reference(), cost->date.toString(QStringLiteral("dd.MM.yyyy")),
                                              delivery->reference(),
                                              delivery->date.toString(QStringLiteral("dd.MM.yyyy"))));
        const StockService stock(db, user);
        const qint64 amount = stock.unassigned(costDocumentId);
        if (amount < 1)
            return IdResult::failure(
                QStringLiteral("По %1 няма стойност по сметката на стоките, която да не е разпределена.")
                    .arg(cost->reference()));
        struct Receipt {
            qint64 id;
            qint64 item;
            qint64 lot;
            qint64 weight;
            QString account;
        };
        QList<Receipt> receipts;
        QSqlQuery q = db.exec(QStringLiteral("SELECT m.id, m.item_id, COALESCE(m.lot_id, 0), m.qty_milli, m.value_cents, "
                                             "i.account_code FROM stock_moves m JOIN stock_items i ON i.id = m.item_id "
                                             "WHERE m.document_id = ? AND m.qty_milli > 0 ORDER BY m.id"),
                              {deliveryDocumentId});
        qint64 weights = 0;
        while (q.next()) {
            const qint64 weight = std::max<qint64>(byQuantity ? q.value(3).toLongLong() : q.value(4).toLongLong(), 0);
            receipts.append(Receipt{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), weight,
                                    q.value(5).toString()});
            weights += weight;
        }
        q.finish();
        if (receipts.isEmpty() || weights <= 0)
            return IdResult::failure(QStringLiteral("По %1 няма заприходени стоки.").arg(delivery->reference()));

        // The costs on each stock account go to the goods kept on that
        // account, so that each account keeps equal to its own goods.
        QSqlQuery accounts = db.exec(
            QStringLiteral("SELECT e.debit_code, SUM(e.amount_cents) FROM entries e WHERE e.document_id = ? "
                           "AND e.debit_code IN (SELECT account_code FROM stock_items) GROUP BY e.debit_code"),
            {costDocumentId});
        QList<std::pair<QString, qint64>> perAccount;
        while (accounts.next())
            perAccount.append({accounts.value(0).toString(), accounts.value(1).toLongLong()});
        accounts.finish();
        for (auto &[account, value] : perAccount)
            value -= db.scalar(QStringLiteral("SELECT COALESCE(SUM(m.value_cents), 0) FROM stock_moves m JOIN stock_items i "
                                              "ON i.id = m.item_id WHERE m.document_id = ? AND m.qty_milli > 0 "
                                              "AND i.account_code = ?"),
                               {costDocumentId, account})
                         .toLongLong() +
                     db.scalar(QStringLiteral("SELECT COALESCE(SUM(a.value_cents), 0) FROM stock_adjustments a JOIN "
                                              "stock_items i ON i.id = a.item_id WHERE a.document_id = ? AND "
                                              "a.kind = 'landed' AND i.account_code = ?"),
                               {costDocumentId, account})
                         .toLongLong() +
                     stock.passedOn(costDocumentId, account);

        // Each receipt of the goods on an account takes its share of what
        // the costs put on that account.
        QList<qint64> shares(receipts.size(), 0);
        for (const auto &[account, value] : perAccount) {
            if (value <= 0)
                continue;
            QList<qint64> weights;
            qint64 accountWeights = 0;
            for (const Receipt &r : receipts) {
                weights.append(r.account == account ? r.weight : 0);
                accountWeights += weights.last();
            }
            if (accountWeights <= 0)
                return IdResult::failure(QStringLiteral("По %1 има %2 EUR по сметка %3, а по %4 няма заприходени "
                                                        "стоки по тази сметка.")
                                             .arg(cost->reference(), Money{value}.toString(), account,
                                                  delivery->reference()));
            const QList<qint64> accountShares = StockService::splitByWeights(value, weights);
            for (int i = 0; i < receipts.size(); ++i)
                shares[i] += accountShares[i];
        }

        // The share of units already issued follows them to where their
        // cost went; only the rest stays on the goods still held.
        QList<ReceiptShare> splits;
        QList<EntryLine> passedOn;
        for (int i = 0; i < receipts.size(); ++i) {
            splits.append(stock.shareOfReceipt(receipts[i].id, shares[i]));
            const QString finished = stock.finishedOrder(splits.last());
            if (!finished.isEmpty())
                return IdResult::failure(
                    QStringLiteral("Част от стоките по %1 е вложена в приключената производствена поръчка %2: "
                                   "разходите по доставката не могат да стигнат до нея.")
                        .arg(delivery->reference(), finished));
            passedOn += stock.issuedLines(receipts[i].item, splits.last(),
                                          QStringLiteral("Дял от %1 за изписаното").arg(cost->reference()));
        }

        const QString note = QStringLiteral("%1 към %2").arg(cost->reference(), delivery->reference());
        for (int i = 0; i < receipts.size(); ++i) {
            if (splits[i].kept == 0 && splits[i].passed() == 0)
                continue;
            db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                                   "value_cents, kind, note, passed_cents) VALUES (?, ?, ?, ?, ?, ?, 'landed', ?, ?)"),
                    {receipts[i].item, receipts[i].lot > 0 ? QVariant(receipts[i].lot) : QVariant(), receipts[i].id,
                     costDocumentId, isoDate(cost->date), splits[i].kept, note, splits[i].passed()});
        }
        if (!passedOn.isEmpty()) {
            const IdResult passed = saveStockDocument(
                db, user, QStringLiteral("МО"), cost->date, QStringLiteral("Вътрешен документ"),
                QStringLiteral("Разходи по %1 за изписаните стоки по %2").arg(cost->reference(), delivery->reference()),
                passedOn, true);
            if (!passed.ok())
                return passed;
            db.exec(QStringLiteral("INSERT INTO stock_landed_issued (document_id, cost_document_id) VALUES (?, ?)"),
                    {passed.id, costDocumentId});
            for (int i = 0; i < receipts.size(); ++i) {
                stock.chargeOrders(splits[i], passed.id, cost->date,
                                   QStringLiteral("Разходи по %1 за вложените материали").arg(cost->reference()));
                stock.recordIssuedShares(passed.id, receipts[i].item, receipts[i].id, receipts[i].lot,
                                         QStringLiteral("landed"), splits[i]);
            }
        }
        writeAudit(db, user,
                   QStringLiteral("Разходи %1 от %2 разпределени върху стоките по %3")
                       .arg(Money{amount}.toString(), cost->reference(), delivery->reference()),
                   QStringLiteral("stock_adjustment"), costDocumentId);
        tx.commit();
        return IdResult::success(receipts.size());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult Warehousing::writeDown(const QDate &date, qint64 itemId, const Money &amount, const QString &account,
                                bool post) const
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
        if (!date.isValid() || amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете датата и сумата на обезценката."));
        const qint64 book = stock.bookValue(itemId, date, 0, 0);
        if (amount.cents > book)
            return IdResult::failure(
                QStringLiteral("Обезценката е по-голяма от стойността на наличното: %1.").arg(Money{book}.toString()));
        if (!accountUsable(account) || account == it->account)
            return IdResult::failure(QStringLiteral("Изберете сметката за разхода от обезценка."));
        if (const QString later = laterThanWriteDown(itemId, date); !later.isEmpty())
            return IdResult::failure(later);
        const QString basis = QStringLiteral("Обезценка на %1 до нетната реализируема стойност").arg(it->name);
        EntryLine line;
        line.debit = account;
        line.credit = it->account;
        line.amount = amount;
        line.note = QStringLiteral("Обезценка на материални запаси");
        line.itemId = itemId;
        const IdResult saved = saveStockDocument(db, user, QStringLiteral("МО"), date,
                                                 QStringLiteral("Вътрешен документ"), basis, {line}, post);
        if (!saved.ok())
            return saved;
        if (post) {
            placeWriteDown(itemId, date, amount.cents, saved.id, basis);
        } else {
            // A draft's write-down waits for the draft to be posted, and is
            // placed on the goods held then.
            db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, document_id, adj_date, value_cents, kind, "
                                   "note, pending) VALUES (?, ?, ?, ?, 'impairment', ?, 1)"),
                    {itemId, saved.id, isoDate(date), -amount.cents, basis});
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString Warehousing::laterThanWriteDown(qint64 itemId, const QDate &date) const
{
    // The write-down measures the goods held at its date, and what left
    // after that date left at cost: dated before a later move, it would
    // fall whole on the goods left, below their net realisable value, and
    // the issues since would keep the cost it lowers (IAS 2.9, 2.34).
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(m.document_id, 0), m.move_date, i.name FROM stock_moves m "
                                         "JOIN stock_items i ON i.id = m.item_id LEFT JOIN documents d ON d.id = "
                                         "m.document_id WHERE m.item_id = ? AND m.move_date > ? "
                                         "AND substr(m.kind, 1, 8) <> 'transfer' AND (m.document_id IS NULL OR "
                                         "d.status = 'posted') ORDER BY m.move_date DESC, m.id DESC LIMIT 1"),
                          {itemId, isoDate(date)});
    if (!q.next())
        return QString();
    const qint64 documentId = q.value(0).toLongLong();
    const std::optional<Document> doc = documentId > 0 ? DocumentRepository(db).load(documentId) : std::nullopt;
    const QString day = fromIsoDate(q.value(1).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("„%1“ има движения след %2, последното %3от %4: обезценката се отнася към наличното "
                          "на датата си и е с дата не по-ранна от %4.")
        .arg(q.value(2).toString(), date.toString(QStringLiteral("dd.MM.yyyy")),
             doc ? doc->reference() + QLatin1Char(' ') : QString(), day);
}

void Warehousing::placeWriteDown(qint64 itemId, const QDate &date, qint64 amount, qint64 documentId,
                                 const QString &note) const
{
    const StockService stock(db, user);
    const std::optional<StockItem> it = stock.item(itemId);
    if (!it)
        return;
    // Goods valued by their receipts or by their lots are written down
    // where they lie, the dearest units first, so that each unit held on
    // the day stands at the lesser of its cost and the net realisable value
    // the amount sets (IAS 2.29: item by item), and the issues which take
    // them take the write-down with them.
    QList<std::pair<qint64, qint64>> places; // receipt move, lot
    QList<std::pair<qint64, qint64>> held;   // quantity, value
    const int upTo = date.year() * 10000 + date.month() * 100 + date.day();
    if (it->valuation == QLatin1String("fifo")) {
        for (const FifoLayer &layer : stock.fifoLayers(itemId, date))
            if (layer.day <= upTo)
                places.append({layer.moveId, 0}), held.append({layer.qty, layer.value});
    } else if (it->valuation == QLatin1String("specific") && !it->tracking.isEmpty()) {
        for (const StockLot &lot : lots(itemId, date, 0, true))
            if (lot.qty > 0)
                places.append({0, lot.id}), held.append({lot.qty, lot.value.cents});
    }
    QList<qint64> shares = StockService::levelDown(held, amount);
    qint64 placed = 0;
    for (const qint64 share : std::as_const(shares))
        placed += share;
    if (placed != amount) {
        places = {{0, 0}};
        shares = {amount};
    }
    for (int i = 0; i < places.size(); ++i) {
        if (shares[i] == 0)
            continue;
        db.exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, lot_id, move_id, document_id, adj_date, "
                               "value_cents, kind, note) VALUES (?, ?, ?, ?, ?, ?, 'impairment', ?)"),
                {itemId, places[i].second > 0 ? QVariant(places[i].second) : QVariant(),
                 places[i].first > 0 ? QVariant(places[i].first) : QVariant(), documentId, isoDate(date), -shares[i],
                 note});
    }
}

void Warehousing::placePendingWriteDowns(qint64 documentId, const QDate &date) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT item_id, -SUM(value_cents), MIN(note) FROM stock_adjustments "
                                         "WHERE document_id = ? AND pending = 1 GROUP BY item_id ORDER BY item_id"),
                          {documentId});
    QList<std::tuple<qint64, qint64, QString>> waiting;
    while (q.next())
        waiting.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()});
    q.finish();
    if (waiting.isEmpty())
        return;
    for (const auto &[itemId, amount, note] : waiting)
        if (const QString later = laterThanWriteDown(itemId, date); !later.isEmpty())
            throw DbError(later);
    db.exec(QStringLiteral("DELETE FROM stock_adjustments WHERE document_id = ? AND pending = 1"), {documentId});
    for (const auto &[itemId, amount, note] : waiting)
        placeWriteDown(itemId, date, amount, documentId, note);
}

} // namespace tolmo
