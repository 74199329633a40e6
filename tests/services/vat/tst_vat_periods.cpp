// Filing and unfiling a VAT month, and the change of a posted document's deal.
#include "BrinmarkTest.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "services/vat/VatService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstVatPeriods : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    VatService vat() const { return VatService(*db, chief); }

private Q_SLOTS:
    void init()
    {
        db = openCompany();
        vatPartner(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
        vatPartner(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
    }

    void filingRefusals_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("filed");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("month 13") << 13 << true << chief << "Невалиден период.";
        QTest::newRow("month 0") << 0 << true << chief << "Невалиден период.";
        QTest::newRow("twice") << 2 << true << chief << "Периодът вече е отбелязан като подаден.";
        QTest::newRow("unfile an open month") << 4 << false << chief << "Периодът не е отбелязан като подаден.";
        QTest::newRow("a later month is filed") << 1 << false << chief
                                                << "Има по-късен подаден период. Отменете първо него.";
    }

    void filingRefusals()
    {
        QFETCH(int, month);
        QFETCH(bool, filed);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QVERIFY(vat().setFiled(2026, 1, true, chief).ok());
        QVERIFY(vat().setFiled(2026, 2, true, chief).ok());
        QCOMPARE(vat().setFiled(2026, month, filed, user).error, expected);
    }

    void auditorMayNotFile()
    {
        const IdResult r = vat().setFiled(2026, 3, true, auditor);
        QVERIFY(!r.ok());
        QVERIFY(!vat().isFiled(2026, 3));
    }

    void draftsWithVatBlockFiling()
    {
        VatDoc draft{"2026-03-02", "ФА", "", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20};
        draft.status = QStringLiteral("draft");
        addVatDocument(*db, draft);
        addVatDocument(*db, draft);
        // its entry lies in April: it does not block March
        const qint64 other = addVatDocument(*db, draft);
        db->exec(QStringLiteral("UPDATE vat_entries SET period = '2026-04' WHERE document_id = ?"), {other});
        QCOMPARE(vat().setFiled(2026, 3, true, chief).error,
                 QStringLiteral("В периода има 2 чернови с ДДС. Осчетоводете ги или ги изтрийте."));
    }

    void fileUnfileAndFileAgain()
    {
        QVERIFY(vat().filedNote(2026, 3).isEmpty());
        QVERIFY(vat().setFiled(2026, 3, true, chief).ok());
        QVERIFY(vat().isFiled(2026, 3));
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(vat().filedNote(2026, 3), QStringLiteral("подадена на %1 от %2").arg(today, chief));
        QVERIFY(vat().setFiled(2026, 3, false, chief).ok());
        QVERIFY(!vat().isFiled(2026, 3));
        QVERIFY(vat().filedNote(2026, 3).isEmpty());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM vat_periods WHERE year = 2026 AND month = 3")).toInt(),
                 1);
        QVERIFY(vat().setFiled(2026, 3, true, chief).ok());
        QVERIFY(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'ДДС за 03.2026%'"))
                    .toInt()
                >= 2);
    }

    void reportingPeriodOfFiledMonths()
    {
        QVERIFY(vat().setFiled(2026, 3, true, chief).ok());
        QVERIFY(vat().setFiled(2026, 4, true, chief).ok());
        QCOMPARE(vat().reportingPeriod(QDate(2026, 3, 10), true), QStringLiteral("2026-05"));
        QVERIFY(vat().reportingPeriod(QDate(2026, 3, 10), false).isEmpty());
    }

    void reclassify_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<qint64>("vatCents");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to the cash regime") << "20" << qint64(2000) << pct20 << "20К" << QString();
        QTest::newRow("sale to purchase") << "20" << qint64(2000) << pct20 << "ПДК"
                                          << "Продажба не може да стане покупка и обратно: изберете вид от същия "
                                             "дневник.";
        QTest::newRow("other rate") << "20" << qint64(2000) << pct20 << "ВОД"
                                    << "„Вътреобщностна доставка на стоки“ е със ставка 0 %, а документът е с 20 %. "
                                       "Сторнирайте документа и го въведете наново.";
        QTest::newRow("credit right") << "ПДК" << qint64(2000) << pct20 << "БДК"
                                      << "Правото на данъчен кредит променя контировката. Сторнирайте документа и "
                                         "го въведете наново.";
        QTest::newRow("no such deal") << "20" << qint64(2000) << pct20 << "XX" << "Изберете вид сделка.";
        QTest::newRow("exempt with tax") << "ИЗН" << qint64(2000) << qint64(0) << "ОСВ"
                                         << "„Освободена доставка“ е без ДДС, а документът има начислен данък.";
    }

    void reclassify()
    {
        QFETCH(QString, from);
        QFETCH(qint64, vatCents);
        QFETCH(qint64, rate);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        const QString type = from == QStringLiteral("ПДК") ? QStringLiteral("ФП") : QStringLiteral("ФА");
        const qint64 id =
            addVatDocument(*db, {"2026-03-02", type, "0000000001", "Клиент ООД", "Стоки", from, 10000, vatCents, rate});
        const IdResult r = vat().reclassify(id, to, chief);
        QCOMPARE(r.error, expected);
        const VatEntry entry = vat().entries(id).first();
        QCOMPARE(entry.dealCode, expected.isEmpty() ? to : from);
        QCOMPARE(entry.userChosen, expected.isEmpty());
        QCOMPARE(entry.base, Money{10000});
    }

    void reclassifyRefusesTwoEntriesAndFiledPeriods()
    {
        const qint64 two =
            addVatDocument(*db, {"2026-03-02", "ФА", "0000000001", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20});
        db->exec(QStringLiteral("INSERT INTO vat_entries (document_id, deal_code, base_cents, period) "
                                "VALUES (?, 'ОСВ', 500, '2026-03')"),
                 {two});
        QCOMPARE(vat().reclassify(two, QStringLiteral("20К"), chief).error,
                 QStringLiteral("Документът няма един запис по ДДС, чийто вид да се смени."));
        const qint64 one =
            addVatDocument(*db, {"2026-03-03", "ФА", "0000000002", "Клиент ООД", "Стоки", "20", 10000, 2000, pct20});
        QVERIFY(vat().setFiled(2026, 3, true, chief).ok());
        QCOMPARE(vat().reclassify(one, QStringLiteral("20К"), chief).error,
                 QStringLiteral("Данъчният период 03.2026 е подаден в НАП."));
        QVERIFY(!vat().reclassify(one, QStringLiteral("20К"), auditor).ok());
    }
};

} // namespace

BRINMARK_TEST(TstVatPeriods)
#include "tst_vat_periods.moc"
