/*
 * Builds a company file with 20 000 stock items and their moves, then times the stock screens and
 * the document actions that touch stock, each in turn with a cheaper run of the same work. The
 * parts share one database and depend on their order: the screens read the seeded moves before
 * there is a sale, the sales draw on the seeded FIFO layers, and the reversals use up the
 * documents that those sales posted. Counts and totals from both sides are compared, and a
 * difference or a refused action is told in the note of its figure.
 */
#include "StockBench.h"

#include "AuditFloor.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/stock/StockService.h"
#include "views/stock/StockViews.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

namespace tolmo::bench {

namespace {

// The user under whom the company is created, the screens are shown and the documents are saved;
// the rows written by SQL alone are signed 'bench' instead.
const QString stockChief = QStringLiteral("Главна");
// Half of the items, those with odd ids, are FIFO. The ten sales below use up 200 of them each, 2
// 000 out of 10 000, so lowering this number or raising the lines of a sale has to leave enough.
constexpr int stockItems = 20000;
constexpr int movesPerItem = 25;
constexpr int saleLines = 200;

// The least SQL of the stock screens' rows: every goods item with its
// moves (those of no document or of a posted one) summed in one grouped
// pass, before `from` for the opening and up to `to` for the closing, with
// the range's receipts and issues apart (transfers left out of both, as
// they move stock between warehouses only), and the adjustments of value.
// Gives the rows with anything to show and the totals.
struct StockFloor {
    int rows = 0;
    qint64 openingValue = 0;
    qint64 inValue = 0;
    qint64 outValue = 0;
    qint64 closingValue = 0;
};

// An invalid `from` asks for the balances alone and counts every goods item; a valid one asks for
// the turnover and counts only the items with something to show. Values are in cents.
StockFloor stockFloor(const Database &db, const QDate &from, const QDate &to)
{
    StockFloor floor;
    // Adds up the sizes of the texts, so that code, name and unit are read from each row as a
    // screen has to read them, and not just stepped over. The comparison with -1 after the loop
    // gives the sum a use.
    qint64 touched = 0;
    if (!from.isValid()) {
        // The balances alone: each side's sum up to the day.
        SqlRows q(db,
                  QStringLiteral("SELECT i.id, i.code, i.name, i.unit, m.qty, m.value, a.value FROM stock_items i "
                                 "LEFT JOIN (SELECT s.item_id, SUM(s.qty_milli) AS qty, SUM(s.value_cents) AS value "
                                 "FROM stock_moves s LEFT JOIN documents d ON d.id = s.document_id WHERE s.move_date <= ? "
                                 "AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) m ON m.item_id = "
                                 "i.id LEFT JOIN (SELECT s.item_id, SUM(s.value_cents) AS value FROM stock_adjustments s "
                                 "LEFT JOIN documents d ON d.id = s.document_id WHERE s.adj_date <= ? AND (s.document_id "
                                 "IS NULL OR d.status = 'posted') GROUP BY s.item_id) a ON a.item_id = i.id WHERE i.kind "
                                 "= 'goods' ORDER BY i.name, i.id"),
                  {isoDate(to), isoDate(to)});
        while (q.next()) {
            touched += q.bytes(1).size() + q.bytes(2).size() + q.bytes(3).size() + q.integer(4);
            // An adjustment changes value and has no quantity, so it comes from its own subquery
            // and is added to the value of the moves here. Both are grouped before the join;
            // joining the bare rows would repeat each move for each adjustment of its item.
            floor.closingValue += q.integer(5) + q.integer(6);
            ++floor.rows;
        }
        if (touched == -1)
            floor.rows = -1;
        return floor;
    }
    // Dates are stored as ISO text, which sorts in date order, so the query can compare them as
    // strings. Its parameters are numbered because the first day stands in every CASE and the last
    // day in both subqueries.
    const QString first = isoDate(from);
    SqlRows q(db,
              QStringLiteral("SELECT i.id, i.code, i.name, i.unit, m.opening_qty, m.opening_value, m.in_qty, m.in_value, "
                             "m.out_qty, m.out_value, m.qty, m.value, a.value FROM stock_items i "
                             "LEFT JOIN (SELECT s.item_id, "
                             "SUM(CASE WHEN s.move_date < ?1 THEN s.qty_milli ELSE 0 END) AS opening_qty, "
                             "SUM(CASE WHEN s.move_date < ?1 THEN s.value_cents ELSE 0 END) AS opening_value, "
                             "SUM(CASE WHEN s.move_date >= ?1 AND s.qty_milli > 0 AND substr(s.kind, 1, 8) <> 'transfer' "
                             "THEN s.qty_milli ELSE 0 END) AS in_qty, "
                             "SUM(CASE WHEN s.move_date >= ?1 AND s.qty_milli > 0 AND substr(s.kind, 1, 8) <> 'transfer' "
                             "THEN s.value_cents ELSE 0 END) AS in_value, "
                             "SUM(CASE WHEN s.move_date >= ?1 AND s.qty_milli < 0 AND substr(s.kind, 1, 8) <> 'transfer' "
                             "THEN -s.qty_milli ELSE 0 END) AS out_qty, "
                             "SUM(CASE WHEN s.move_date >= ?1 AND s.qty_milli < 0 AND substr(s.kind, 1, 8) <> 'transfer' "
                             "THEN -s.value_cents ELSE 0 END) AS out_value, "
                             "SUM(s.qty_milli) AS qty, SUM(s.value_cents) AS value "
                             "FROM stock_moves s LEFT JOIN documents d ON d.id = s.document_id WHERE s.move_date <= ?2 "
                             "AND (s.document_id IS NULL OR d.status = 'posted') GROUP BY s.item_id) m ON m.item_id = i.id "
                             "LEFT JOIN (SELECT s.item_id, SUM(s.value_cents) AS value FROM stock_adjustments s LEFT JOIN "
                             "documents d ON d.id = s.document_id WHERE s.adj_date <= ?2 AND (s.document_id IS NULL OR "
                             "d.status = 'posted') GROUP BY s.item_id) a ON a.item_id = i.id WHERE i.kind = 'goods' "
                             "ORDER BY i.name, i.id"),
              {first, isoDate(to)});
    while (q.next()) {
        touched += q.bytes(1).size() + q.bytes(2).size() + q.bytes(3).size();
        // Columns 11 and 12 are the value of all moves up to the last day and that of the
        // adjustments, so the closing covers transfers and adjustments, which the in and out
        // columns leave out.
        const qint64 closing = q.integer(11) + q.integer(12);
        qint64 in = q.integer(7);
        qint64 out = q.integer(9);
        // What receipts and issues do not explain of the closing is put on the side of its sign,
        // so that opening + in - out gives the closing. With opening 5000, in 1200, out 600 and
        // closing 5500 the difference is -100, out becomes 700, and 5000 + 1200 - 700 is 5500
        // again.
        const qint64 difference = closing - q.integer(5) - in + out;
        if (difference >= 0)
            in += difference;
        else
            out -= difference;
        // Quantities are tested beside values, since goods may move at no value. The closing value
        // needs no test of its own: after the correction above it is zero whenever opening, in and
        // out are.
        const bool any = q.integer(4) != 0 || q.integer(6) != 0 || q.integer(8) != 0 || q.integer(5) != 0 || in != 0
            || out != 0;
        if (!from.isValid() || any)
            ++floor.rows;
        floor.openingValue += q.integer(5);
        floor.inValue += in;
        floor.outValue += out;
        floor.closingValue += closing;
    }
    if (touched == -1)
        floor.rows = -1;
    return floor;
}

} // namespace

std::vector<Figure> stockFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("stock.bmk"));
    // The items must get the ids 1 to 20 000, because the sales pick FIFO items by odd id. A file
    // left by an earlier run would already hold items and shift them.
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Склад ООД");
    info.eik = QStringLiteral("123456786");
    // The sale charges VAT, which only a registered company may.
    info.vatNumber = QStringLiteral("BG123456786");
    // The year given here is 2026, and the moves, sales, reversals and drafts below are all dated
    // within it.
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, stockChief);
    // Nothing further can be measured without the company, so the failure is returned as the only
    // figure, with its reason in the note.
    if (!created.ok())
        return {{QStringLiteral("stock company"), 0, QStringLiteral("s"),
                 QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    {
        // Every item takes in 10 units and issues 6 in turn over the first
        // quarter, so each keeps stock and a few FIFO layers. The issues of
        // FIFO items name the layers they draw on, oldest first, as the
        // program writes them.
        Transaction tx(*db);
        // The table starts empty, so the row id follows i: item 1 is FIFO, item 2 average, and so
        // on. One transaction around the whole seeding spares a commit for each of several hundred
        // thousand rows.
        for (int i = 1; i <= stockItems; ++i) {
            const bool fifo = i % 2 != 0;
            keptExec(*db, QStringLiteral("INSERT INTO stock_items (code, name, valuation) VALUES (?, ?, ?)"),
                     {QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Стока %1").arg(i),
                      fifo ? QStringLiteral("fifo") : QStringLiteral("average")});
            const qint64 item = keptScalar(*db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
            struct Layer {
                qint64 move;
                qint64 qty;
                qint64 value;
            };
            QList<Layer> layers;
            for (int m = 0; m < movesPerItem; ++m) {
                // A move every third day: the first on 1 January, the last, m = 24, on 14 March.
                // Those from m = 20 on, 2 March, fall in March, the earlier ones before it.
                const QString day = isoDate(QDate(2026, 1, 1).addDays(m * 3));
                // Even turns receive and odd ones issue, which gives 13 receipts and 12 issues. An
                // issue never finds the stock empty, as each follows a receipt larger than itself.
                if (m % 2 == 0) {
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind) VALUES (?, ?, 10000, ?, 'receipt')"),
                             {item, day, 1000 + m * 10});
                    // The row id of the receipt identifies its layer, and later issues name it in
                    // layer_id. It is read before another insert replaces it.
                    layers.append({keptScalar(*db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong(), 10000,
                                   1000 + m * 10});
                    continue;
                }
                // Items at average cost draw on no layer, so one row holds the whole issue.
                if (!fifo) {
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind) VALUES (?, ?, -6000, -600, 'issue')"),
                             {item, day});
                    continue;
                }
                // An issue is split where a layer runs out. The first takes 6000 of the 10000 in
                // layer one, worth 600 of its 1000 cents. The second takes the remaining 4000 for
                // 400 cents, then 2000 of the next layer for 1020 * 2000 / 10000 = 204 cents, and
                // so writes two rows.
                for (qint64 wanted = 6000; wanted > 0 && !layers.isEmpty();) {
                    Layer &oldest = layers.first();
                    const qint64 take = std::min(wanted, oldest.qty);
                    // The division drops fractions of a cent, which stay with the layer. The take
                    // that empties it therefore gets all the value left, so the issues of a layer
                    // add up exactly to its receipt.
                    const qint64 value = take == oldest.qty ? oldest.value : oldest.value * take / oldest.qty;
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind, layer_id) VALUES (?, ?, ?, ?, 'issue', ?)"),
                             {item, day, -take, -value, oldest.move});
                    oldest.qty -= take;
                    oldest.value -= value;
                    wanted -= take;
                    // The reference `oldest` points into the list and is no longer valid once its
                    // element is removed, so the removal comes last.
                    if (oldest.qty == 0)
                        layers.removeFirst();
                }
            }
        }
        tx.commit();
    }
    std::vector<Figure> figures;
    // 550 000 with these constants: an average item has 25 moves, and a FIFO item 30, because 5 of
    // its 12 issues are split over two layers.
    const qint64 moves = db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves")).toLongLong();
    const views::Context ctx{*db, stockChief, QString(), QDate(2026, 3, 1), QDate(2026, 3, 20), QString(),
                             QDate(), QDate(), false};
    // Each screen against the least SQL of its rows: every goods item with
    // its moves summed up to the day in one grouped pass (and the turnover's
    // opening, receipts, issues and closing in the same pass), checked to
    // give the same rows and totals.
    int rows = 0;
    QString shownTotal;
    QString leastTotal;
    int leastRows = 0;
    // Later than the last seeded move, so the closing on this day covers them all.
    const QDate end(2026, 3, 31);
    const Timed balances = bestOfMs(
        3,
        [&] {
            const views::Table t = views::stockBalancesView(ctx);
            rows = int(t.rows.size());
            // The last row of the screen is its total, and the last cell of that row the closing
            // value. This extra row is why the check below expects leastRows + 1.
            shownTotal = t.rows.isEmpty() ? QString() : t.rows.constLast().cells.constLast().text;
        },
        [&] {
            const StockFloor floor = stockFloor(*db, QDate(), end);
            leastRows = floor.rows;
            leastTotal = Money{floor.closingValue}.toString();
        });
    for (const Figure &f : ratioFigures(QStringLiteral("stock balances screen, 20 000 items"),
                                        QStringLiteral("stock balances, least SQL of the same rows"), balances,
                                        QStringLiteral("goal: under 2 000 ms; best of 3, in turn with its floor; %1 rows "
                                                       "over %2 moves, total %3; %4")
                                            .arg(rows)
                                            .arg(moves)
                                            .arg(shownTotal)
                                            .arg(agreement(rows == leastRows + 1 && shownTotal == leastTotal,
                                                           QStringLiteral("rows"))),
                                        2.5))
        figures.push_back(f);
    QStringList shownTotals;
    QStringList leastTotals;
    const Timed turnover = bestOfMs(
        3,
        [&] {
            const views::Table t = views::stockTurnoverView(ctx);
            rows = int(t.rows.size());
            // The lambda runs three times; without this the cells of each round would be added to
            // those of the round before, and the totals could not match.
            shownTotals.clear();
            if (!t.rows.isEmpty()) {
                for (const views::Cell &c : t.rows.constLast().cells)
                    shownTotals << c.text;
            }
        },
        [&] {
            const StockFloor floor = stockFloor(*db, ctx.period, end);
            leastRows = floor.rows;
            // The nine cells of the total row in the order of the screen, blank ones included,
            // because the two lists are compared as a whole. A column added to the screen has to
            // be added here too.
            leastTotals = QStringList{QStringLiteral("Общо"), QString(), Money{floor.openingValue}.toString(), QString(),
                                      Money{floor.inValue}.toString(), QString(), Money{floor.outValue}.toString(),
                                      QString(), Money{floor.closingValue}.toString()};
        });
    for (const Figure &f : ratioFigures(QStringLiteral("stock turnover screen, 20 000 items"),
                                        QStringLiteral("stock turnover, least SQL of the same rows"), turnover,
                                        QStringLiteral("goal: under 2 000 ms; best of 3, in turn with its floor; %1 rows, "
                                                       "totals %2; %3")
                                            .arg(rows)
                                            .arg(shownTotals.join(QLatin1Char(' ')).simplified())
                                            .arg(agreement(rows == leastRows + 1 && shownTotals == leastTotals,
                                                           QStringLiteral("rows"))),
                                        2.5))
        figures.push_back(f);

    const qint64 client = [&] {
        db->exec(QStringLiteral("INSERT INTO partners (name, country, vat_number) VALUES ('Клиент ООД', 'BG', 'BG123456786')"));
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }();
    int sale = 0;
    QString problem;
    // Each call uses up 200 fresh items and the next number of `sale`, so repeated calls are alike
    // in work but never share an item. A refusal is kept in `problem` and reported after the runs.
    const auto postSale = [&] {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 4, 10);
        in.partnerId = client;
        // Sale 0 takes the ids 1, 3, up to 399, sale 1 those from 401 to 799, and the tenth sale
        // ends at 3999.
        for (int l = 0; l < saleLines; ++l) {
            DocLine line;
            // Odd ids are the FIFO items; each sale takes its own.
            line.itemId = 1 + 2 * (sale * saleLines + l);
            // Three units fit into the oldest open layer: the seeding issues 72 units, seven
            // layers of 10 and 2 units of the eighth, which leaves 8 there. Each line thus writes
            // exactly one issue move, and the count checked below relies on it.
            line.quantity = Decimal{3 * Decimal::scale};
            line.price = Decimal{25 * Decimal::scale};
            in.docLines.append(line);
        }
        ++sale;
        const IdResult r = DocumentService(*db, stockChief, PostingAccounts::standard()).save(in, true);
        if (!r.ok())
            problem = r.error;
    };
    // The sale with its FIFO issue and the same sale without its stock
    // part (what the posting itself costs) in turn, each on items of its
    // own, so that a busy machine slows both alike.
    const auto issuing = [&](bool on) {
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('stock.sale_issue', ?)"),
                 {on ? QStringLiteral("1") : QStringLiteral("0")});
    };
    // Starts above any possible time, so the first run of each side always replaces it.
    Timed best{1e300, 1e300};
    constexpr int runs = 5;
    for (int run = 0; run < runs; ++run) {
        // The switch is set outside medianMs, so writing it is not part of either time. Each
        // measurement is of one sale, as the lowest over the runs is what counts.
        issuing(true);
        best.work = std::min(best.work, medianMs(1, postSale));
        issuing(false);
        best.floor = std::min(best.floor, medianMs(1, postSale));
    }
    issuing(true);
    // The seeded moves belong to no document, so this counts only what the sales wrote. The five
    // with issuing on give 5 * 200 = 1000 moves; the five with it off should add none.
    const qint64 issueMoves =
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id IS NOT NULL")).toLongLong();
    // A sale refused, or one that issued other than its lines (each takes
    // one layer of its own item), times other work: the check fails it.
    QString note = QStringLiteral("goal: under 60 ms; best of %1, in turn with its floor; %2 issue moves")
                       .arg(runs)
                       .arg(issueMoves);
    if (!problem.isEmpty())
        note = QStringLiteral("ERROR: the sale was refused: ") + problem;
    else if (issueMoves != qint64(runs) * saleLines)
        note = QStringLiteral("ERROR: the sales wrote %1 issue moves, not %2").arg(issueMoves).arg(runs * saleLines);
    // The writes the layers require (a move per line, each kept in its
    // layer and place by the triggers) take about half the floor on their
    // own: the issue may cost up to 1,8 times the sale without it.
    const std::vector<Figure> timed =
        ratioFigures(QStringLiteral("posting a 200-line sale, FIFO issue"),
                     QStringLiteral("the same sale without issuing stock"), best, note, 1.8);
    figures.insert(figures.end(), timed.begin(), timed.end());

    // Reversing a document and deleting one look up its moves by document,
    // among the company's half million. Each beside the same rows written
    // by SQL alone in one transaction that takes the same lock, with the
    // audit entry of its changes: the reversal's document, its entries
    // and VAT entries copied with their amounts turned, the moves
    // back to the layers they came from; the draft deleted with what it
    // holds. Each works on a sale or a draft of its own, in turn.
    QList<qint64> issued;
    {
        // Only the sales that issued stock have moves, so the list holds five documents. It is
        // read in full before the first reversal, whose own moves would otherwise bring new
        // documents into it.
        QSqlQuery q = db->exec(QStringLiteral("SELECT DISTINCT document_id FROM stock_moves WHERE document_id IS NOT NULL "
                                              "ORDER BY 1"));
        while (q.next())
            issued << q.value(0).toLongLong();
    }
    // Builds the copy from the columns the table has now, so a column added to the schema is
    // copied without a change here. Given amount_cents as turned, the SELECT holds -amount_cents
    // in its place. The first parameter is the new document and the second the one copied; id is
    // left out so that the copies get their own.
    const auto copyOf = [&](const QString &table, const QStringList &turned) {
        QStringList columns;
        QStringList values;
        QSqlQuery info = db->exec(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table));
        while (info.next()) {
            const QString column = info.value(0).toString();
            if (column == QLatin1String("id") || column == QLatin1String("document_id"))
                continue;
            columns << column;
            values << (turned.contains(column) ? QStringLiteral("-") + column : column);
        }
        return QStringLiteral("INSERT INTO %1 (document_id, %2) SELECT ?, %3 FROM %1 WHERE document_id = ? ORDER BY id")
            .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    };
    const QString entriesCopy = copyOf(QStringLiteral("entries"), {QStringLiteral("amount_cents"), QStringLiteral("fx_amount_cents")});
    const QString vatCopy = copyOf(QStringLiteral("vat_entries"), {QStringLiteral("base_cents"), QStringLiteral("vat_cents")});
    // Four counts in one text, in the order entries, document lines, VAT entries, stock moves, so
    // that two documents can be compared, or one tested for having nothing left, with a single
    // comparison.
    const auto rowsOf = [&](qint64 document) {
        return db->scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM entries WHERE document_id = ?) || ' ' || (SELECT "
                                         "COUNT(*) FROM document_lines WHERE document_id = ?) || ' ' || (SELECT COUNT(*) "
                                         "FROM vat_entries WHERE document_id = ?) || ' ' || (SELECT COUNT(*) FROM "
                                         "stock_moves WHERE document_id = ?)"),
                          {document, document, document, document})
            .toString();
    };
    // Returns the id of the reversal it wrote. The document row goes in first, since the copies
    // need its id, and the status becomes posted only when they are all in place.
    const auto floorReversal = [&](qint64 sale) {
        db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        keptExec(*db, QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, basis, storno_of, "
                                     "paid, vat_base_cents, vat_amount_cents, vat_rate_micros, created_by) SELECT 'СТ', "
                                     "kind, number, '2026-04-11', partner_id, 'Сторно на ' || type_code || ' ' || number, "
                                     "id, 1, -vat_base_cents, -vat_amount_cents, vat_rate_micros, 'bench' FROM documents "
                                     "WHERE id = ?"),
                 {sale});
        const qint64 reversal = keptScalar(*db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (const QString &copy : {entriesCopy, vatCopy})
            keptExec(*db, copy, {reversal, sale});
        // A move drawn from a layer goes back to that same layer: an issue of -3000 becomes +3000
        // with the same layer_id. A move without a layer that is not a transfer opened one itself,
        // so its reversal names that move's own id; a transfer without a layer stays without.
        keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                     "note, warehouse_id, lot_id, kind, layer_id) SELECT item_id, ?, '2026-04-11', "
                                     "-qty_milli, -value_cents, 'Сторно', warehouse_id, lot_id, kind, CASE WHEN layer_id "
                                     "IS NOT NULL THEN layer_id WHEN substr(kind, 1, 8) <> 'transfer' THEN id END FROM "
                                     "stock_moves WHERE document_id = ?"),
                 {reversal, sale});
        keptExec(*db, QStringLiteral("UPDATE documents SET status = 'posted', posted_by = 'bench', posted_at = "
                                     "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?"),
                 {reversal});
        keptExec(*db, QString::fromLatin1(auditEntryWithChanges),
                 {QStringLiteral("bench"), QStringLiteral("Сторниран документ"), QStringLiteral("document"), reversal});
        keptExec(*db, QString::fromLatin1(auditCaptureEmptied));
        db->exec(QStringLiteral("COMMIT"));
        return reversal;
    };
    IdResult reversed;
    QString problemReversing;
    QString shownRows;
    QString leastReversal;
    Timed storno{1e300, 1e300};
    int stornoRounds = 0;
    // Takes the sales in pairs, one for the program and the next for the SQL. Five sales make two
    // rounds, with the fifth left over. The counter moves in the loop header, so a round broken
    // off by a refusal is not counted.
    for (qsizetype at = 0; at + 1 < issued.size() && problemReversing.isEmpty(); at += 2, ++stornoRounds) {
        QElapsedTimer timer;
        timer.start();
        reversed = DocumentService(*db, stockChief, PostingAccounts::standard()).storno(issued.at(at), QDate(2026, 4, 11));
        storno.work = std::min(storno.work, timer.nsecsElapsed() / 1e6);
        if (!reversed.ok()) {
            problemReversing = reversed.error;
            break;
        }
        timer.restart();
        // The service hands back its refusals as a result, while the SQL here throws, so the two
        // sides need different handling to end in the same message.
        try {
            const qint64 reversal = floorReversal(issued.at(at + 1));
            storno.floor = std::min(storno.floor, timer.nsecsElapsed() / 1e6);
            leastReversal = rowsOf(reversal);
        } catch (const DbError &e) {
            problemReversing = QStringLiteral("the floor: ") + e.message;
            // The rollback closes the transaction that the failed floor may have left open. It
            // fails in turn when none was open, and that error is dropped in favour of the first
            // one, already kept.
            try {
                db->exec(QStringLiteral("ROLLBACK"));
            } catch (const DbError &) {
            }
        }
        shownRows = rowsOf(reversed.id);
    }
    for (const Figure &f :
         ratioFigures(QStringLiteral("reversing the 200-line FIFO sale"),
                      QStringLiteral("reversing a sale, the same rows by SQL alone"), storno,
                      problemReversing.isEmpty()
                          ? QStringLiteral("goal: under 150 ms; its 200 moves back to their layers; best of %1, in turn "
                                           "with its floor; entries, lines, VAT entries and moves %2; %3")
                                .arg(stornoRounds)
                                .arg(shownRows)
                                .arg(agreement(shownRows == leastReversal, QStringLiteral("rows")))
                          : QStringLiteral("ERROR: the reversal was refused: ") + problemReversing,
                      2))
        figures.push_back(f);

    DocumentInput draftInput;
    draftInput.typeCode = QStringLiteral("ФА");
    draftInput.date = QDate(2026, 4, 12);
    draftInput.partnerId = client;
    DocLine draftLine;
    // An even id, so an item at average cost, and one that no sale above has used.
    draftLine.itemId = 2;
    draftLine.quantity = Decimal{Decimal::scale};
    draftLine.price = Decimal{25 * Decimal::scale};
    draftInput.docLines.append(draftLine);
    QString problemDeleting;
    Timed removal{1e300, 1e300};
    bool gone = true;
    constexpr int removals = 5;
    for (int round = 0; round < removals && problemDeleting.isEmpty(); ++round) {
        // Two equal drafts, both saved before the clock starts: one for the service to delete, the
        // other for the SQL.
        const IdResult draft = DocumentService(*db, stockChief, PostingAccounts::standard()).save(draftInput, false);
        const IdResult other = DocumentService(*db, stockChief, PostingAccounts::standard()).save(draftInput, false);
        if (!draft.ok() || !other.ok()) {
            problemDeleting = draft.error + other.error;
            break;
        }
        QElapsedTimer timer;
        timer.start();
        const IdResult deleted = DocumentService(*db, stockChief, PostingAccounts::standard()).deleteDraft(draft.id);
        removal.work = std::min(removal.work, timer.nsecsElapsed() / 1e6);
        if (!deleted.ok()) {
            problemDeleting = deleted.error;
            break;
        }
        timer.restart();
        db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        // Only the document is named. Its lines have to go with it through the schema, and the
        // check after the clock turns false if a row of either draft remains.
        keptExec(*db, QStringLiteral("DELETE FROM documents WHERE id = ? AND status = 'draft'"), {other.id});
        keptExec(*db, QString::fromLatin1(auditEntryWithChanges),
                 {QStringLiteral("bench"), QStringLiteral("Изтрита чернова"), QStringLiteral("document"), other.id});
        keptExec(*db, QString::fromLatin1(auditCaptureEmptied));
        db->exec(QStringLiteral("COMMIT"));
        removal.floor = std::min(removal.floor, timer.nsecsElapsed() / 1e6);
        // Once false, `gone` stays false through the later rounds, so one draft that left
        // something behind is enough to show in the note. A query that finds no document gives an
        // invalid value.
        for (const qint64 id : {draft.id, other.id})
            gone = gone && rowsOf(id) == QLatin1String("0 0 0 0")
                && !db->scalar(QStringLiteral("SELECT 1 FROM documents WHERE id = ?"), {id}).isValid();
    }
    for (const Figure &f : ratioFigures(QStringLiteral("deleting a one-line draft invoice"),
                                        QStringLiteral("deleting a draft, the same rows by SQL alone"), removal,
                                        problemDeleting.isEmpty()
                                            ? QStringLiteral("goal: under 20 ms; best of %1, in turn with its floor; %2")
                                                  .arg(removals)
                                                  .arg(agreement(gone, QStringLiteral("rows")))
                                            : QStringLiteral("ERROR: the draft was not saved or deleted: ") + problemDeleting,
                                        2))
        figures.push_back(f);
    return figures;
}

} // namespace tolmo::bench
