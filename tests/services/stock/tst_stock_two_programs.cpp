// Two programs that move the same goods of one company file at once: each
// issue plans and writes in one transaction that holds the file, so no layer
// is drawn twice and the goods leave first in, first out between them.
#include "BrinmarkTest.h"
#include "StockFlowFixture.h"
#include "data/Database.h"
#include "services/admin/IntegrityService.h"
#include "services/stock/ProductionService.h"
#include "services/stock/Warehousing.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

constexpr int layers = 200;
constexpr int issuesEach = 60;

// What the programs read from their environment.
const char *fileVariable = "BRINMARK_TWO_PROGRAMS_FILE";
const char *itemVariable = "BRINMARK_TWO_PROGRAMS_ITEM";
const char *orderVariable = "BRINMARK_TWO_PROGRAMS_ORDER";

// A bolt kept first in, first out, `units` of it delivered on 02.03 at
// 1,01: the item, and the delivery's move to *receipt.
qint64 boltsDelivered(stockflow::Company &c, qint64 units, qint64 *receipt)
{
    const qint64 item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
    if (!c.purchase(mar2, item, units, 101))
        return 0;
    *receipt = c.db->scalar(QStringLiteral("SELECT id FROM stock_moves WHERE item_id = ?"), {item}).toLongLong();
    return item;
}

// The integrity check of the layers, as the window lists it.
IntegrityCheck stockLayersCheck(const Database &db)
{
    for (const IntegrityCheck &check : IntegrityService(db).run())
        if (check.title == QStringLiteral("Складовите слоеве отговарят на движенията"))
            return check;
    return IntegrityCheck{};
}

} // namespace

class TestStockTwoPrograms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 200 one-unit deliveries at 1,01 … 3,00; two programs take 60 units
    // each, one at a time. By FIFO the 120 oldest leave (192,60) and the 80
    // youngest stay (208,40), each layer holding its one unit or none.
    void twoProgramsDrawEachLayerOnce_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("two direct issues") << QStringLiteral("issue");
        QTest::newRow("an issue beside a production order") << QStringLiteral("order");
    }

    void twoProgramsDrawEachLayerOnce()
    {
        QFETCH(QString, second);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("firma.bmk"));
        qint64 item = 0;
        qint64 order = 0;
        {
            stockflow::Company c;
            for (const char *code : {"303", "306"})
                ensureAccount(*c.db, QString::fromLatin1(code));
            item = c.item(QStringLiteral("Болт"), QStringLiteral("fifo"));
            for (int k = 0; k < layers; ++k)
                QVERIFY(c.purchase(mar2, item, 1, 101 + k));
            const qint64 product = c.item(QStringLiteral("Рамка"), QStringLiteral("average"), QStringLiteral("303"));
            const ProductionService production(*c.db, stockflow::user);
            Recipe r;
            r.itemId = product;
            r.name = QStringLiteral("Рамка");
            r.outputQty = 1000;
            const IdResult recipe = production.saveRecipe(r);
            QVERIFY2(recipe.ok(), qPrintable(recipe.error));
            QVERIFY(production.saveLine(recipe.id, item, 1000, Decimal{}).ok());
            const IdResult started = production.start(recipe.id, mar10, issuesEach * 1000, 1, QStringLiteral("306"), {});
            QVERIFY2(started.ok(), qPrintable(started.error));
            order = started.id;
            c.db->exec(QStringLiteral("VACUUM INTO ?"), {path});
        }
        // Opened once, as the program opens every company file, before the
        // two programs open it.
        Database::open(path);

        QList<QProcess *> programs;
        for (const QString &mode : {QStringLiteral("issue"), second}) {
            auto *program = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(fileVariable), path);
            env.insert(QString::fromLatin1(itemVariable), QString::number(item));
            env.insert(QString::fromLatin1(orderVariable), mode == QLatin1String("order") ? QString::number(order)
                                                                                           : QStringLiteral("0"));
            program->setProcessEnvironment(env);
            program->setProcessChannelMode(QProcess::MergedChannels);
            programs << program;
        }
        for (QProcess *program : std::as_const(programs))
            program->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("TestStockTwoPrograms"), QStringLiteral("issuesOfOneProgram")});
        for (QProcess *program : std::as_const(programs)) {
            QVERIFY(program->waitForFinished(180000));
            QVERIFY2(program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0,
                     program->readAll().constData());
        }

        auto db = Database::open(path);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE item_id = ? AND qty_milli < 0"),
                            {item})
                     .toLongLong(),
                 qint64(2 * issuesEach));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(-value_cents) FROM stock_moves WHERE item_id = ? "
                                           "AND qty_milli < 0"),
                            {item})
                     .toLongLong(),
                 qint64(19260));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_layers WHERE item_id = ? AND "
                                           "(qty_milli < 0 OR qty_milli > 1000)"),
                            {item})
                     .toLongLong(),
                 qint64(0));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SUM(qty_milli) || '/' || SUM(value_cents) FROM stock_layers "
                                           "WHERE item_id = ?"),
                            {item})
                     .toString(),
                 QStringLiteral("80000/20840"));
        QCOMPARE(StockService(*db, stockflow::user).bookValue(item, mar31, 0), qint64(20840));
        for (const IntegrityCheck &check : IntegrityService(*db).run())
            if (check.repair == QLatin1String("layers"))
                QVERIFY2(check.ok, qPrintable(check.detail));
    }

    // A move that draws on a delivery already taken, as a program that
    // planned from the layer before the other's issue would write it, is
    // refused by the file itself; written past that by another tool, the
    // integrity check names the delivery.
    void layerDrawnTwiceIsRefusedAndNamed()
    {
        stockflow::Company c;
        qint64 receipt = 0;
        const qint64 item = boltsDelivered(c, 1, &receipt);
        QVERIFY(item);
        QVERIFY2(c.issue(mar5, item, 1).ok(), qPrintable(c.lastError));
        const QString again = QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, "
                                             "warehouse_id, kind, note, layer_id) "
                                             "VALUES (?, '2026-03-05', -1000, -101, 1, 'issue', '', ?)");
        QString refused;
        try {
            c.db->exec(again, {item, receipt});
        } catch (const DbError &e) {
            refused = e.message;
        }
        QCOMPARE(refused, QStringLiteral("Доставката, от която се изписва, вече няма толкова количество: друго "
                                         "действие я изписа междувременно. Нищо не е записано: опитайте отново."));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT COUNT(*) FROM stock_moves WHERE item_id = ?"), {item}).toLongLong(),
                 qint64(2));
        c.db->exec(QStringLiteral("DROP TRIGGER stock_layers_guard"));
        c.db->exec(again, {item, receipt});
        const IntegrityCheck check = stockLayersCheck(*c.db);
        QVERIFY(!check.ok);
        QVERIFY2(check.detail.startsWith(QStringLiteral("„Болт“, доставка с ФП F-1 от 02.03.2026: "
                                                        "доставени 1 бр, а след движенията остават -1 бр")),
                 qPrintable(check.detail));
    }

    // 10 at 1,01 (10,10), 2 issued by the program at 2,02; a move written
    // past it that takes 2 more at 3,00, as an issue valued at another
    // item's average would: the layers agree with the moves, yet the
    // integrity check names the move whose value is not its share.
    void issueAtAnotherValueIsNamed()
    {
        stockflow::Company c;
        qint64 receipt = 0;
        const qint64 item = boltsDelivered(c, 10, &receipt);
        QVERIFY(item);
        const IdResult issued = c.issue(mar5, item, 2);
        QVERIFY2(issued.ok(), qPrintable(issued.error));
        QCOMPARE(c.documentValue(issued.id), qint64(202));
        const IntegrityCheck before = stockLayersCheck(*c.db);
        QVERIFY2(before.ok, qPrintable(before.detail));
        c.db->exec(QStringLiteral("INSERT INTO stock_moves (item_id, move_date, qty_milli, value_cents, warehouse_id, "
                                  "kind, note, layer_id) VALUES (?, '2026-03-10', -2000, -300, 1, 'issue', '', ?)"),
                   {item, receipt});
        const IntegrityCheck check = stockLayersCheck(*c.db);
        QVERIFY(!check.ok);
        QCOMPARE(check.detail, QStringLiteral("„Болт“, доставка с ФП F-1 от 02.03.2026: движението от 10.03.2026 "
                                              "изписва 2 бр за 3,00 EUR, а делът им от доставката е 2,02 EUR"));
    }

    // One of the two programs above: 60 units, one at a time, as a direct
    // issue or to the production order it is given. A file another program
    // holds is waited for; what is refused must say so in words and is
    // tried again.
    void issuesOfOneProgram()
    {
        const QString path = qEnvironmentVariable(fileVariable);
        if (path.isEmpty())
            QSKIP("one of the programs of twoProgramsDrawEachLayerOnce");
        std::unique_ptr<Database> db;
        try {
            db = Database::open(path);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message));
        }
        const qint64 item = qEnvironmentVariable(itemVariable).toLongLong();
        const qint64 order = qEnvironmentVariable(orderVariable).toLongLong();
        for (int done = 0; done < issuesEach;) {
            IdResult r;
            if (order > 0) {
                r = ProductionService(*db, stockflow::user).issueMaterials(order, mar20, {{item, 1000}});
            } else {
                StockIssue out;
                out.date = mar20;
                out.itemId = item;
                out.qty = 1000;
                out.warehouseId = 1;
                out.account = QStringLiteral("609");
                r = Warehousing(*db, stockflow::user).issue(out);
            }
            if (r.ok()) {
                ++done;
                continue;
            }
            QVERIFY2(r.error.endsWith(QStringLiteral("опитайте отново след малко.")), qPrintable(r.error));
        }
    }
};

BRINMARK_TEST(TestStockTwoPrograms)
#include "tst_stock_two_programs.moc"
