// The ledgers against the VAT accounts, and the tax calendar.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "ViewsFixture.h"

#include "services/common/LegalParams.h"
#include "services/vat/VatService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

void addEntry(const Database &db, qint64 id, const QString &deal, qint64 base, qint64 vat)
{
    VatEntry e;
    e.dealCode = deal;
    e.base = Money{base};
    e.vat = Money{vat};
    e.rate = Decimal{20000000};
    e.period = QStringLiteral("2026-03");
    VatService(db).setEntries(id, {e});
}

} // namespace

class TstVatCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in agreement") << QString()
                                      << "Дневниците съответстват на оборотите по сметки 4531 и 4532.";
        QTest::newRow("output VAT booked by hand") << "2026-03-06 МО 411/4532 5,00"
                                                   << "Несъответствие — начислен ДДС: дневник 20,00, сметка 4532 25,00";
        QTest::newRow("input VAT without a credit deal")
            << "2026-03-07 МО 4531/401 3,00"
            << "Несъответствие — данъчен кредит: дневник 10,00, сметка 4531 13,00";
        QTest::newRow("both") << "2026-03-06 МО 411/4532 5,00\n2026-03-07 МО 4531/401 3,00"
                              << "Несъответствие — начислен ДДС: дневник 20,00, сметка 4532 25,00; данъчен кредит: "
                                 "дневник 10,00, сметка 4531 13,00";
    }

    void check()
    {
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        auto db = Database::openInMemory();
        seedChart(*db);
        const QList<qint64> ids = loadLedger(*db, QStringLiteral("2026-03-05 ФА 411/702 100,00 Клиент ООД\n"
                                                                 "+ 411/4532 20,00\n"
                                                                 "2026-03-05 ФП 302/401 50,00 Доставчик АД\n"
                                                                 "+ 4531/401 10,00\n")
                                                  + extra);
        addEntry(*db, ids.at(0), QStringLiteral("20"), 10000, 2000);
        addEntry(*db, ids.at(1), QStringLiteral("ПДК"), 5000, 1000);
        QCOMPARE(VatService(*db).check(2026, 3).message(), expected);
    }

    void reversalsLeaveTheCheckInAgreement_data()
    {
        QTest::addColumn<bool>("red");
        QTest::newRow("red") << true;
        QTest::newRow("swapped") << false;
    }

    void reversalsLeaveTheCheckInAgreement()
    {
        QFETCH(bool, red);
        auto db = Database::openInMemory();
        seedChart(*db);
        const QList<qint64> ids =
            loadLedger(*db, QStringLiteral("2026-03-05 ФА 411/702 100,00 Клиент ООД\n+ 411/4532 20,00\n"));
        addEntry(*db, ids.at(0), QStringLiteral("20"), 10000, 2000);
        const qint64 reversal =
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, storno_of) "
                                    "VALUES ('СТ', 'storno', 'СТ-1', '2026-03-10', ?)"),
                     {ids.at(0)})
                .lastInsertId()
                .toLongLong();
        const qint64 sign = red ? -1 : 1;
        const QString debit = red ? QStringLiteral("411") : QStringLiteral("4532");
        const QString credit = red ? QStringLiteral("4532") : QStringLiteral("411");
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, ?, ?, ?), (?, 2, ?, ?, ?)"),
                 {reversal, red ? QStringLiteral("411") : QStringLiteral("702"),
                  red ? QStringLiteral("702") : QStringLiteral("411"), sign * 10000, reversal, debit, credit,
                  sign * 2000});
        addEntry(*db, reversal, QStringLiteral("20"), -10000, -2000);
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {reversal});
        const VatCheck c = VatService(*db).check(2026, 3);
        QCOMPARE(c.salesVat, Money{0});
        QCOMPARE(c.account4532, Money{0});
        QCOMPARE(c.message(), QStringLiteral("Дневниците съответстват на оборотите по сметки 4531 и 4532."));
    }

    void calendarOfMidMarch()
    {
        auto db = openCompany();
        const QList<TaxDeadline> list = VatService(*db).calendar(QDate(2026, 3, 15), 3);
        QStringList lines;
        for (const TaxDeadline &d : list)
            lines << d.date.toString(Qt::ISODate) + QLatin1Char(' ') + d.period + QLatin1Char(' ') + d.title.left(12);
        QCOMPARE(list.size(), 15);
        // the 14th is a Saturday
        QCOMPARE(lines.first(), QStringLiteral("2026-03-16 02.2026 Справка-декл"));
        QVERIFY(lines.contains(QStringLiteral("2026-03-25 02.2026 Осигурителни")));
        QVERIFY(lines.contains(QStringLiteral("2026-06-30 2025 Годишна данъ")));
        QVERIFY(lines.contains(QStringLiteral("2026-09-30 2025 Обявяване на")));
        // The art. 55 declaration of each quarter, the fourth due on
        // 31.01.2027, a Sunday; and the equalisation of 2026 by then.
        QVERIFY(lines.contains(QStringLiteral("2026-04-30 1 трим. 2026 Декларация п")));
        QVERIFY(lines.contains(QStringLiteral("2026-07-31 2 трим. 2026 Декларация п")));
        QVERIFY(lines.contains(QStringLiteral("2027-02-01 4 трим. 2026 Декларация п")));
        QVERIFY(lines.contains(QStringLiteral("2027-02-01 2026 Годишно изра")));
        for (int i = 1; i < list.size(); ++i)
            QVERIFY(list.at(i - 1).date <= list.at(i).date);
        QVERIFY(list.last().date < QDate(2027, 3, 1));
    }

    void calendarParameters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDate>("expected"); // the VAT return for 03.2026
        QTest::newRow("day 31 in April") << "calendar.vat_day" << "31" << QDate(2026, 4, 30);
        QTest::newRow("extra day off") << "calendar.extra_nonworking" << "2026-04-14" << QDate(2026, 4, 15);
    }

    void calendarParameters()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QDate, expected);
        auto db = openCompany();
        const IdResult set = LegalParamService(*db, chief).set(key, QDate(2026, 1, 1), value, QString());
        QVERIFY2(set.ok(), qPrintable(set.error));
        bool found = false;
        for (const TaxDeadline &d : VatService(*db).calendar(QDate(2026, 4, 1), 1)) {
            if (d.period == QLatin1String("03.2026") && d.title.startsWith(QStringLiteral("Справка")))
                found = d.date == expected;
        }
        QVERIFY(found);
    }
};

} // namespace

BRINMARK_TEST(TstVatCheck)
#include "tst_vat_check.moc"
