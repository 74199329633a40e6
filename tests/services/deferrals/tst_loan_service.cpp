// Loans with their schedules: the checks of a contract, the documents of the
// principal and of each instalment, the order of payments and a new rate.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"

#include "services/bank/CashAccountService.h"
#include "services/deferrals/LoanService.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class LoanCompany : public DocumentCompany {
public:
    LoanCompany()
    {
        ensureAccount(*db, QStringLiteral("152"));
        ensureAccount(*db, QStringLiteral("622"));
        ensureAccount(*db, QStringLiteral("272"));
        ensureAccount(*db, QStringLiteral("722"));
        CashAccountService::seedDefaults(*db, QStringLiteral("BG80BNBG96611020345678"));
        bank = partnerId(*db, QStringLiteral("Банка АД"));
    }

    LoanService loans() const { return LoanService(*db, QStringLiteral("Иван")); }

    Loan loan(qint64 principal, qint64 rate, int count, const QString &method = QStringLiteral("annuity")) const
    {
        Loan l;
        l.name = QStringLiteral("  Банка АД   договор 7 ");
        l.partnerId = bank;
        l.principal = Money{principal};
        l.rate = Decimal{rate};
        l.start = QDate(2026, 1, 15);
        l.firstDue = QDate(2026, 2, 15);
        l.instalments = count;
        l.method = method;
        l.principalAccount = QStringLiteral("152");
        l.interestAccount = QStringLiteral("622");
        return l;
    }

    qint64 saved(const Loan &l) const
    {
        const IdResult r = loans().save(l);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    // Debit minus credit of the posted entries on an account.
    qint64 balance(const QString &account) const
    {
        return db->scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents ELSE 0 END) - "
                                         "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE 0 END), 0) "
                                         "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"),
                          {account, account})
            .toLongLong();
    }

    qint64 bank = 0;
};

class TestLoanService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesBadContracts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << "name" << " " << "Въведете наименование, например банката и номера на договора.";
        QTest::newRow("unknown method") << "method" << "balloon" << "Изберете вид, начин на погасяване и база за лихвата.";
        QTest::newRow("no principal") << "principal" << "0" << "Въведете главницата.";
        QTest::newRow("rate above 100 %") << "rate" << "100000001" << "Годишната лихва е от 0 до 100 %.";
        QTest::newRow("negative rate") << "rate" << "-1000000" << "Годишната лихва е от 0 до 100 %.";
        QTest::newRow("601 instalments") << "count" << "601" << "Вноските са от 1 до 600.";
        QTest::newRow("no instalments") << "count" << "0" << "Вноските са от 1 до 600.";
        QTest::newRow("first due before the start") << "first" << "2026-01-14" << "Първата вноска не е преди началната дата.";
        QTest::newRow("one account for both") << "interest" << "152" << "Изберете сметка за главницата и различна сметка за лихвите.";
        QTest::newRow("no such cash account") << "cash" << "999" << "Изберете банковата сметка или касата на плащанията.";
        QTest::newRow("600 instalments") << "count" << "600" << "";
        QTest::newRow("exactly 100 %") << "rate" << "100000000" << "";
        QTest::newRow("first due on the start") << "first" << "2026-01-15" << "";
    }
    void refusesBadContracts()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, error);
        LoanCompany company;
        Loan l = company.loan(1000000, 6000000, 12);
        if (field == QLatin1String("name"))
            l.name = value;
        else if (field == QLatin1String("method"))
            l.method = value;
        else if (field == QLatin1String("principal"))
            l.principal = Money{value.toLongLong()};
        else if (field == QLatin1String("rate"))
            l.rate = Decimal{value.toLongLong()};
        else if (field == QLatin1String("count"))
            l.instalments = value.toInt();
        else if (field == QLatin1String("first"))
            l.firstDue = QDate::fromString(value, Qt::ISODate);
        else if (field == QLatin1String("interest"))
            l.interestAccount = value;
        else if (field == QLatin1String("cash"))
            l.cashAccountId = value.toLongLong();
        const IdResult r = company.loans().save(l);
        QCOMPARE(r.error, error);
        QCOMPARE(company.count(QStringLiteral("loans")), error.isEmpty() ? 1 : 0);
        if (error.isEmpty())
            QCOMPARE(company.count(QStringLiteral("loan_schedule")), qint64(l.instalments));
    }

    // Sixty instalments of a 100 000,00 annuity paid one after another leave
    // nothing on the principal account and the schedule's interest on 622.
    void payingEveryInstalmentClearsThePrincipal()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(10000000, 5500000, 60));
        QCOMPARE(loans.load(id)->name, QStringLiteral("Банка АД договор 7"));
        const IdResult draw = loans.drawdown(id, QDate(), true);
        QVERIFY2(draw.ok(), qPrintable(draw.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {draw.id}).toString(),
                 QStringLiteral("2026-01-15"));
        QCOMPARE(company.balance(QStringLiteral("152")), -10000000);
        qint64 interest = 0;
        for (const LoanInstalment &row : loans.schedule(id)) {
            QCOMPARE(row.principal.cents + row.interest.cents, row.number < 60 ? 191012 : row.principal.cents + row.interest.cents);
            interest += row.interest.cents;
            const IdResult paid = loans.pay(row.id, QDate(), std::nullopt, true);
            QVERIFY2(paid.ok(), qPrintable(paid.error));
        }
        QCOMPARE(company.balance(QStringLiteral("152")), 0);
        QCOMPARE(company.balance(QStringLiteral("622")), interest);
        QCOMPARE(loans.outstanding(id).cents, 0);
        QVERIFY(!loans.nextDue(id));
        QCOMPARE(trialBalanceProblem(*company.db), QString());
        QCOMPARE(company.loans().remove(id).error,
                 QStringLiteral("Вече има документи по този договор. Може да бъде спрян, но не и изтрит."));
    }

    void paysInOrder()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(1200000, 6000000, 5, QStringLiteral("linear")));
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(loans.pay(rows[2].id, QDate(), std::nullopt, false).error,
                 QStringLiteral("Преди това платете вноска 1 с падеж 15.02.2026."));
        QVERIFY(loans.pay(rows[0].id, QDate(), std::nullopt, true).ok());
        QCOMPARE(loans.pay(rows[0].id, QDate(), std::nullopt, true).error, QStringLiteral("Вноската вече е платена."));
        // A draft of instalment 2 lets 3 be paid.
        QVERIFY(loans.pay(rows[1].id, QDate(2026, 3, 20), Money{0}, false).ok());
        QCOMPARE(loans.pay(rows[1].id, QDate(), std::nullopt, false).error,
                 QStringLiteral("За вноската има чернова. Осчетоводете я или я изтрийте от „Операции“."));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT interest_cents FROM loan_schedule WHERE id = ?"), {rows[1].id}).toLongLong(), 0);
        QVERIFY(loans.pay(rows[2].id, QDate(), std::nullopt, false).ok());
        QCOMPARE(loans.nextDue(id)->number, 4);
        QCOMPARE(loans.dueBy(QDate(2026, 12, 31)).size(), 2);
        // A reversed payment makes its instalment due again.
        QVERIFY(company.service().storno(loans.schedule(id)[0].documentId, QDate(2026, 2, 20)).ok());
        QCOMPARE(loans.schedule(id)[0].state, QStringLiteral("due"));
        QCOMPARE(loans.nextDue(id)->number, 1);
        // The interest of the new rate runs from the first instalment
        // without a document; earlier ones keep theirs.
        QCOMPARE(loans.changeRate(id, 2, Decimal{7000000}).error,
                 QStringLiteral("Вноска 2 вече има документ. Новата лихва важи от вноска без документ нататък."));
        QCOMPARE(loans.changeRate(id, 6, Decimal{7000000}).error, QStringLiteral("Изберете вноска от плана."));
        const QList<LoanInstalment> before = loans.schedule(id);
        QVERIFY(loans.changeRate(id, 4, Decimal{12000000}).ok());
        const QList<LoanInstalment> after = loans.schedule(id);
        QCOMPARE(after[2].interest, before[2].interest);
        QCOMPARE(after[3].interest.cents, before[2].balance.cents / 100);
        QCOMPARE(after[4].balance.cents, 0);
        QCOMPARE(loans.load(id)->rate, Decimal{12000000});
    }

    // A bullet loan at 0 % has nothing to pay before its last instalment:
    // those instalments stand aside instead of blocking it for ever.
    void emptyInstalmentsAreSettled()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(500000, 0, 3, QStringLiteral("bullet")));
        const QList<LoanInstalment> rows = loans.schedule(id);
        QCOMPARE(rows[0].state, QStringLiteral("empty"));
        QCOMPARE(rows[1].state, QStringLiteral("empty"));
        QCOMPARE(loans.nextDue(id)->number, 3);
        QCOMPARE(loans.dueBy(QDate(2026, 3, 31)).size(), 0);
        QCOMPARE(loans.pay(rows[0].id, QDate(), std::nullopt, false).error, QStringLiteral("Вноската е без сума."));
        const IdResult paid = loans.pay(rows[2].id, QDate(), std::nullopt, true);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(loans.outstanding(id).cents, 0);
    }

    // A reversed or deleted principal document leaves room for a new one.
    void drawsDownAgainAfterReversal()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan lease = company.loan(100000, 0, 2);
        lease.kind = QStringLiteral("lease");
        QCOMPARE(loans.drawdown(company.saved(lease), QDate(), false).error,
                 QStringLiteral("Задължението по лизинг възниква с документа за актива, не с постъпление на пари."));
        Loan deposit = company.loan(200000, 3000000, 2);
        deposit.kind = QStringLiteral("deposit");
        deposit.principalAccount = QStringLiteral("272");
        deposit.interestAccount = QStringLiteral("722");
        const qint64 id = company.saved(deposit);
        const IdResult first = loans.drawdown(id, QDate(2026, 1, 16), true);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {first.id}).toString(),
                 QStringLiteral("БИ"));
        QCOMPARE(company.balance(QStringLiteral("272")), 200000);
        QCOMPARE(loans.drawdown(id, QDate(), true).error, QStringLiteral("Вече има документ за главницата."));
        QVERIFY(loans.hasLivePrincipalDocument(*loans.load(id)));
        QVERIFY(company.service().storno(first.id, QDate(2026, 1, 20)).ok());
        QVERIFY(!loans.hasLivePrincipalDocument(*loans.load(id)));
        const IdResult again = loans.drawdown(id, QDate(2026, 1, 21), false);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QCOMPARE(loans.load(id)->drawdownDocId, again.id);
    }

    void termsFreezeWithTheFirstPayment()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        const qint64 id = company.saved(company.loan(600000, 6000000, 6));
        Loan changed = *loans.load(id);
        changed.instalments = 3;
        QVERIFY(loans.save(changed).ok());
        QCOMPARE(company.count(QStringLiteral("loan_schedule")), 3);
        QVERIFY(loans.pay(loans.schedule(id)[0].id, QDate(), std::nullopt, true).ok());
        changed = *loans.load(id);
        changed.name = QStringLiteral("Нов  надпис");
        QVERIFY(loans.save(changed).ok());
        QCOMPARE(loans.schedule(id)[0].state, QStringLiteral("paid"));
        changed.rate = Decimal{7000000};
        QCOMPARE(loans.save(changed).error,
                 QStringLiteral("Вече има платени вноски: главницата, срокът и начинът не се променят. Нова лихва се "
                                "задава от „Нова лихва“."));
    }

    void cashDeskGivesCashOrders()
    {
        LoanCompany company;
        const LoanService loans = company.loans();
        Loan l = company.loan(100000, 0, 1);
        l.cashAccountId = company.db->scalar(QStringLiteral("SELECT id FROM cash_accounts WHERE kind = 'cash' LIMIT 1")).toLongLong();
        QVERIFY(l.cashAccountId > 0);
        const qint64 id = company.saved(l);
        const IdResult draw = loans.drawdown(id, QDate(), false);
        QVERIFY2(draw.ok(), qPrintable(draw.error));
        const IdResult paid = loans.pay(loans.schedule(id)[0].id, QDate(), std::nullopt, false);
        QVERIFY2(paid.ok(), qPrintable(paid.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {draw.id}).toString(),
                 QStringLiteral("ПКО"));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT type_code FROM documents WHERE id = ?"), {paid.id}).toString(),
                 QStringLiteral("РКО"));
    }
};

} // namespace

BRINMARK_TEST(TestLoanService)
#include "tst_loan_service.moc"
