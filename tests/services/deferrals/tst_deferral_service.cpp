// Deferred expenses and income recognised month by month, and accruals
// booked with their reversal.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/deferrals/DeferralService.h"
#include "services/ledger/Ledger.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class DeferralCompany : public DocumentCompany {
public:
    DeferralCompany()
    {
        for (const char *code : {"613", "614", "703", "384"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    DeferralService deferrals() const { return DeferralService(*db, QStringLiteral("Иван")); }

    Deferral insurance(bool byDays) const
    {
        Deferral d;
        d.name = QStringLiteral(" Застраховка   имущество ");
        d.total = Money{120000};
        d.start = QDate(2026, 1, 15);
        d.end = QDate(2027, 1, 14);
        d.byDays = byDays;
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        return d;
    }

    qint64 balance(const QString &account) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                         "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"),
                          {account, account})
            .toLongLong();
    }
};

class TestDeferralService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An insurance of 1 200,00 for a year from 15.01 touches thirteen
    // months: thirteen orders take the balance account back to zero.
    void insuranceByDaysEmptiesTheBalanceAccount()
    {
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        // The premium paid waits on 614.
        loadLedger(*company.db, QStringLiteral("2026-01-10 МО 614/503 1200,00"));
        const IdResult saved = service.save(company.insurance(true));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(service.load(saved.id)->name, QStringLiteral("Застраховка имущество"));
        QCOMPARE(service.months(*service.load(saved.id)).size(), 13);
        QCOMPARE(service.pending(2026, 3), 3);
        int orders = 0;
        for (QDate month(2026, 1, 1); month <= QDate(2027, 1, 1); month = month.addMonths(1)) {
            const IdResult run = service.run(month.year(), month.month(), true);
            QVERIFY2(run.ok(), qPrintable(run.error));
            ++orders;
        }
        QCOMPARE(orders, 13);
        QCOMPARE(company.balance(QStringLiteral("614")), 0);
        QCOMPARE(company.balance(QStringLiteral("613")), 120000);
        QCOMPARE(service.recognised(saved.id).cents, 120000);
        QCOMPARE(service.pending(2027, 12), 0);
        QCOMPARE(service.run(2026, 5, true).error,
                 QStringLiteral("За 05.2026 няма какво да се признае: няма активно разсрочване с част за месеца, или вече "
                                "е направено."));
        QCOMPARE(service.remove(saved.id).error,
                 QStringLiteral("Вече има признати месеци. Разсрочването може да бъде спряно, но не и изтрито."));
    }

    // A premium of 1 200,00 from 15.01.2026 to 14.01.2027, split as a new
    // deferral is: January 2026 has 17 of the 365 days (55,89), and 2026
    // carries 1 153,98 of the expense, close to the 1 150,00 of twelve
    // months with half a month at each end.
    void premiumFromMidMonthFollowsItsDays()
    {
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        loadLedger(*company.db, QStringLiteral("2026-01-10 МО 614/503 1200,00"));
        Deferral d;
        d.name = QStringLiteral("Застраховка");
        d.total = Money{120000};
        d.start = QDate(2026, 1, 15);
        d.end = QDate(2027, 1, 14);
        d.balanceAccount = QStringLiteral("614");
        d.resultAccount = QStringLiteral("613");
        const IdResult saved = service.save(d);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const QList<DeferralMonth> months = service.months(*service.load(saved.id));
        QCOMPARE(months.first().amount, Money{5589});
        QCOMPARE(months.last().amount, Money{4602});
        for (QDate month(2026, 1, 1); month <= QDate(2027, 1, 1); month = month.addMonths(1))
            QVERIFY(service.run(month.year(), month.month(), true).ok());
        const Money year2026 = Ledger(*company.db).balance(QStringLiteral("613"), QDate(2026, 12, 31));
        QCOMPARE(year2026, Money{115398});
        QVERIFY(year2026 >= Money{114000} && year2026 <= Money{116000});
        QCOMPARE(company.balance(QStringLiteral("613")), 120000);
        QCOMPARE(company.balance(QStringLiteral("614")), 0);
    }

    // A subscription of 600,00 for January to June, entered once January
    // is closed: January's 100,00 comes with February's order, and all of
    // it is recognised by 30.06. With January open, 100,00 a month.
    void partOfAClosedMonthComesWithTheNextRun_data()
    {
        QTest::addColumn<bool>("januaryClosed");
        QTest::newRow("January closed") << true;
        QTest::newRow("January open") << false;
    }
    void partOfAClosedMonthComesWithTheNextRun()
    {
        QFETCH(bool, januaryClosed);
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        loadLedger(*company.db, QStringLiteral("2026-01-05 МО 614/503 600,00"));
        if (januaryClosed)
            company.db->exec(QStringLiteral("INSERT OR REPLACE INTO periods (year, month, status) VALUES (2026, 1, 'closed')"));
        Deferral d = company.insurance(false);
        d.name = QStringLiteral("Абонамент");
        d.total = Money{60000};
        d.start = QDate(2026, 1, 1);
        d.end = QDate(2026, 6, 30);
        const IdResult saved = service.save(d);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const IdResult january = service.run(2026, 1, true);
        QCOMPARE(january.ok(), !januaryClosed);
        const IdResult february = service.run(2026, 2, true);
        QVERIFY2(february.ok(), qPrintable(february.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT SUM(amount_cents) FROM entries WHERE document_id = ?"), {february.id})
                     .toLongLong(),
                 januaryClosed ? qint64(20000) : qint64(10000));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {february.id}).toString(),
                 QStringLiteral("2026-02-28"));
        if (januaryClosed)
            QCOMPARE(company.db->scalar(QStringLiteral("SELECT note FROM entries WHERE document_id = ? ORDER BY line_no LIMIT 1"),
                                        {february.id})
                         .toString(),
                     QStringLiteral("Абонамент · 02.2026 (за приключения 01.2026)"));
        for (int month = 3; month <= 6; ++month)
            QVERIFY(service.run(2026, month, true).ok());
        QCOMPARE(service.recognised(saved.id).cents, 60000);
        QCOMPARE(Ledger(*company.db).balance(QStringLiteral("614"), QDate(2026, 6, 30)), Money{0});
        QCOMPARE(service.pending(2026, 6), 0);
    }

    // 1 000,00 over 2026 in equal parts: eleven of 83,33 and 83,37 in
    // December. A file whose first half year was recognised in the earlier
    // parts (83,33 and 83,34 in turn) keeps those, and its December takes
    // what is left: either way the balance account ends at zero.
    void yearOfEqualPartsEmptiesTheBalanceAccount_data()
    {
        QTest::addColumn<bool>("earlierParts");
        QTest::addColumn<qint64>("december");
        QTest::newRow("today's parts") << false << qint64(8337);
        QTest::newRow("first half in the earlier parts") << true << qint64(8335);
    }
    void yearOfEqualPartsEmptiesTheBalanceAccount()
    {
        QFETCH(bool, earlierParts);
        QFETCH(qint64, december);
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        loadLedger(*company.db, QStringLiteral("2026-01-05 МО 614/503 1000,00"));
        Deferral d = company.insurance(false);
        d.total = Money{100000};
        d.start = QDate(2026, 1, 1);
        d.end = QDate(2026, 12, 31);
        const qint64 id = service.save(d).id;
        QVERIFY(id > 0);
        int month = 1;
        if (earlierParts) {
            for (; month <= 6; ++month) {
                const IdResult draft = service.run(2026, month, false);
                QVERIFY2(draft.ok(), qPrintable(draft.error));
                const qint64 part = (100000 * month + 6) / 12 - (100000 * (month - 1) + 6) / 12;
                company.db->exec(QStringLiteral("UPDATE deferral_runs SET amount_cents = ? WHERE document_id = ?"),
                                 {part, draft.id});
                company.db->exec(QStringLiteral("UPDATE entries SET amount_cents = ? WHERE document_id = ?"),
                                 {part, draft.id});
                QVERIFY(company.service().post(draft.id).ok());
            }
            QCOMPARE(service.recognised(id).cents, 50000);
        }
        const QList<DeferralMonth> months = service.months(*service.load(id));
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.at(6).amount.cents, 8333);
        QCOMPARE(months.constLast().amount.cents, december);
        for (; month <= 12; ++month) {
            const IdResult run = service.run(2026, month, true);
            QVERIFY2(run.ok(), qPrintable(run.error));
        }
        QCOMPARE(company.balance(QStringLiteral("614")), 0);
        QCOMPARE(company.balance(QStringLiteral("613")), 100000);
    }

    void reversedOrderReopensItsMonth()
    {
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        const qint64 id = service.save(company.insurance(false)).id;
        const IdResult january = service.run(2026, 1, true);
        QVERIFY2(january.ok(), qPrintable(january.error));
        QCOMPARE(service.recognised(id).cents, 9231);
        QVERIFY(company.service().storno(january.id, QDate(2026, 1, 31)).ok());
        QCOMPARE(service.months(*service.load(id)).first().documentId, 0);
        QCOMPARE(service.recognised(id).cents, 0);
        // A draft recognises the month without counting as recognised.
        const IdResult again = service.run(2026, 1, false);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(service.months(*service.load(id)).first().documentId, again.id);
        QCOMPARE(service.recognised(id).cents, 0);
        Deferral changed = *service.load(id);
        changed.name = QStringLiteral("Друго име");
        QVERIFY(service.save(changed).ok());
        changed.total = Money{130000};
        QCOMPARE(service.save(changed).error,
                 QStringLiteral("Вече има признати месеци: сумата, периодът и начинът не се променят. Спрете това "
                                "разсрочване и въведете ново за остатъка."));
        QCOMPARE(service.run(2026, 13, true).error, QStringLiteral("Невалиден месец."));
    }

    void refusesBadDeferrals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank name") << "name" << "Въведете какво се разсрочва.";
        QTest::newRow("no amount") << "total" << "Въведете сумата за разсрочване.";
        QTest::newRow("end before start") << "end" << "Въведете периода: началото е преди края.";
        QTest::newRow("too long") << "long" << "Периодът е твърде дълъг.";
        QTest::newRow("same account") << "account" << "Изберете сметката за разходи за бъдещи периоди и различна сметка за разхода.";
    }
    void refusesBadDeferrals()
    {
        QFETCH(QString, field);
        QFETCH(QString, error);
        DeferralCompany company;
        Deferral d = company.insurance(false);
        if (field == QLatin1String("name"))
            d.name = QStringLiteral("  ");
        else if (field == QLatin1String("total"))
            d.total = Money{0};
        else if (field == QLatin1String("end"))
            d.end = d.start.addDays(-1);
        else if (field == QLatin1String("long"))
            d.end = d.start.addDays(18301);
        else
            d.resultAccount = d.balanceAccount;
        QCOMPARE(company.deferrals().save(d).error, error);
        QCOMPARE(company.count(QStringLiteral("deferrals")), 0);
        d = company.insurance(false);
        d.end = d.start.addDays(18300);
        QVERIFY(company.deferrals().save(d).ok());
    }

    void accrualBooksItsReversalAsADraft()
    {
        DeferralCompany company;
        const DeferralService service = company.deferrals();
        QCOMPARE(service.accrue(QDate(2026, 12, 31), QStringLiteral("602"), QStringLiteral("401"), Money{5000}, QString(), 0,
                                QDate(2026, 12, 31), true)
                     .error,
                 QStringLiteral("Обратната статия е на по-късна дата от начислението."));
        QCOMPARE(service.accrue(QDate(2026, 12, 31), QStringLiteral("602"), QStringLiteral("602"), Money{5000}, QString(), 0,
                                QDate(2027, 1, 10), true)
                     .error,
                 QStringLiteral("Изберете две различни сметки, по които се осчетоводява."));
        const IdResult r = service.accrue(QDate(2026, 12, 31), QStringLiteral("602"), QStringLiteral("401"), Money{5000},
                                          QStringLiteral("  "), 0, QDate(2027, 1, 10), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QList<Accrual> list = service.accruals(2026);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].basis, QStringLiteral("Начисление"));
        QVERIFY(list[0].posted);
        QVERIFY(!list[0].reversalPosted);
        QCOMPARE(service.accruals(2027).size(), 0);
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT basis FROM documents WHERE id = ?"), {list[0].reversalId}).toString(),
                 QStringLiteral("Обратна статия на начисление: Начисление"));
        QCOMPARE(company.balance(QStringLiteral("401")), -5000);
        // The accrual leaves an audit entry of its own.
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity = 'accrual'")).toLongLong(), 1);
    }
};

} // namespace

BRINMARK_TEST(TestDeferralService)
#include "tst_deferral_service.moc"
