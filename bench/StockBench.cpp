#include "StockBench.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/stock/StockService.h"
#include "views/stock/StockViews.h"

#include <QDir>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString stockChief = QStringLiteral("Главна");
constexpr int stockItems = 20000;
constexpr int movesPerItem = 25;
constexpr int saleLines = 200;

} // namespace

std::vector<Figure> stockFigures(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("stock.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Склад ООД");
    info.eik = QStringLiteral("123456786");
    // The sale charges VAT, which only a registered company may.
    info.vatNumber = QStringLiteral("BG123456786");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, stockChief);
    if (!created.ok())
        return {{QStringLiteral("stock company"), 0, QStringLiteral("s"),
                 QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    {
        // Every item takes in 10 units and issues 6 in turn over the first
        // quarter, so each keeps stock and a few FIFO layers. The issues of
        // FIFO items name the layers they draw on, oldest first, as the
        // program writes them.
        Transaction tx(*db);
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
                const QString day = isoDate(QDate(2026, 1, 1).addDays(m * 3));
                if (m % 2 == 0) {
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind) VALUES (?, ?, 10000, ?, 'receipt')"),
                             {item, day, 1000 + m * 10});
                    layers.append({keptScalar(*db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong(), 10000,
                                   1000 + m * 10});
                    continue;
                }
                if (!fifo) {
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind) VALUES (?, ?, -6000, -600, 'issue')"),
                             {item, day});
                    continue;
                }
                for (qint64 wanted = 6000; wanted > 0 && !layers.isEmpty();) {
                    Layer &oldest = layers.first();
                    const qint64 take = std::min(wanted, oldest.qty);
                    const qint64 value = take == oldest.qty ? oldest.value : oldest.value * take / oldest.qty;
                    keptExec(*db, QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                                 "kind, layer_id) VALUES (?, ?, ?, ?, 'issue', ?)"),
                             {item, day, -take, -value, oldest.move});
                    oldest.qty -= take;
                    oldest.value -= value;
                    wanted -= take;
                    if (oldest.qty == 0)
                        layers.removeFirst();
                }
            }
        }
        tx.commit();
    }
    std::vector<Figure> figures;
    const qint64 moves = db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves")).toLongLong();
    const views::Context ctx{*db, stockChief, QString(), QDate(2026, 3, 1), QDate(2026, 3, 20), QString(),
                             QDate(), QDate(), false};
    int rows = 0;
    const double balances = medianMs(3, [&] { rows = int(views::stockBalancesView(ctx).rows.size()); });
    figures.push_back({QStringLiteral("stock balances screen, 20 000 items"), balances, QStringLiteral("ms"),
                       QStringLiteral("goal: under 2 000 ms; median of 3; %1 rows over %2 moves").arg(rows).arg(moves)});
    const double turnover = medianMs(3, [&] { rows = int(views::stockTurnoverView(ctx).rows.size()); });
    figures.push_back({QStringLiteral("stock turnover screen, 20 000 items"), turnover, QStringLiteral("ms"),
                       QStringLiteral("goal: under 2 000 ms; median of 3; %1 rows").arg(rows)});

    const qint64 client = [&] {
        db->exec(QStringLiteral("INSERT INTO partners (name, country, vat_number) VALUES ('Клиент ООД', 'BG', 'BG123456786')"));
        return db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }();
    int sale = 0;
    QString problem;
    const auto postSale = [&] {
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 4, 10);
        in.partnerId = client;
        for (int l = 0; l < saleLines; ++l) {
            DocLine line;
            // Odd ids are the FIFO items; each sale takes its own.
            line.itemId = 1 + 2 * (sale * saleLines + l);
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
    Timed best{1e300, 1e300};
    constexpr int runs = 5;
    for (int run = 0; run < runs; ++run) {
        issuing(true);
        best.work = std::min(best.work, medianMs(1, postSale));
        issuing(false);
        best.floor = std::min(best.floor, medianMs(1, postSale));
    }
    issuing(true);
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
    // among the company's half million.
    const qint64 firstSale =
        db->scalar(QStringLiteral("SELECT MIN(id) FROM documents WHERE status = 'posted' AND type_code = 'ФА'"))
            .toLongLong();
    IdResult reversed;
    const double storno = medianMs(1, [&] {
        reversed = DocumentService(*db, stockChief, PostingAccounts::standard()).storno(firstSale, QDate(2026, 4, 11));
    });
    figures.push_back({QStringLiteral("reversing the 200-line FIFO sale"), storno, QStringLiteral("ms"),
                       reversed.ok() ? QStringLiteral("goal: under 150 ms; its 200 moves back to their layers")
                                     : QStringLiteral("ERROR: the reversal was refused: ") + reversed.error});
    DocumentInput draftInput;
    draftInput.typeCode = QStringLiteral("ФА");
    draftInput.date = QDate(2026, 4, 12);
    draftInput.partnerId = client;
    DocLine draftLine;
    draftLine.itemId = 2;
    draftLine.quantity = Decimal{Decimal::scale};
    draftLine.price = Decimal{25 * Decimal::scale};
    draftInput.docLines.append(draftLine);
    const IdResult draft = DocumentService(*db, stockChief, PostingAccounts::standard()).save(draftInput, false);
    IdResult deleted;
    const double removal = medianMs(1, [&] {
        deleted = DocumentService(*db, stockChief, PostingAccounts::standard()).deleteDraft(draft.id);
    });
    figures.push_back({QStringLiteral("deleting a one-line draft invoice"), removal, QStringLiteral("ms"),
                       draft.ok() && deleted.ok()
                           ? QStringLiteral("goal: under 20 ms")
                           : QStringLiteral("ERROR: the draft was not saved or deleted: ") + draft.error + deleted.error});
    return figures;
}

} // namespace tolmo::bench
