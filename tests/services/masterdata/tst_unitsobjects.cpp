#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/masterdata/ObjectService.h"
#include "services/masterdata/UnitService.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestUnitsObjects : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    UnitService units() const { return UnitService(*db, QStringLiteral("Главна")); }
    ObjectService objects() const { return ObjectService(*db, QStringLiteral("Главна")); }
    int audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    QString lastAudit() const { return test::lastAuditRow(*db); }

private Q_SLOTS:
    void init()
    {
        db = test::companyWithChief(QStringLiteral("acc"), QStringLiteral("Счетоводител"), QStringLiteral("accountant"));
    }
    void cleanup() { db.reset(); }

    void seededUnits()
    {
        const QList<Unit> list = units().units(false);
        QCOMPARE(list.size(), 15);
        QCOMPARE(list.first().code, QStringLiteral("бр"));
        QCOMPARE(list.first().name, QStringLiteral("брой"));
        QCOMPARE(list.last().code, QStringLiteral("кВтч"));
    }

    void saveUnit_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("error");

        const QString codeMessage = QStringLiteral("Означението е до 10 знака без интервали, например „бр“ или „кг“.");
        QTest::newRow("trimmed") << "  пал " << " палет  европейски " << true << "";
        QTest::newRow("ten characters") << "абвгдежзий" << "Х" << true << "";
        QTest::newRow("eleven characters") << "абвгдежзийк" << "Х" << true << codeMessage;
        QTest::newRow("empty code") << "  " << "Х" << true << codeMessage;
        QTest::newRow("inner space") << "м 2" << "Х" << true << codeMessage;
        QTest::newRow("code before name") << "м 2" << "" << true << codeMessage;
        QTest::newRow("empty name") << "пал" << "  " << true << "Въведете наименование на мярката.";
        QTest::newRow("taken") << "бр" << "брой" << true << "Вече има мярка „бр“.";
        QTest::newRow("other case is another code") << "БР" << "брой" << true << "";
        QTest::newRow("change") << "кг" << "килограм нето" << false << "";
        QTest::newRow("change of missing") << "пал" << "Х" << false << "Няма мярка „пал“.";
    }
    void saveUnit()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(bool, isNew);
        QFETCH(QString, error);
        const int before = audits();
        const IdResult r = units().save(Unit{code, name, true}, isNew);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, qint64(0));
        QCOMPARE(audits(), before + (error.isEmpty() ? 1 : 0));
        if (error.isEmpty()) {
            QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM units WHERE code = ?"), {code.trimmed()}).toString(),
                     name.simplified());
            QCOMPARE(lastAudit(), QStringLiteral("%1 мерна единица %2 (%3)|unit|-")
                                      .arg(isNew ? QStringLiteral("Добавена") : QStringLiteral("Променена"),
                                           code.trimmed(), name.simplified()));
        }
    }

    void activeOnly()
    {
        QVERIFY(units().save(Unit{QStringLiteral("г"), QStringLiteral("грам"), false}, false).ok());
        QVERIFY(units().save(Unit{QStringLiteral("пал"), QStringLiteral("палет"), true}, true).ok());
        QCOMPARE(units().units(false).size(), 16);
        const QList<Unit> active = units().units(true);
        QCOMPARE(active.size(), 15);
        QCOMPARE(active.at(2).code, QStringLiteral("т"));
        QCOMPARE(active.last().code, QStringLiteral("пал"));
    }

    void unitRight()
    {
        const IdResult r = UnitService(*db, QStringLiteral("Счетоводител")).save(Unit{"пал", "палет", true}, true);
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
    }

    void objectKinds()
    {
        QCOMPARE(ObjectService::kinds().size(), 5);
        QCOMPARE(ObjectService::kinds().at(2).first, QStringLiteral("warehouse"));
        QCOMPARE(ObjectService::kindTitle(QStringLiteral("site")), QStringLiteral("Обект на изпълнение"));
        QCOMPARE(ObjectService::kindTitle(QStringLiteral("Склад")), QStringLiteral("Склад"));
    }

    void saveObject_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");

        QTest::newRow("new") << " С1 " << " Склад   Русе " << "warehouse" << "";
        QTest::newRow("blank code") << " " << "Склад" << "warehouse" << "Въведете код и наименование на обекта.";
        QTest::newRow("blank name") << "С1" << " " << "warehouse" << "Въведете код и наименование на обекта.";
        QTest::newRow("empty kind") << "С1" << "Склад" << "" << "Изберете вид на обекта.";
        QTest::newRow("kind as title") << "С1" << "Склад" << "Склад" << "Изберете вид на обекта.";
        QTest::newRow("code taken") << "ОФ" << "Склад" << "warehouse" << "Вече има обект с код ОФ.";
    }
    void saveObject()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QVERIFY(objects().save(CompanyObject{0, "ОФ", "Офис", "office", "", true}).ok());
        const int before = audits();
        const IdResult r = objects().save(CompanyObject{0, code, name, kind, QStringLiteral("  "), true});
        QCOMPARE(r.error, error);
        QCOMPARE(audits(), before + (error.isEmpty() ? 1 : 0));
        if (error.isEmpty()) {
            const std::optional<CompanyObject> o = objects().object(r.id);
            QVERIFY(o);
            QCOMPARE(o->code, code.trimmed());
            QCOMPARE(o->name, name.simplified());
            QCOMPARE(o->kind, kind);
            QVERIFY(!db->scalar(QStringLiteral("SELECT address IS NULL FROM objects WHERE id = ?"), {r.id}).toBool());
            QCOMPARE(o->address, QString());
            QCOMPARE(lastAudit(), QStringLiteral("Добавен обект %1 %2|object|%3").arg(o->code, o->name).arg(r.id));
        } else {
            QCOMPARE(r.id, qint64(0));
        }
    }

    void changeAndOrder()
    {
        const qint64 a = objects().save(CompanyObject{0, "Б", "Магазин", "store", "ул. Първа 1", true}).id;
        const qint64 b = objects().save(CompanyObject{0, "А", "Стар склад", "warehouse", "", false}).id;
        const qint64 c = objects().save(CompanyObject{0, "В", "Обект", "site", "", true}).id;
        QVERIFY(a > 0 && b > 0 && c > 0);
        QStringList order;
        for (const CompanyObject &o : objects().objects())
            order << o.code;
        QCOMPARE(order, (QStringList{"Б", "В", "А"}));
        // Its own code passes; the code itself may change.
        QCOMPARE(objects().save(CompanyObject{a, "Б", "Магазин 1", "store", "", true}).id, a);
        QCOMPARE(objects().save(CompanyObject{a, "Г", "Магазин 1", "store", "", true}).id, a);
        QCOMPARE(lastAudit(), QStringLiteral("Променен обект Г Магазин 1|object|%1").arg(a));
        QCOMPARE(objects().save(CompanyObject{a, "В", "Магазин 1", "store", "", true}).error,
                 QStringLiteral("Вече има обект с код В."));
        QVERIFY(!objects().object(9999));
    }

    void missingObjectRefused()
    {
        const int before = audits();
        const IdResult r = objects().save(CompanyObject{777, "Х", "Х", "office", "", true});
        QCOMPARE(r.error, QStringLiteral("Няма такъв обект."));
        QCOMPARE(r.id, qint64(0));
        QCOMPARE(audits(), before);
        QVERIFY(objects().objects().isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestUnitsObjects)
#include "tst_unitsobjects.moc"
