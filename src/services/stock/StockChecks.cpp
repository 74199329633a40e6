// The checks of moves dated before others: an issue that would take a delivery not yet made,
// a move that would leave a later issue short or change its cost, or change what a count found.
#include "services/stock/StockService.h"

#include "data/AuditLog.h"
#include "data/BoundRows.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/PeriodService.h"
#include "services/stock/StockLayers.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include "services/stock/StockPosition.h"

namespace tolmo {

namespace {

// The later move `t` that took the goods as they stood still stands.
const QString standingMove = stockStanding.arg(QLatin1String("t"));

// The later issue a refusal names: its document, or the issue itself
// where it has none.
QString laterIssue(const Database &db, qint64 documentId)
{
    if (documentId > 0) {
        if (const std::optional<Document> doc = DocumentRepository(db).load(documentId))
            return doc->reference();
    }
    return QStringLiteral("изписването");
}

// A stored day as the user reads it.
QString shownDay(const QVariant &stored)
{
    return fromIsoDate(stored.toString()).toString(QStringLiteral("dd.MM.yyyy"));
}

// Whether the move %1 is of a storno dated the day of the document it
// reverses: the goods come and go within that day.
const QString sameDayStorno = QStringLiteral(
    "EXISTS (SELECT 1 FROM documents sd JOIN documents o ON o.id = sd.storno_of WHERE sd.id = %1.document_id "
    "AND sd.doc_date = o.doc_date)");

} // namespace

QString StockService::layerAfterDate(const StockPosition &at, const QList<IssuePart> &plan, const QDate &date) const
{
    if (at.item.valuation != QLatin1String("fifo"))
        return QString();
    // An issue takes the goods of its day: the price of a delivery that
    // came later is not yet a cost on that day (IAS 2.25), and the goods
    // held at the end of the day would be left without their value.
    const int upTo = date.year() * 10000 + date.month() * 100 + date.day();
    int latest = 0;
    // The youngest layer the issue draws on, in the order issues take them.
    const FifoLayer *youngest = nullptr;
    for (const IssuePart &part : plan)
        for (const FifoLayer &layer : at.layers)
            if (part.layerId > 0 && layer.moveId == part.layerId) {
                if (layer.day > upTo)
                    latest = std::max(latest, layer.day);
                if (!youngest || std::pair(layer.day, layer.moveId) > std::pair(youngest->day, youngest->moveId))
                    youngest = &layer;
            }
    if (latest == 0) {
        // Dated before a later issue that took older units than the
        // youngest it would take, the issue would leave first in, first out
        // on its own day with a younger delivery's cost, and the later one
        // with the older cost: the split of the cost between them, and
        // between their months, would be wrong (IAS 2.25).
        if (!youngest || !at.movedLater)
            return QString();
        const QString receivedOn = QStringLiteral("%1-%2-%3")
                                       .arg(youngest->day / 10000, 4, 10, QLatin1Char('0'))
                                       .arg(youngest->day / 100 % 100, 2, 10, QLatin1Char('0'))
                                       .arg(youngest->day % 100, 2, 10, QLatin1Char('0'));
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date FROM stock_moves t "
                           "LEFT JOIN documents d ON d.id = t.document_id WHERE t.item_id = ? AND t.qty_milli < 0 "
                           "AND t.move_date > ? AND substr(t.kind, 1, 8) <> 'transfer' AND t.layer_id IN "
                           "(SELECT l.id FROM stock_moves l WHERE l.item_id = ? AND l.qty_milli > 0 "
                           "AND l.layer_id IS NULL AND (l.move_date < ? OR (l.move_date = ? AND l.id < ?))) AND ") +
                standingMove + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
            {at.item.id, isoDate(date), at.item.id, receivedOn, receivedOn, youngest->moveId});
        if (!q.next())
            return QString();
        const QString first = laterIssue(db, q.value(0).toLongLong());
        return QStringLiteral("„%1“ се води по FIFO, а по-старите единици от наличните към %2 са изписани по-късно, "
                              "с %3 от %4: движение от %2 би взело цената на по-нова доставка. Сторнирайте първо %3 "
                              "или датирайте движението не по-рано от %4.")
            .arg(at.item.name, date.toString(QStringLiteral("dd.MM.yyyy")), first, shownDay(q.value(1)));
    }
    const QDate received(latest / 10000, latest / 100 % 100, latest % 100);
    // The first later issue that drew on the layers of the day, and not
    // given back since.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date FROM stock_moves t "
                       "LEFT JOIN documents d ON d.id = t.document_id WHERE t.item_id = ? AND t.qty_milli < 0 "
                       "AND t.move_date > ? AND t.layer_id IN (SELECT l.id FROM stock_moves l WHERE l.item_id = ? "
                       "AND l.qty_milli > 0 AND l.layer_id IS NULL AND l.move_date <= ?) AND ") +
            standingMove + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
        {at.item.id, isoDate(date), at.item.id, isoDate(date)});
    // The later issue by its document, or those of an older file, which
    // name no layer, as later issues.
    QString taken = QStringLiteral("по-късно");
    QString first = QStringLiteral("по-късните изписвания");
    if (q.next()) {
        first = laterIssue(db, q.value(0).toLongLong());
        taken = QStringLiteral("с %1 от %2").arg(first, shownDay(q.value(1)));
    }
    const QString day = date.toString(QStringLiteral("dd.MM.yyyy"));
    const QString receivedDay = received.toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("„%1“ се води по FIFO, а наличното към %2 е изписано %3: движение от %2 би взело цената "
                          "на доставката от %4. Сторнирайте първо %5 или датирайте движението не по-рано от %4.")
        .arg(at.item.name, day, taken, receivedDay, first);
}

std::optional<QStringList> StockService::shortfall(qint64 itemId, const QDate &from, qint64 documentId) const
{
    // Day by day running stock of each warehouse and lot; the first day on
    // or after `from` that ends below zero is the one to name.
    QSqlQuery q = db.exec(
        QStringLiteral("WITH daily AS (SELECT m.warehouse_id AS w, COALESCE(m.lot_id, 0) AS l, m.move_date AS dt, "
                       "SUM(m.qty_milli) AS q FROM stock_moves m LEFT JOIN documents d ON d.id = m.document_id "
                       "WHERE m.item_id = ? AND ") +
            stockCounted.arg(QStringLiteral("m")) +
            QStringLiteral(" GROUP BY 1, 2, 3), running AS (SELECT w, l, dt, SUM(q) OVER (PARTITION BY w, l ORDER BY dt "
                           "ROWS UNBOUNDED PRECEDING) AS r FROM daily) "
                           "SELECT running.w, COALESCE(h.name, ''), running.dt, running.r FROM running "
                           "LEFT JOIN warehouses h ON h.id = running.w "
                           "WHERE running.dt >= ? AND running.r < 0 ORDER BY running.dt LIMIT 1"),
        {itemId, documentId, isoDate(from)});
    if (!q.next())
        return std::nullopt;
    const std::optional<StockItem> it = item(itemId);
    return QStringList{it ? it->name : QString(), q.value(1).toString(),
                       fromIsoDate(q.value(2).toString()).toString(QStringLiteral("dd.MM.yyyy")),
                       formatQty(-q.value(3).toLongLong()), it ? it->unit : QString()};
}

QString StockService::movesRefusal(qint64 sinceMoveId, qint64 documentId, qint64 reversedId) const
{
    // A document that moved no goods, as most do, has nothing to look at.
    if (lastMoveId() <= sinceMoveId)
        return QString();
    // Every check of a posting is of a move of the same goods dated on or
    // after one written since, other than those written with it on its own
    // day: a document dated after all its items' moves, as most are, has
    // none, and one look per new move tells so. A reversal looks at its own
    // day too.
    static const QString anyLater = QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM stock_moves n CROSS JOIN stock_moves c ON c.item_id = n.item_id "
        "AND c.move_date >= n.move_date AND (c.id <= ? OR c.move_date > n.move_date) WHERE n.id > ?)");
    const bool movedLater = reversedId != 0 || keptScalar(db, anyLater, {sinceMoveId, sinceMoveId}).toBool();
    if (movedLater) {
        // The items goods left since, each from the first day they left; an
        // issue planned on its day needs looking at only where a move of its
        // item is dated later. The moves since are the last few: grouped by
        // `+m.item_id`, so that SQLite reads them by their ids rather than
        // walk every move of every item in the item's index for the grouping.
        static const QString taken = QStringLiteral(
            "SELECT g.item_id, g.day FROM (SELECT m.item_id, MIN(m.move_date) AS day, MIN(m.id) AS first "
            "FROM stock_moves m WHERE m.id > ? AND m.qty_milli < 0 GROUP BY +m.item_id) g "
            "WHERE ? <> 0 OR EXISTS (SELECT 1 FROM stock_moves l WHERE l.item_id = g.item_id AND l.move_date > g.day) "
            "ORDER BY g.first");
        QList<std::pair<qint64, QDate>> items;
        {
            SqlRows q(keptStatement(db, taken), {sinceMoveId, reversedId});
            while (q.next())
                items.append({q.integer(0), fromIsoDate(q.text(1))});
        }
        for (const auto &[itemId, from] : items) {
            const QString shortage =
                reversedId > 0 ? reversalShortage(itemId, from, documentId) : laterShortage(itemId, from, documentId);
            if (!shortage.isEmpty())
                return shortage;
        }
    }
    return countOvertaken(sinceMoveId, reversedId, movedLater);
}

QString StockService::laterShortage(qint64 itemId, const QDate &from, qint64 documentId) const
{
    const std::optional<QStringList> f = shortfall(itemId, from, documentId);
    if (!f)
        return QString();
    return QStringLiteral("Наличността на %1 %2 не стига: към %3 ще липсват %4 %5, изписани по-късно. "
                          "Датата на движението трябва да е след тях.")
        .arg(f->at(0), inWarehouse(f->at(1)), f->at(2), f->at(3), f->at(4));
}

QString StockService::reversalShortage(qint64 itemId, const QDate &from, qint64 reversalId) const
{
    const std::optional<QStringList> f = shortfall(itemId, from, reversalId);
    if (!f)
        return QString();
    return QStringLiteral("Без тези стоки наличността на %1 %2 не стига: към %3 ще липсват %4 %5, преместени или "
                          "изписани след тях. Върнете ги в склада или сторнирайте първо движенията, които ги изписват.")
        .arg(f->at(0), inWarehouse(f->at(1)), f->at(2), f->at(3), f->at(4));
}

qint64 StockService::lastMoveId() const
{
    // Asked twice of every document posted, moves or not.
    return keptScalar(db, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM stock_moves")).toLongLong();
}

QString StockService::countOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId, bool movedLater) const
{
    // Only the moves written after `sinceMoveId` can overtake a count, a
    // write-down or an issue valued before them; without an older move of
    // the same item dated on or after a new one (`movedLater`, see
    // movesRefusal), only a count or a write-down dated so can be.
    static const QString anyCountedLater = QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM stock_moves n "
        "CROSS JOIN stock_counts k ON k.item_id = n.item_id AND k.count_date >= n.move_date WHERE n.id > ?) "
        "OR EXISTS (SELECT 1 FROM stock_moves n CROSS JOIN stock_adjustments a ON a.item_id = n.item_id "
        "AND a.adj_date >= n.move_date AND a.kind = 'impairment' WHERE n.id > ?)");
    if (!movedLater && !keptScalar(db, anyCountedLater, {sinceMoveId, sinceMoveId}).toBool())
        return QString();
    // A count found what lay in the warehouse at its date: a move of the
    // same goods dated on or before it would leave the books at that date
    // holding something else than was counted, with nothing booked for the
    // difference. A count of one lot says nothing of the others.
    // The new moves lead (CROSS JOIN keeps them first): each looks up the
    // later moves of its own item by the item's date index, where the
    // planner left to itself walks every older move of the company for
    // the counts among them, some 50 ms a document on 500 000 moves.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(c.document_id, 0), c.move_date, i.name, COALESCE(w.name, ''), n.move_date "
                       "FROM stock_moves n CROSS JOIN stock_moves c ON c.item_id = n.item_id "
                       "AND c.warehouse_id = n.warehouse_id AND c.move_date >= n.move_date AND c.id <= ? "
                       "AND c.kind IN ('shortage', 'surplus') "
                       "AND (c.lot_id IS NULL OR n.lot_id IS NULL OR c.lot_id = n.lot_id) "
                       "JOIN stock_items i ON i.id = n.item_id LEFT JOIN warehouses w ON w.id = n.warehouse_id "
                       "LEFT JOIN documents d ON d.id = c.document_id "
                       "WHERE n.id > ? AND COALESCE(c.document_id, 0) <> ? AND ") +
            stockStanding.arg(QLatin1String("c")) + QStringLiteral(" ORDER BY c.move_date DESC, c.id DESC LIMIT 1"),
        {sinceMoveId, sinceMoveId, ignoredDocumentId});
    // A count that found the book quantity left its mark instead of a move.
    QSqlQuery marked = db.exec(
        QStringLiteral("SELECT 0, k.count_date, i.name, COALESCE(w.name, ''), n.move_date FROM stock_moves n "
                       "CROSS JOIN stock_counts k ON k.item_id = n.item_id AND k.warehouse_id = n.warehouse_id "
                       "AND k.count_date >= n.move_date AND (k.lot_id IS NULL OR n.lot_id IS NULL OR k.lot_id = n.lot_id) "
                       "JOIN stock_items i ON i.id = n.item_id LEFT JOIN warehouses w ON w.id = n.warehouse_id "
                       "WHERE n.id > ? ORDER BY k.count_date DESC, k.id DESC LIMIT 1"),
        {sinceMoveId});
    const bool byMove = q.next();
    const bool byMark = marked.next();
    if (!byMove && !byMark) {
        for (const auto check : {&StockService::writeDownOvertaken, &StockService::averageOvertaken,
                                 &StockService::averageIssueOvertaken, &StockService::averageReturnOvertaken,
                                 &StockService::fifoOvertaken}) {
            const QString why = (this->*check)(sinceMoveId, ignoredDocumentId);
            if (!why.isEmpty())
                return why;
        }
        return QString();
    }
    // The later count is the one the move has to come after.
    const QSqlQuery &found = byMove && (!byMark || q.value(1).toString() >= marked.value(1).toString()) ? q : marked;
    const qint64 countDocument = found.value(0).toLongLong();
    const QString countDay = fromIsoDate(found.value(1).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    const QString moveDay = fromIsoDate(found.value(4).toString()).toString(QStringLiteral("dd.MM.yyyy"));
    if (countDocument > 0) {
        const std::optional<Document> doc = DocumentRepository(db).load(countDocument);
        const QString reference = doc ? doc->reference() : QString::number(countDocument);
        return QStringLiteral("Към %1 наличността на %2 %3 е преброена с инвентаризацията %4: движение от %5 би "
                              "променило преброеното. Сторнирайте първо %4 и преброете отново, или датирайте "
                              "движението след %1.")
            .arg(countDay, found.value(2).toString(), inWarehouse(found.value(3).toString()), reference, moveDay);
    }
    return QStringLiteral("Към %1 наличността на %2 %3 е преброена: движение от %4 би променило преброеното. "
                          "Датирайте движението след %1.")
        .arg(countDay, found.value(2).toString(), inWarehouse(found.value(3).toString()), moveDay);
}

QString StockService::writeDownOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // A write-down brought the goods held at its date to their net
    // realisable value, the dearest first (IAS 2.28-2.29). A move dated on
    // or before it, written after it, would take goods at the written-down
    // value on a day they still stood at cost, or bring goods the
    // write-down never measured, and the amount would no longer be what
    // the goods held on that day lost. A move between warehouses changes
    // no value. A lot written down says nothing of the others.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT a.document_id, a.adj_date, i.name, n.move_date FROM stock_moves n "
                       "CROSS JOIN stock_adjustments a ON a.item_id = n.item_id AND a.adj_date >= n.move_date "
                       "AND a.kind = 'impairment' AND a.pending = 0 "
                       "AND (a.lot_id IS NULL OR n.lot_id IS NULL OR a.lot_id = n.lot_id) "
                       "JOIN stock_items i ON i.id = n.item_id JOIN documents d ON d.id = a.document_id "
                       "WHERE n.id > ? AND substr(n.kind, 1, 8) <> 'transfer' AND a.document_id <> ? AND ") +
            stockStanding.arg(QLatin1String("a")) + QStringLiteral(" ORDER BY a.adj_date DESC, a.id DESC LIMIT 1"),
        {sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    const QString reference = laterIssue(db, q.value(0).toLongLong());
    return QStringLiteral("Към %1 „%2“ е обезценена до нетната реализируема стойност с %3: движение от %4 би "
                          "променило обезценената наличност. Сторнирайте първо %3 или датирайте движението след %1.")
        .arg(shownDay(q.value(1)), q.value(2).toString(), reference, shownDay(q.value(3)));
}

QString StockService::averageOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // An issue under the moving average took the book value of its day: a
    // receipt dated before it, written after it, would leave that issue and
    // its cost entry at an average the stock no longer had (IAS 2.27: the
    // average is that of the goods held when they leave). Goods that come
    // back on the day they left, by a storno of that day, leave every
    // average as it was.
    const QString overtaken =
        QStringLiteral("FROM stock_moves n JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'average' "
                       "JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date > n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND substr(t.kind, 1, 8) <> 'transfer' "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE n.id > ? AND n.qty_milli > 0 AND substr(n.kind, 1, 8) <> 'transfer' AND NOT ") +
        sameDayStorno.arg(QLatin1String("n")) + QStringLiteral(" AND COALESCE(t.document_id, 0) <> ? AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date ") +
                              overtaken + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // On the day of the last such issue the move comes after every one.
    const QVariant from =
        db.scalar(QStringLiteral("SELECT MAX(t.move_date) ") + overtaken, {sinceMoveId, sinceMoveId, ignoredDocumentId});
    return QStringLiteral("„%1“ се води по средна цена, а %2 от %3 вече е оценено без стоката, която движението от %4 "
                          "заприходява: сторнирайте първо %2 или датирайте движението не по-рано от %5.")
        .arg(q.value(2).toString(), laterIssue(db, q.value(0).toLongLong()), shownDay(q.value(1)), shownDay(q.value(3)),
             shownDay(from));
}

QString StockService::averageIssueOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // An issue takes out goods at the average of its day and leaves that
    // average as it was, so a back-dated one changes nothing for a later
    // issue, until a receipt lies between them: the receipt then mixes
    // with fewer goods held, and the later issue's average is no longer
    // that of the goods it took (IAS 2.27). Under the moving average only
    // the returns and stornos of a particular move name it. A receipt
    // reversed on its own day, and goods back by a storno of the day they
    // left, left every average as it was.
    const auto received = [](const char *first) {
        return QStringLiteral("(SELECT %1(p.move_date) FROM stock_moves p WHERE p.item_id = n.item_id "
                              "AND p.move_date > n.move_date AND p.move_date <= t.move_date AND p.id <= ? "
                              "AND p.qty_milli > 0 AND substr(p.kind, 1, 8) <> 'transfer' AND NOT EXISTS "
                              "(SELECT 1 FROM documents r WHERE r.storno_of = p.document_id AND r.status = 'posted' "
                              "AND r.doc_date = p.move_date) AND NOT %2)")
            .arg(QLatin1String(first), sameDayStorno.arg(QLatin1String("p")));
    };
    const QString overtaken =
        QStringLiteral("FROM stock_moves n CROSS JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'average' "
                       "CROSS JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date >= n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND t.layer_id IS NULL AND substr(t.kind, 1, 8) <> 'transfer' "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE n.id > ? AND n.qty_milli < 0 AND n.layer_id IS NULL AND substr(n.kind, 1, 8) <> 'transfer' "
                       "AND COALESCE(t.document_id, 0) <> ? AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date, %1 "
                                         "AS received ")
                                  .arg(received("MIN")) +
                              overtaken + QStringLiteral(" AND received IS NOT NULL ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // From the last delivery a later issue took in, the move takes the
    // average every later issue took.
    const QVariant from = db.scalar(QStringLiteral("SELECT MAX(%1) ").arg(received("MAX")) + overtaken,
                                    {sinceMoveId, sinceMoveId, sinceMoveId, ignoredDocumentId});
    const QString issue = laterIssue(db, q.value(0).toLongLong());
    const auto day = [&](int column) { return shownDay(q.value(column)); };
    return QStringLiteral("„%1“ се води по средна цена, а %2 от %3 вече е оценено със стоката, която движението от %4 "
                          "изписва преди доставката от %5: сторнирайте първо %2 или датирайте движението не по-рано "
                          "от %6.")
        .arg(q.value(2).toString(), issue, day(1), day(3), day(4), shownDay(from));
}

QString StockService::averageReturnOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // Goods at the moving average sent back to the supplier, or a purchase
    // reversed, leave at what their delivery put in, which every average
    // until then held: an issue dated between the delivery and that day,
    // written after it, would take an average of goods that leave apart
    // later, and once the rest had gone the stock would keep a value
    // without goods.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date, r.move_date "
                       "FROM stock_moves n CROSS JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'average' "
                       "CROSS JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date > n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND t.layer_id IS NOT NULL AND substr(t.kind, 1, 8) <> 'transfer' "
                       "JOIN stock_moves r ON r.id = t.layer_id AND r.qty_milli > 0 AND r.move_date <= n.move_date "
                       "LEFT JOIN documents d ON d.id = t.document_id "
                       "WHERE n.id > ? AND n.qty_milli < 0 AND n.layer_id IS NULL AND substr(n.kind, 1, 8) <> 'transfer' "
                       "AND COALESCE(t.document_id, 0) <> ? AND (t.document_id IS NULL OR (d.status = 'posted' "
                       "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id AND x.status = 'posted'))) "
                       "ORDER BY t.move_date DESC, t.id DESC LIMIT 1"),
        {sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    const QString back = laterIssue(db, q.value(0).toLongLong());
    return QStringLiteral("„%1“ се води по средна цена, а %2 от %3 изважда стоката от доставката от %4 по нейната "
                          "стойност: изписване от %5 би взело средна цена с тази стока. Сторнирайте първо %2 или "
                          "датирайте движението не по-рано от %3.")
        .arg(q.value(2).toString(), back, shownDay(q.value(1)), shownDay(q.value(4)), shownDay(q.value(3)));
}

QString StockService::fifoOvertaken(qint64 sinceMoveId, qint64 ignoredDocumentId) const
{
    // First in, first out: goods received on a day leave before those of
    // any later delivery. A receipt dated before an issue that already took
    // a younger delivery would have gone out in its place, so that issue's
    // cost and the stock left would both be wrong (IAS 2.25, 2.27). Goods
    // given back (a customer's return, a sale reversed) go back to the
    // delivery they left, and are held to that delivery's place. A move of
    // the delivery's own kind that names it is its storno, and one of a
    // note to the delivery's own invoice its return to the supplier: those
    // take those very goods, not the first in; nor does the sale the goods
    // come back from compete with them.
    const QString overtaken =
        QStringLiteral("FROM stock_moves n CROSS JOIN stock_items i ON i.id = n.item_id AND i.valuation = 'fifo' "
                       "CROSS JOIN stock_moves r ON r.id = COALESCE(n.layer_id, n.id) "
                       "CROSS JOIN stock_moves t ON t.item_id = n.item_id AND t.move_date >= n.move_date AND t.id <= ? "
                       "AND t.qty_milli < 0 AND t.layer_id IS NOT NULL AND substr(t.kind, 1, 8) <> 'transfer' "
                       "JOIN stock_moves l ON l.id = t.layer_id AND (l.move_date > r.move_date OR "
                       "(l.move_date = r.move_date AND l.id > r.id)) AND l.kind <> t.kind "
                       "LEFT JOIN documents d ON d.id = t.document_id LEFT JOIN documents nd ON nd.id = n.document_id "
                       "WHERE n.id > ? AND n.qty_milli > 0 AND substr(n.kind, 1, 8) <> 'transfer' "
                       "AND (n.layer_id IS NULL OR t.move_date > n.move_date) "
                       "AND COALESCE(t.document_id, 0) <> ? AND COALESCE(t.document_id, 0) <> COALESCE(nd.related_doc_id, 0) "
                       "AND COALESCE(d.related_doc_id, 0) <> COALESCE(l.document_id, -1) AND ") +
        standingMove;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(t.document_id, 0), t.move_date, i.name, n.move_date, "
                                         "l.move_date ") +
                              overtaken + QStringLiteral(" ORDER BY t.move_date, t.id LIMIT 1"),
                          {sinceMoveId, sinceMoveId, ignoredDocumentId});
    if (!q.next())
        return QString();
    // From the youngest delivery a later issue took, a receipt's goods come
    // behind every layer those issues drew on; goods given back, whose
    // place is their delivery's, from the day of the last such issue.
    const QVariant from = db.scalar(
        QStringLiteral("SELECT MAX(CASE WHEN n.layer_id IS NULL THEN l.move_date ELSE t.move_date END) ") + overtaken,
        {sinceMoveId, sinceMoveId, ignoredDocumentId});
    const QString issue = laterIssue(db, q.value(0).toLongLong());
    const auto day = [&](int column) { return shownDay(q.value(column)); };
    return QStringLiteral("„%1“ се води по FIFO, а %2 от %3 вече е изписало стоката от доставката от %4: движение от "
                          "%5 заприходява по-стара стока, която би излязла първа. Сторнирайте първо %2 или датирайте "
                          "движението не по-рано от %6.")
        .arg(q.value(2).toString(), issue, day(1), day(4), day(3), shownDay(from));
}

} // namespace tolmo
