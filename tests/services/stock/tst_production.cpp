// The norms and costs of recipes: every change of them is in the audit log.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/AuditCapture.h"
#include "services/stock/ProductionService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstProduction : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    qint64 recipe = 0;
    qint64 flour = 0;
    qint64 salt = 0;
    qint64 saltLine = 0;
    qint64 energy = 0;

    qint64 item(const QString &code, const QString &name)
    {
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind) VALUES (?, ?, 'кг', 'goods')"),
                 {code, name});
        return db->scalar(QStringLiteral("SELECT MAX(id) FROM stock_items")).toLongLong();
    }

    qint64 auditEntries() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(); }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        const qint64 bread = item(QStringLiteral("П1"), QStringLiteral("Хляб"));
        flour = item(QStringLiteral("М1"), QStringLiteral("Брашно"));
        salt = item(QStringLiteral("М2"), QStringLiteral("Сол"));
        db->exec(QStringLiteral("INSERT INTO recipes (item_id, name, output_qty_milli) VALUES (?, 'Хляб бял', 10000)"),
                 {bread});
        recipe = db->scalar(QStringLiteral("SELECT MAX(id) FROM recipes")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO recipe_lines (recipe_id, item_id, qty_milli) VALUES (?, ?, 20)"),
                 {recipe, salt});
        saltLine = db->scalar(QStringLiteral("SELECT MAX(id) FROM recipe_lines")).toLongLong();
        db->exec(QStringLiteral("INSERT INTO recipe_costs (recipe_id, title, amount_cents) VALUES (?, 'Енергия', 500)"),
                 {recipe});
        energy = db->scalar(QStringLiteral("SELECT MAX(id) FROM recipe_costs")).toLongLong();
        audit::takePending(*db, 20);
    }

    void changesAreAudited_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");
        QTest::newRow("add material") << "add line" << "Добавен материал Брашно в рецепта „Хляб бял“"
                                      << "recipe_lines" << "insert";
        QTest::newRow("change material") << "change line" << "Променен материал Сол в рецепта „Хляб бял“"
                                         << "recipe_lines" << "update";
        QTest::newRow("remove material") << "remove line" << "Махнат материал Сол от рецепта „Хляб бял“"
                                         << "recipe_lines" << "delete";
        QTest::newRow("add cost") << "add cost" << "Добавен разход „Труд“ 15,00 EUR в рецепта „Хляб бял“"
                                  << "recipe_costs" << "insert";
        QTest::newRow("remove cost") << "remove cost" << "Махнат разход „Енергия“ от рецепта „Хляб бял“"
                                     << "recipe_costs" << "delete";
    }

    // The entry names the change and carries the row it made.
    void changesAreAudited()
    {
        QFETCH(QString, operation);
        QFETCH(QString, action);
        QFETCH(QString, table);
        QFETCH(QString, change);
        const ProductionService service(*db, chief);
        IdResult r;
        if (operation == QLatin1String("add line"))
            r = service.saveLine(recipe, flour, 2000, Decimal{5 * Decimal::scale});
        else if (operation == QLatin1String("change line"))
            r = service.saveLine(recipe, salt, 30, Decimal{});
        else if (operation == QLatin1String("remove line"))
            r = service.removeLine(saltLine);
        else if (operation == QLatin1String("add cost"))
            r = service.addCost(recipe, QStringLiteral("  Труд "), Money{1500});
        else
            r = service.removeCost(energy);
        QVERIFY2(r.ok(), qPrintable(r.error));

        QSqlQuery last = db->exec(
            QStringLiteral("SELECT user_name, action, entity, entity_id, details FROM audit_log ORDER BY id DESC LIMIT 1"));
        QVERIFY(last.next());
        QCOMPARE(last.value(0).toString(), chief);
        QCOMPARE(last.value(1).toString(), action);
        QCOMPARE(last.value(2).toString(), QStringLiteral("recipe"));
        QCOMPARE(last.value(3).toLongLong(), recipe);
        const QJsonArray changes =
            QJsonDocument::fromJson(last.value(4).toString().toUtf8()).object().value(QStringLiteral("changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first()[QStringLiteral("table")].toString(), table);
        QCOMPARE(changes.first()[QStringLiteral("op")].toString(), change);
    }

    // A refusal or a row that is not there changes nothing and notes nothing.
    void nothingChangedNothingNoted()
    {
        const qint64 before = auditEntries();
        QVERIFY(!ProductionService(*db, nobody).removeLine(saltLine).ok());
        QVERIFY(!ProductionService(*db, nobody).saveLine(recipe, flour, 1000, Decimal{}).ok());
        QCOMPARE(ProductionService(*db, chief).removeCost(energy + 100).error,
                 QStringLiteral("Няма такъв разход в рецептата."));
        QCOMPARE(ProductionService(*db, chief).removeLine(saltLine + 100).error,
                 QStringLiteral("Няма такъв материал в рецептата."));
        QCOMPARE(ProductionService(*db, chief).saveLine(recipe + 100, flour, 1000, Decimal{}).error,
                 QStringLiteral("Рецептата не съществува."));
        QCOMPARE(ProductionService(*db, chief).addCost(recipe, QStringLiteral(" "), Money{100}).error,
                 QStringLiteral("Въведете какъв е разходът и сумата му за една партида."));
        QCOMPARE(auditEntries(), before);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM recipe_lines")).toLongLong(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toLongLong(), 0);
    }
};

} // namespace

BRINMARK_TEST(TstProduction)
#include "tst_production.moc"
