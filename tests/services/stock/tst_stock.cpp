#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/admin/IntegrityService.h"
#include "services/stock/DocumentStock.h"
#include "services/stock/StockLayers.h"
#include "services/stock/StockService.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

const QDate jan10(2026, 1, 10);
const QDate jan20(2026, 1, 20);
const QDate jan31(2026, 1, 31);

// A company with the few accounts stock postings touch, and helpers that
// write documents and moves the way posting leaves them.
class StockCompany {
public:
    StockCompany() : db(Database::openInMemory())
    {
        const char *const accounts[][2] = {{"304", "active"},  {"401", "passive"}, {"411", "active"},
                                           {"4531", "active"}, {"4532", "passive"}, {"702", "income"},
                                           {"602", "expense"}, {"703", "income"}};
        for (const auto &a : accounts)
            db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES (?, ?, ?)"),
                     {QString::fromLatin1(a[0]), QStringLiteral("Сметка %1").arg(QString::fromLatin1(a[0])),
                      QString::fromLatin1(a[1])});
    }

    qint64 item(const QString &name, const QString &valuation = QStringLiteral("average"),
                const QString &tracking = QString(), const QString &kind = QStringLiteral("goods"),
                const QString &unit = QStringLiteral("бр"))
    {
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind, valuation, tracking) VALUES (?, ?, ?, ?, ?, ?)"),
                 {QStringLiteral("C%1").arg(++items), name, unit, kind, valuation, tracking.isNull() ? QStringLiteral("") : tracking});
        return db->scalar(QStringLiteral("SELECT MAX(id) FROM stock_items")).toLongLong();
    }

    qint64 lot(qint64 itemId, const QString &number, const QString &expiry = QString())
    {
        db->exec(QStringLiteral("INSERT INTO stock_lots (item_id, lot_no, expiry_date) VALUES (?, ?, ?)"),
                 {itemId, number, expiry.isEmpty() ? QVariant() : QVariant(expiry)});
        return db->scalar(QStringLiteral("SELECT MAX(id) FROM stock_lots")).toLongLong();
    }

    // A draft document with one entry line, so that it may be posted.
    qint64 document(const QString &type, const QString &kind, const QDate &date, qint64 stornoOf = 0)
    {
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, storno_of) VALUES (?, ?, ?, ?)"),
                 {type, kind, isoDate(date), stornoOf ? QVariant(stornoOf) : QVariant()});
        const qint64 id = db->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, '411', '702', 100)"),
                 {id});
        return id;
    }

    void post(qint64 id)
    {
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {QString::number(id), id});
    }

    void move(qint64 itemId, const QDate &date, qint64 qty, qint64 cents, qint64 documentId = 0, qint64 lotId = 0,
              qint64 warehouse = 1, const QString &kind = QStringLiteral(""))
    {
        db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                                "lot_id, warehouse_id, kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {itemId, documentId ? QVariant(documentId) : QVariant(), isoDate(date), qty, cents,
                  lotId ? QVariant(lotId) : QVariant(), warehouse, kind});
    }

    // An invoice or protocol as loaded for posting, with item lines.
    Document invoice(qint64 id, const QString &type, DocKind kind, const QDate &date, const QList<DocLine> &lines) const
    {
        Document doc;
        doc.id = id;
        doc.typeCode = type;
        doc.kind = kind;
        doc.date = date;
        doc.docLines = lines;
        return doc;
    }

    // Receives qty units worth cents through a posted purchase.
    qint64 purchase(qint64 itemId, const QDate &date, qint64 units, qint64 cents)
    {
        const qint64 id = document(QStringLiteral("ФП"), QStringLiteral("buy"), date);
        DocumentStock(*db, QString()).apply(invoice(id, QStringLiteral("ФП"), DocKind::buy, date,
                                                    {line(itemId, units, cents, 0, QStringLiteral("ПДК"))}));
        post(id);
        return id;
    }

    // Receipts of 10 at 10,00 and 10 at 20,00 on jan10, the second reversed
    // on that date by a storno not yet posted; the storno's id.
    qint64 reverseSecondOfTwoReceipts(qint64 itemId, const QDate &date)
    {
        purchase(itemId, jan10, 10, 10000);
        const qint64 second = purchase(itemId, jan10, 10, 20000);
        const qint64 storno = document(QStringLiteral("СТ"), QStringLiteral("order"), date, second);
        DocumentStock(*db, QString()).reverse(second, storno, date);
        return storno;
    }

    static DocLine line(qint64 itemId, qint64 units, qint64 baseCents, qint64 vatCents, const QString &deal,
                        const QString &account = QStringLiteral("702"))
    {
        DocLine l;
        l.itemId = itemId;
        l.quantity = Decimal{units * Decimal::scale};
        l.base = Money{baseCents};
        l.vat = Money{vatCents};
        l.dealCode = deal;
        l.accountCode = account;
        return l;
    }

    StockService stock() const { return StockService(*db, QString()); }
    qint64 count(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values).toLongLong(); }

    std::unique_ptr<Database> db;
    int items = 0;
};

} // namespace

class TestStock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatQty_data()
    {
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("half") << qint64(1500) << "1,5";
        QTest::newRow("negative quarter") << qint64(-250) << "-0,25";
        QTest::newRow("thousandth") << qint64(1001) << "1,001";
        QTest::newRow("whole") << qint64(7000) << "7";
        QTest::newRow("negative whole") << qint64(-3000) << "-3";
        QTest::newRow("eighth") << qint64(125) << "0,125";
        QTest::newRow("large") << qint64(9007199254740993) << "9007199254740,993";
    }
    void formatQty()
    {
        QFETCH(qint64, qty);
        QFETCH(QString, text);
        QCOMPARE(StockService::formatQty(qty), text);
    }

    void parseQty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<bool>("valid");
        QTest::newRow("comma") << "1,5" << qint64(1500) << true;
        QTest::newRow("blanks") << "  2 " << qint64(2000) << true;
        QTest::newRow("trailing zeros") << "1,2500" << qint64(1250) << true;
        QTest::newRow("four decimals") << "0,0005" << qint64(0) << false;
        QTest::newRow("letters") << "abc" << qint64(0) << false;
        QTest::newRow("negative") << "-1" << qint64(-1000) << true;
    }
    void parseQty()
    {
        QFETCH(QString, text);
        QFETCH(qint64, qty);
        QFETCH(bool, valid);
        const std::optional<qint64> parsed = StockService::parseQty(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, qty);
    }

    void itemsAndSwitch()
    {
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        c.item(QStringLiteral("Монтаж"), QStringLiteral("average"), QString(), QStringLiteral("service"));
        QCOMPARE(c.stock().items(QString()).size(), 2);
        QCOMPARE(c.stock().items(QStringLiteral("service")).size(), 1);
        const std::optional<StockItem> it = c.stock().item(bolt);
        QVERIFY(it);
        QCOMPARE(it->name, QStringLiteral("Болт"));
        QCOMPARE(it->account, QStringLiteral("304"));
        QCOMPARE(it->salePrice, Decimal{});
        QVERIFY(!c.stock().item(999));
        QVERIFY(c.stock().saleIssues());
        c.db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'stock.sale_issue'"));
        QVERIFY(c.stock().saleIssues());
        c.db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('stock.sale_issue', '0')"));
        QVERIFY(!c.stock().saleIssues());
    }

    // Moves count without a document, with a posted one, or with the one
    // being posted; drafts never.
    void countedMoves()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"));
        c.move(item, jan10, 5000, 500);
        const qint64 draft = c.document(QStringLiteral("ФП"), QStringLiteral("buy"), jan10);
        c.move(item, jan10, 3000, 300, draft);
        const qint64 posted = c.document(QStringLiteral("ФП"), QStringLiteral("buy"), jan10);
        c.move(item, jan10, 2000, 200, posted, 0, 2);
        c.post(posted);
        c.move(item, jan20, 1000, 100);

        const StockService s = c.stock();
        QCOMPARE(s.onHand(item, jan10, 0, 0), qint64(7000));
        QCOMPARE(s.onHand(item, jan10, 0, 0, draft), qint64(10000));
        QCOMPARE(s.onHand(item, jan10, 1, 0), qint64(5000));
        QCOMPARE(s.onHand(item, jan10, 2, 0), qint64(2000));
        QCOMPARE(s.onHand(item, jan31, 0, 0), qint64(8000));
        QCOMPARE(s.bookValue(item, jan10, 0), qint64(700));
        QCOMPARE(s.bookValue(item, jan10, 0, draft), qint64(1000));
        c.db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, adj_date, value_cents, kind) "
                                  "VALUES (?, ?, -50, 'impairment')"),
                   {item, isoDate(jan20)});
        QCOMPARE(s.bookValue(item, jan10, 0), qint64(700));
        QCOMPARE(s.bookValue(item, jan31, 0), qint64(750));
    }

    void planRefusals_data()
    {
        QTest::addColumn<int>("itemKind"); // 0 goods, 1 service, 2 missing
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<QString>("error");
        QTest::newRow("service") << 1 << qint64(1000) << "Изберете стока.";
        QTest::newRow("missing item") << 2 << qint64(1000) << "Изберете стока.";
        QTest::newRow("zero") << 0 << qint64(0) << "Количеството трябва да е положително.";
        QTest::newRow("negative") << 0 << qint64(-5) << "Количеството трябва да е положително.";
        QTest::newRow("shortage") << 0 << qint64(3000) << "Наличност на Болт към 31.01.2026: 2,5 бр, а се изписват 3. Заприходете стоката.";
    }
    void planRefusals()
    {
        QFETCH(int, itemKind);
        QFETCH(qint64, qty);
        QFETCH(QString, error);
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        const qint64 work = c.item(QStringLiteral("Монтаж"), QStringLiteral("average"), QString(), QStringLiteral("service"));
        c.move(bolt, jan10, 2500, 250);
        const qint64 id = itemKind == 0 ? bolt : itemKind == 1 ? work : 999;
        QString message;
        QVERIFY(c.stock().planIssue(id, qty, jan31, 1, 0, &message).isEmpty());
        QCOMPARE(message, error);
        QVERIFY(c.stock().planIssue(id, qty, jan31, 1, 0).isEmpty()); // no error text wanted
    }

    void negativeStockShowsZero()
    {
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        c.move(bolt, jan10, -2000, -200);
        QString message;
        QVERIFY(c.stock().planIssue(bolt, 1000, jan31, 0, 0, &message).isEmpty());
        QCOMPARE(message, QStringLiteral("Наличност на Болт към 31.01.2026: 0 бр, а се изписват 1. Заприходете стоката."));
    }

    void averageValue()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"));
        c.move(item, jan10, 4000, 60000);
        c.move(item, jan10, 6000, 40000);
        const QList<IssuePart> parts = c.stock().planIssue(item, 3000, jan31, 1, 0);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].lotId, qint64(0));
        QCOMPARE(parts[0].qty, qint64(3000));
        QCOMPARE(parts[0].value.cents, qint64(30000));
        // The whole quantity takes the whole book value, write-downs included.
        c.db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, adj_date, value_cents, kind) "
                                  "VALUES (?, ?, -1, 'impairment')"),
                   {item, isoDate(jan10)});
        QCOMPARE(c.stock().planIssue(item, 10000, jan31, 1, 0).first().value.cents, qint64(99999));
    }

    void averageSpreadOverLots()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Мляко"), QStringLiteral("average"), QStringLiteral("lot"));
        const qint64 a = c.lot(item, QStringLiteral("A"), QStringLiteral("2026-02-01"));
        const qint64 b = c.lot(item, QStringLiteral("B"), QStringLiteral("2026-03-01"));
        c.move(item, jan10, 2000, 40000, 0, a);
        c.move(item, jan10, 8000, 60000, 0, b);
        const QList<IssuePart> parts = c.stock().planIssue(item, 3000, jan31, 1, 0);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].lotId, a);
        QCOMPARE(parts[0].qty, qint64(2000));
        QCOMPARE(parts[0].value.cents, qint64(20000));
        QCOMPARE(parts[1].lotId, b);
        QCOMPARE(parts[1].qty, qint64(1000));
        QCOMPARE(parts[1].value.cents, qint64(10000));
    }

    void lotsByExpiry()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Мляко"), QStringLiteral("average"), QStringLiteral("lot"));
        const qint64 a = c.lot(item, QStringLiteral("A"), QStringLiteral("2026-03-01"));
        const qint64 b = c.lot(item, QStringLiteral("B"));
        const qint64 cc = c.lot(item, QStringLiteral("C"), QStringLiteral("2026-02-15"));
        c.move(item, jan10, 5000, 500, 0, b);
        c.move(item, jan10, 2000, 200, 0, a);
        c.move(item, jan10, 1000, 100, 0, cc);
        const QList<IssuePart> parts = c.stock().planIssue(item, 4000, jan31, 1, 0);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].lotId, cc);
        QCOMPARE(parts[0].qty, qint64(1000));
        QCOMPARE(parts[1].lotId, a);
        QCOMPARE(parts[1].qty, qint64(2000));
        QCOMPARE(parts[2].lotId, b);
        QCOMPARE(parts[2].qty, qint64(1000));
        QCOMPARE(parts[0].value.cents + parts[1].value.cents + parts[2].value.cents, qint64(400));

        QString message;
        QVERIFY(c.stock().planIssue(item, 9000, jan31, 1, 0, &message).isEmpty());
        QCOMPARE(message, QStringLiteral("Наличност на Мляко към 31.01.2026: 8 бр, а се изписват 9. Заприходете стоката."));
        // Another warehouse holds none of the lots.
        QVERIFY(c.stock().planIssue(item, 1000, jan31, 2, 0, &message).isEmpty());
        // Past C's expiry the plan leaves C alone and says so; C named
        // still leaves.
        const QDate feb20(2026, 2, 20);
        const QList<IssuePart> fresh = c.stock().planIssue(item, 4000, feb20, 1, 0);
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh[0].lotId, a);
        QCOMPARE(fresh[1].lotId, b);
        QVERIFY(c.stock().planIssue(item, 8000, feb20, 1, 0, &message).isEmpty());
        QCOMPARE(message, QStringLiteral("Наличност на Мляко към 20.02.2026: 7 бр (и още 1 бр с изтекъл срок на годност), а се "
                                        "изписват 8. Заприходете стоката."));
        const QList<IssuePart> named = c.stock().planIssue(item, 1000, feb20, 1, cc);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named[0].lotId, cc);
    }

    void specificLots()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Часовник"), QStringLiteral("specific"), QStringLiteral("serial"));
        const qint64 a = c.lot(item, QStringLiteral("S1"), QStringLiteral("2026-02-01"));
        const qint64 b = c.lot(item, QStringLiteral("S2"), QStringLiteral("2026-03-01"));
        c.move(item, jan10, 1000, 30000, 0, a);
        c.move(item, jan10, 3000, 10000, 0, b);
        const QList<IssuePart> parts = c.stock().planIssue(item, 2000, jan31, 1, 0);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].value.cents, qint64(30000));
        QCOMPARE(parts[1].value.cents, qint64(3333));
        // A named lot is issued from alone.
        const QList<IssuePart> named = c.stock().planIssue(item, 3000, jan31, 1, b);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named[0].lotId, b);
        QCOMPARE(named[0].value.cents, qint64(10000));
    }

    void fifo_data()
    {
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<qint64>("value");
        // Receipts of 10 for 1000 and 10 for 2000, 5 issued earlier.
        QTest::newRow("across two layers") << qint64(8000) << qint64(1100);
        QTest::newRow("inside the first layer") << qint64(5000) << qint64(500);
        QTest::newRow("into the second") << qint64(6000) << qint64(700);
        // 9 of the second layer would make 2300, more than the book value
        // of 2250 (the earlier issue left at the average): the average wins.
        QTest::newRow("beyond the book value") << qint64(14000) << qint64(2100);
    }
    void fifo()
    {
        QFETCH(qint64, qty);
        QFETCH(qint64, value);
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
        c.move(item, jan10, 10000, 1000);
        c.move(item, jan10, 10000, 2000);
        c.move(item, jan10, -5000, -750, 0, 0, 1, QStringLiteral("issue"));
        // Transfers move stock between warehouses and make no layer.
        c.move(item, jan10, -1000, -150, 0, 0, 1, QStringLiteral("transfer_out"));
        c.move(item, jan10, 1000, 150, 0, 0, 2, QStringLiteral("transfer_in"));
        // One part per layer drawn on, all without a lot.
        const QList<IssuePart> parts = c.stock().planIssue(item, qty, jan31, 1, 0);
        QVERIFY(!parts.isEmpty());
        qint64 total = 0;
        for (const IssuePart &part : parts) {
            QCOMPARE(part.lotId, qint64(0));
            total += part.value.cents;
        }
        QCOMPARE(total, value);
    }

    void fifoLandedCostsAndFallback()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
        c.move(item, jan10, 10000, 1000);
        const qint64 first = c.count(QStringLiteral("SELECT MAX(id) FROM stock_moves"));
        c.move(item, jan20, 10000, 2000);
        c.db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, move_id, adj_date, value_cents, kind) "
                                  "VALUES (?, ?, ?, 200, 'landed')"),
                   {item, first, isoDate(jan20)});
        // The landed cost belongs to the first layer: 5 of 10 for 1200 cost 600.
        QCOMPARE(c.stock().planIssue(item, 5000, jan31, 1, 0).first().value.cents, qint64(600));

        // Only transfers in: no layer, so the average value.
        const qint64 moved = c.item(QStringLiteral("Гайка"), QStringLiteral("fifo"));
        c.move(moved, jan10, 4000, 400, 0, 0, 1, QStringLiteral("transfer_in"));
        QCOMPARE(c.stock().planIssue(moved, 1000, jan31, 1, 0).first().value.cents, qint64(100));
    }

    // A reversed receipt and its storno copy leave the cost layers: after
    // receipts of 10 at 10,00 and 10 at 20,00 and the storno of the second,
    // 5 leave at 50,00 and the 5 left are worth 50,00.
    void fifoIgnoresReversedReceipt()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
        const qint64 storno = c.reverseSecondOfTwoReceipts(item, jan20);
        // Before its storno is posted the reversal does not count.
        QCOMPARE(c.stock().planIssue(item, 5000, jan31, 1, 0).first().value.cents, qint64(5000));
        c.post(storno);
        QCOMPARE(c.stock().onHand(item, jan31, 0, 0), qint64(10000));
        QCOMPARE(c.stock().bookValue(item, jan31, 0), qint64(10000));

        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan31);
        DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan31,
                                                        {StockCompany::line(item, 5, 15000, 3000, QStringLiteral("20"))}));
        c.post(sale);
        QCOMPARE(c.count(QStringLiteral("SELECT amount_cents FROM entries WHERE document_id = ? AND line_no = 2"), {sale}),
                 qint64(5000));
        QCOMPARE(c.stock().onHand(item, jan31, 0, 0), qint64(5000));
        QCOMPARE(c.stock().bookValue(item, jan31, 0), qint64(5000));
        // The next 5 leave at the first receipt's price too.
        QCOMPARE(c.stock().planIssue(item, 4000, jan31, 1, 0).first().value.cents, qint64(4000));
    }

    // A receipt reversed later has no units to give an issue dated before
    // its reversal either: the reversal took them all, so an issue back-dated
    // between the two cannot draw on a layer the reversal already emptied.
    void fifoBeforeTheReversalDate()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
        const qint64 storno = c.reverseSecondOfTwoReceipts(item, jan31);
        c.post(storno);
        const QList<IssuePart> parts = c.stock().planIssue(item, 8000, jan20, 1, 0);
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().value.cents, qint64(8000));
        QCOMPARE(c.stock().planIssue(item, 5000, jan31, 1, 0).first().value.cents, qint64(5000));
    }

    void purchaseReceipts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("deal");
        QTest::addColumn<int>("itemKind"); // 0 goods, 1 service, 2 tracked
        QTest::addColumn<qint64>("quantityMicros");
        QTest::addColumn<qint64>("value"); // -1: no move
        QTest::newRow("full credit") << "ФП" << int(DocKind::buy) << "ПДК" << 0 << qint64(2000000) << qint64(5000);
        QTest::newRow("no credit") << "ФП" << int(DocKind::buy) << "БДК" << 0 << qint64(2000000) << qint64(6000);
        QTest::newRow("partial credit 0.6") << "ФП" << int(DocKind::buy) << "ЧДК" << 0 << qint64(2000000) << qint64(5400);
        QTest::newRow("protocol adds no VAT") << "ПР" << int(DocKind::vop) << "БДК" << 0 << qint64(2000000) << qint64(5000);
        QTest::newRow("service") << "ФП" << int(DocKind::buy) << "ПДК" << 1 << qint64(2000000) << qint64(-1);
        QTest::newRow("tracked") << "ФП" << int(DocKind::buy) << "ПДК" << 2 << qint64(2000000) << qint64(-1);
        QTest::newRow("rounds to nothing") << "ФП" << int(DocKind::buy) << "ПДК" << 0 << qint64(499) << qint64(-1);
        QTest::newRow("one thousandth") << "ФП" << int(DocKind::buy) << "ПДК" << 0 << qint64(500) << qint64(5000);
    }
    void purchaseReceipts()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(QString, deal);
        QFETCH(int, itemKind);
        QFETCH(qint64, quantityMicros);
        QFETCH(qint64, value);
        StockCompany c;
        c.db->exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 600000)"));
        const qint64 item = itemKind == 1   ? c.item(QStringLiteral("Монтаж"), QStringLiteral("average"), QString(),
                                                     QStringLiteral("service"))
                            : itemKind == 2 ? c.item(QStringLiteral("Мляко"), QStringLiteral("average"), QStringLiteral("lot"))
                                            : c.item(QStringLiteral("Болт"));
        const qint64 id = c.document(type, kind == int(DocKind::buy) ? QStringLiteral("buy") : QStringLiteral("vop"), jan10);
        DocLine l = StockCompany::line(item, 0, 5000, 1000, deal);
        l.quantity = Decimal{quantityMicros};
        DocumentStock(*c.db, QString()).apply(c.invoice(id, type, DocKind(kind), jan10, {l}));
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT qty_milli, value_cents, kind, warehouse_id, lot_id, note, move_date "
                                                "FROM stock_moves WHERE document_id = ?"),
                                 {id});
        if (value < 0) {
            QVERIFY(!q.next());
            return;
        }
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), roundedDivide(quantityMicros, 1000));
        QCOMPARE(q.value(1).toLongLong(), value);
        QCOMPARE(q.value(2).toString(), QStringLiteral("receipt"));
        QCOMPARE(q.value(3).toLongLong(), qint64(1));
        QVERIFY(q.value(4).isNull());
        QCOMPARE(q.value(5).toString(), QString());
        QCOMPARE(q.value(6).toString(), QStringLiteral("2026-01-10"));
        QVERIFY(!q.next());
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {id}), qint64(1));
    }

    void partialCreditWithoutCoefficient()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"));
        const qint64 id = c.document(QStringLiteral("ФП"), QStringLiteral("buy"), jan10);
        DocumentStock(*c.db, QString()).apply(c.invoice(id, QStringLiteral("ФП"), DocKind::buy, jan10,
                                                        {StockCompany::line(item, 1, 5000, 1000, QStringLiteral("ЧДК"))}));
        QCOMPARE(c.count(QStringLiteral("SELECT value_cents FROM stock_moves WHERE document_id = ?"), {id}), qint64(6000));
    }

    void notesAndEmptyDocumentsMoveNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::newRow("credit note") << "КИ" << int(DocKind::sell);
        QTest::newRow("debit note") << "ДИ" << int(DocKind::sell);
    }
    void notesAndEmptyDocumentsMoveNothing()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Болт"));
        c.move(item, jan10, 10000, 1000);
        const qint64 id = c.document(type, QStringLiteral("sell"), jan20);
        DocumentStock(*c.db, QString()).apply(c.invoice(id, type, DocKind(kind), jan20,
                                                        {StockCompany::line(item, 1, 500, 100, QStringLiteral("20"))}));
        DocumentStock(*c.db, QString()).apply(c.invoice(id, QStringLiteral("ФА"), DocKind::sell, jan20, {}));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {id}), qint64(0));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {id}), qint64(1));
    }

    // A sale issues its goods at book value and posts that value as a cost
    // entry of the line.
    void saleAtBookValue()
    {
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        const qint64 nut = c.item(QStringLiteral("Гайка"), QStringLiteral("average"), QString(), QStringLiteral("goods"),
                                  QStringLiteral("кг"));
        const qint64 work = c.item(QStringLiteral("Монтаж"), QStringLiteral("average"), QString(), QStringLiteral("service"));
        c.purchase(bolt, jan10, 10, 10000);
        c.purchase(nut, jan10, 4, 1000);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        DocLine half = StockCompany::line(nut, 0, 800, 160, QStringLiteral("20"), QStringLiteral("703"));
        half.quantity = Decimal{1500000};
        DocLine free;
        free.description = QStringLiteral("Транспорт");
        DocumentStock(*c.db, QStringLiteral("Главна"))
            .apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20,
                             {StockCompany::line(bolt, 3, 9000, 1800, QStringLiteral("20")), free,
                              StockCompany::line(work, 1, 2000, 400, QStringLiteral("20")), half,
                              StockCompany::line(bolt, 7, 21000, 4200, QStringLiteral("20"))}));
        c.post(sale);

        QSqlQuery e = c.db->exec(QStringLiteral("SELECT line_no, debit_code, credit_code, amount_cents, note, "
                                                "quantity_micros, unit, item_id, partner_id FROM entries "
                                                "WHERE document_id = ? AND line_no > 1 ORDER BY line_no"),
                                 {sale});
        QVERIFY(e.next());
        QCOMPARE(e.value(0).toInt(), 2);
        QCOMPARE(e.value(1).toString(), QStringLiteral("702"));
        QCOMPARE(e.value(2).toString(), QStringLiteral("304"));
        QCOMPARE(e.value(3).toLongLong(), qint64(3000));
        QCOMPARE(e.value(4).toString(), QStringLiteral("Отчетна стойност: 3 бр Болт"));
        QCOMPARE(e.value(5).toLongLong(), qint64(3000000));
        QCOMPARE(e.value(6).toString(), QStringLiteral("бр"));
        QCOMPARE(e.value(7).toLongLong(), bolt);
        QVERIFY(e.value(8).isNull());
        QVERIFY(e.next());
        QCOMPARE(e.value(0).toInt(), 3);
        QCOMPARE(e.value(1).toString(), QStringLiteral("703"));
        QCOMPARE(e.value(3).toLongLong(), qint64(375));
        QCOMPARE(e.value(4).toString(), QStringLiteral("Отчетна стойност: 1,5 кг Гайка"));
        // The second line of the same item counts the first one's issue.
        QVERIFY(e.next());
        QCOMPARE(e.value(0).toInt(), 4);
        QCOMPARE(e.value(3).toLongLong(), qint64(7000));
        QVERIFY(!e.next());

        QSqlQuery m = c.db->exec(QStringLiteral("SELECT item_id, qty_milli, value_cents, kind, warehouse_id, lot_id, move_date "
                                                "FROM stock_moves WHERE document_id = ? ORDER BY id"),
                                 {sale});
        QVERIFY(m.next());
        QCOMPARE(m.value(0).toLongLong(), bolt);
        QCOMPARE(m.value(1).toLongLong(), qint64(-3000));
        QCOMPARE(m.value(2).toLongLong(), qint64(-3000));
        QCOMPARE(m.value(3).toString(), QStringLiteral("issue"));
        QCOMPARE(m.value(4).toLongLong(), qint64(1));
        QVERIFY(m.value(5).isNull());
        QCOMPARE(m.value(6).toString(), QStringLiteral("2026-01-20"));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {sale}), qint64(3));
        QCOMPARE(c.stock().onHand(bolt, jan31, 0, 0), qint64(0));
        QCOMPARE(c.stock().bookValue(bolt, jan31, 0), qint64(0));
        QCOMPARE(c.stock().bookValue(nut, jan31, 0), qint64(625));
    }

    // Deliveries of 10 at 1,00, 10 at 1,20 and 10 at 1,50 (30,00 in all,
    // 37,00 with the third): each line of a sale costs the oldest units
    // the lines before it left, first in, first out (СС 2, т. 9.2).
    void saleAcrossLayers_data()
    {
        QTest::addColumn<QList<qint64>>("units");
        QTest::addColumn<QList<qint64>>("costs");
        QTest::addColumn<qint64>("leftValue");
        QTest::newRow("inside the first delivery") << QList<qint64>{6} << QList<qint64>{600} << qint64(3100);
        // 4 left at 1,00 and 4 of the second at 1,20.
        QTest::newRow("two lines into the second") << QList<qint64>{6, 8} << QList<qint64>{600, 880} << qint64(2220);
        QTest::newRow("past the second into the third") << QList<qint64>{25} << QList<qint64>{2950} << qint64(750);
        // The last line takes what is left, 6 at 1,20 and 10 at 1,50.
        QTest::newRow("the whole stock") << QList<qint64>{6, 8, 16} << QList<qint64>{600, 880, 2220} << qint64(0);
    }
    void saleAcrossLayers()
    {
        QFETCH(QList<qint64>, units);
        QFETCH(QList<qint64>, costs);
        QFETCH(qint64, leftValue);
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
        c.purchase(bolt, jan10, 10, 1000);
        c.purchase(bolt, jan10, 10, 1200);
        c.purchase(bolt, jan10, 10, 1500);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        QList<DocLine> lines;
        for (const qint64 n : units)
            lines.append(StockCompany::line(bolt, n, n * 300, n * 60, QStringLiteral("20")));
        DocumentStock(*c.db, QStringLiteral("Главна"))
            .apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20, lines));
        c.post(sale);

        QSqlQuery e = c.db->exec(QStringLiteral("SELECT amount_cents FROM entries WHERE document_id = ? AND line_no > 1 "
                                                "AND credit_code = '304' ORDER BY line_no"),
                                 {sale});
        QList<qint64> found;
        while (e.next())
            found.append(e.value(0).toLongLong());
        QCOMPARE(found, costs);
        QCOMPARE(c.stock().bookValue(bolt, jan31, 0), leftValue);
        // The kept layers agree with the moves.
        QVERIFY(StockLayers(*c.db).differences().isEmpty());
    }

    void saleFromTheSaleWarehouse_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qint64>("warehouse");
        QTest::newRow("second") << "2" << qint64(2);
        QTest::newRow("one") << "1" << qint64(1);
        QTest::newRow("not a number") << "abc" << qint64(1);
        QTest::newRow("zero") << "0" << qint64(1);
    }
    void saleFromTheSaleWarehouse()
    {
        QFETCH(QString, setting);
        QFETCH(qint64, warehouse);
        StockCompany c;
        c.db->exec(QStringLiteral("INSERT INTO warehouses (id, code, name) VALUES (2, 'В2', 'Втори')"));
        c.db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'stock.sale_warehouse'"), {setting});
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        c.move(bolt, jan10, 5000, 500, 0, 0, 1);
        c.move(bolt, jan10, 5000, 500, 0, 0, 2);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20,
                                                        {StockCompany::line(bolt, 5, 9000, 1800, QStringLiteral("20"))}));
        QCOMPARE(c.count(QStringLiteral("SELECT warehouse_id FROM stock_moves WHERE document_id = ?"), {sale}), warehouse);
    }

    void saleIssueSwitch_data()
    {
        QTest::addColumn<QString>("value"); // null = no row
        QTest::addColumn<bool>("issues");
        QTest::newRow("off") << "0" << false;
        QTest::newRow("on") << "1" << true;
        QTest::newRow("other text") << "no" << true;
        QTest::newRow("no row") << QString() << true;
    }
    void saleIssueSwitch()
    {
        QFETCH(QString, value);
        QFETCH(bool, issues);
        StockCompany c;
        if (value.isNull())
            c.db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'stock.sale_issue'"));
        else
            c.db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'stock.sale_issue'"), {value});
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        c.move(bolt, jan10, 5000, 500);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20,
                                                        {StockCompany::line(bolt, 2, 9000, 1800, QStringLiteral("20"))}));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {sale}),
                 qint64(issues ? 1 : 0));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {sale}),
                 qint64(issues ? 2 : 1));
    }

    // A sale of 3 with 2 on hand fails with the stock text and, in the
    // posting transaction, leaves nothing behind.
    void saleShortage()
    {
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        const qint64 nut = c.item(QStringLiteral("Гайка"));
        c.move(bolt, jan10, 2000, 200);
        c.move(nut, jan10, 9000, 900);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        QString error;
        try {
            Transaction tx(*c.db);
            DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20,
                                                            {StockCompany::line(nut, 1, 100, 20, QStringLiteral("20")),
                                                             StockCompany::line(bolt, 3, 9000, 1800, QStringLiteral("20"))}));
            tx.commit();
        } catch (const DbError &e) {
            error = e.message;
        }
        QCOMPARE(error, QStringLiteral("Наличност на Болт към 20.01.2026: 2 бр, а се продават 3. Заприходете стоката "
                                       "или изключете изписването при продажба от „Склад › Още“."));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {sale}), qint64(0));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {sale}), qint64(1));
    }

    void zeroValueIssueWritesNoEntry()
    {
        StockCompany c;
        const qint64 bolt = c.item(QStringLiteral("Болт"));
        c.move(bolt, jan10, 2000, 200);
        c.db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, adj_date, value_cents, kind) "
                                  "VALUES (?, ?, -200, 'impairment')"),
                   {bolt, isoDate(jan10)});
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan20);
        DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan20,
                                                        {StockCompany::line(bolt, 2, 9000, 1800, QStringLiteral("20"))}));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {sale}), qint64(1));
        QCOMPARE(c.count(QStringLiteral("SELECT value_cents FROM stock_moves WHERE document_id = ?"), {sale}), qint64(0));
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {sale}), qint64(1));
    }

    void stornoOfSale()
    {
        StockCompany c;
        const qint64 item = c.item(QStringLiteral("Мляко"), QStringLiteral("average"), QStringLiteral("lot"));
        const qint64 a = c.lot(item, QStringLiteral("A"), QStringLiteral("2026-02-01"));
        const qint64 b = c.lot(item, QStringLiteral("B"), QStringLiteral("2026-03-01"));
        c.db->exec(QStringLiteral("INSERT INTO warehouses (id, code, name) VALUES (2, 'В2', 'Втори')"));
        c.db->exec(QStringLiteral("UPDATE settings SET value = '2' WHERE key = 'stock.sale_warehouse'"));
        c.move(item, jan10, 1000, 100, 0, a, 2);
        c.move(item, jan10, 3000, 300, 0, b, 2);
        const qint64 sale = c.document(QStringLiteral("ФА"), QStringLiteral("sell"), jan10);
        DocumentStock(*c.db, QString()).apply(c.invoice(sale, QStringLiteral("ФА"), DocKind::sell, jan10,
                                                        {StockCompany::line(item, 2, 9000, 1800, QStringLiteral("20"))}));
        c.post(sale);
        const qint64 storno = c.document(QStringLiteral("СТ"), QStringLiteral("order"), jan31, sale);
        DocumentStock(*c.db, QString()).reverse(sale, storno, jan31);
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT item_id, move_date, qty_milli, value_cents, note, warehouse_id, "
                                                "lot_id, kind FROM stock_moves WHERE document_id = ? ORDER BY id"),
                                 {storno});
        const qint64 lots[] = {a, b};
        for (const qint64 lot : lots) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toLongLong(), item);
            QCOMPARE(q.value(1).toString(), QStringLiteral("2026-01-31"));
            QCOMPARE(q.value(2).toLongLong(), qint64(1000));
            QCOMPARE(q.value(3).toLongLong(), qint64(100));
            QCOMPARE(q.value(4).toString(), QStringLiteral("Сторно"));
            QCOMPARE(q.value(5).toLongLong(), qint64(2));
            QCOMPARE(q.value(6).toLongLong(), lot);
            QCOMPARE(q.value(7).toString(), QStringLiteral("issue"));
        }
        QVERIFY(!q.next());
        c.post(storno);
        QCOMPARE(c.stock().onHand(item, jan31, 0, 0), qint64(4000));
        // A document without moves gives none.
        const qint64 other = c.document(QStringLiteral("СТ"), QStringLiteral("order"), jan31);
        DocumentStock(*c.db, QString()).reverse(storno + 100, other, jan31);
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE document_id = ?"), {other}), qint64(0));
    }

    // A file of the version before the layers were kept: Ф first in, first
    // out with 10 at 10,00 and 10 at 20,00 and an issue of 15 that names no
    // layer, С at the average with 4 for 600,00 and 6 for 400,00 and 3
    // issued for 300,00, and a write-down of С saved as a draft. Opened, it
    // keeps Ф's first layer empty, its second at 5 for 100,00 (half of
    // 200,00), and С at 7 for 700,00, the draft's write-down waiting. The
    // integrity check finds them as the moves give them, names a layer
    // changed behind its back, and works it out again.
    void layersKeptForAnOlderFile()
    {
        constexpr int beforeTheLayers = 84;
        auto db = Database::openInMemoryAtVersion(beforeTheLayers);
        db->exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('304', 'Стоки', 'active')"));
        db->exec(QStringLiteral("INSERT INTO stock_items (id, code, name, valuation) VALUES (1, 'F', 'Ф', 'fifo'), "
                                "(2, 'S', 'С', 'average')"));
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date) VALUES (1, 'МО', 'memo', '2026-01-31')"));
        db->exec(QStringLiteral("INSERT INTO stock_moves (id, item_id, move_date, qty_milli, value_cents, kind) VALUES "
                                "(1, 1, '2026-01-10', 10000, 10000, 'receipt'), (2, 1, '2026-01-20', 10000, 20000, "
                                "'receipt'), (3, 1, '2026-01-25', -15000, -20000, 'issue'), (4, 2, '2026-01-10', 4000, "
                                "60000, 'receipt'), (5, 2, '2026-01-10', 6000, 40000, 'receipt'), (6, 2, '2026-01-12', "
                                "-3000, -30000, 'issue')"));
        db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, document_id, adj_date, value_cents, kind) "
                                "VALUES (2, 1, '2026-01-31', -5000, 'impairment')"));
        db->migrate();

        QSqlQuery q = db->exec(QStringLiteral("SELECT item_id, COALESCE(receipt_id, 0), qty_milli, value_cents "
                                              "FROM stock_layers ORDER BY item_id, receipt_id"));
        QStringList layers;
        while (q.next())
            layers << QStringLiteral("%1 %2 %3 %4")
                          .arg(q.value(0).toLongLong())
                          .arg(q.value(1).toLongLong())
                          .arg(q.value(2).toLongLong())
                          .arg(q.value(3).toLongLong());
        QCOMPARE(layers, (QStringList{QStringLiteral("1 1 0 0"), QStringLiteral("1 2 5000 10000"),
                                      QStringLiteral("2 0 7000 70000")}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT pending FROM stock_adjustments")).toLongLong(), qint64(1));
        QVERIFY(StockLayers(*db).differences().isEmpty());
        const QString title = QStringLiteral("Складовите слоеве отговарят на движенията");
        const auto layerCheck = [&] {
            for (const IntegrityCheck &check : IntegrityService(*db).run())
                if (check.title == title)
                    return check;
            return IntegrityCheck{};
        };
        QVERIFY(layerCheck().ok);

        db->exec(QStringLiteral("UPDATE stock_layers SET qty_milli = 4000 WHERE receipt_id = 2"));
        const IntegrityCheck spoilt = layerCheck();
        QVERIFY(!spoilt.ok);
        QCOMPARE(spoilt.detail, QStringLiteral("„Ф“, доставка от 20.01.2026: пази 4 бр за 100,00 EUR, а движенията "
                                               "дават 5 бр за 100,00 EUR"));
        QCOMPARE(spoilt.repair, QStringLiteral("layers"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant')"));
        const IdResult repaired = IntegrityService(*db).repair(QStringLiteral("layers"), QStringLiteral("Главна"));
        QVERIFY2(repaired.ok(), qPrintable(repaired.error));
        QVERIFY(layerCheck().ok);
        QCOMPARE(db->scalar(QStringLiteral("SELECT qty_milli FROM stock_layers WHERE receipt_id = 2")).toLongLong(),
                 qint64(5000));
    }

    // A file of the version before moves and changes of value shared one
    // order: 10 of Ф at 10,00 delivered, 4 issued on 12.03 for 40,00, a
    // rebate dated 10.03 but posted after that issue leaving 6,00 of it on
    // the 6 held, then 3 issued for 27,00. Opened, the rebate takes its
    // place as it was posted, after the first issue, so the check finds
    // every issue at its share; an issue of those 3 at 28,00 is named.
    void olderChangesOfValueTakeTheirPlace()
    {
        constexpr int beforeTheOrder = 110;
        auto db = Database::openInMemoryAtVersion(beforeTheOrder);
        db->exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('304', 'Стоки', 'active')"));
        db->exec(QStringLiteral("INSERT INTO stock_items (id, code, name, valuation) VALUES (1, 'F', 'Ф', 'fifo')"));
        db->exec(QStringLiteral(
            "INSERT INTO documents (id, type_code, kind, number, doc_date, status, posted_at) VALUES "
            "(1, 'МО', 'memo', '1', '2026-03-02', 'posted', '2026-03-02T09:00:00'), "
            "(2, 'МО', 'memo', '2', '2026-03-12', 'posted', '2026-03-12T09:00:00'), "
            "(3, 'МО', 'memo', '3', '2026-03-10', 'posted', '2026-03-13T09:00:00'), "
            "(4, 'МО', 'memo', '4', '2026-03-14', 'posted', '2026-03-14T09:00:00')"));
        db->exec(QStringLiteral("INSERT INTO stock_moves (id, item_id, document_id, move_date, qty_milli, value_cents, "
                                "kind, layer_id) VALUES (1, 1, 1, '2026-03-02', 10000, 10000, 'receipt', NULL), "
                                "(2, 1, 2, '2026-03-12', -4000, -4000, 'issue', 1)"));
        db->exec(QStringLiteral("INSERT INTO stock_adjustments (item_id, move_id, document_id, adj_date, value_cents, "
                                "kind, passed_cents) VALUES (1, 1, 3, '2026-03-10', -600, 'landed', -400)"));
        db->exec(QStringLiteral("INSERT INTO stock_moves (id, item_id, document_id, move_date, qty_milli, value_cents, "
                                "kind, layer_id) VALUES (3, 1, 4, '2026-03-14', -3000, -2700, 'issue', 1)"));
        db->migrate();

        QCOMPARE(db->scalar(QStringLiteral("SELECT after_move FROM stock_adjustments")).toLongLong(), qint64(2));
        QCOMPARE(StockLayers(*db).misvalued(), QStringList());
        db->exec(QStringLiteral("UPDATE stock_moves SET value_cents = -2800 WHERE id = 3"));
        QCOMPARE(StockLayers(*db).misvalued(),
                 QStringList{QStringLiteral("„Ф“, доставка с МО 1 от 02.03.2026: движението с МО 4 от 14.03.2026 "
                                            "изписва 3 бр за 28,00 EUR, а делът им от доставката е 27,00 EUR")});
    }
};

} // namespace

BRINMARK_TEST(TestStock)
#include "tst_stock.moc"
