// The loans screen: the list with the unpaid principal and the next
// instalment, the card of one contract with its schedule and buttons, and
// the loan forms.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/deferrals/LoanService.h"
#include "services/documents/DocumentService.h"
#include "views/Routing.h"
#include "views/forms/FormCatalogue.h"

#include <QTest>

#include <algorithm>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using namespace tolmo::views;

class LoanScreens {
public:
    LoanScreens() : db(openCompany())
    {
        for (const char *code : {"152", "622", "272", "722"})
            ensureAccount(*db, QString::fromLatin1(code));
    }

    qint64 loan(const QString &kind, qint64 principal, const QString &method = QStringLiteral("annuity"), int count = 5)
    {
        Loan l;
        l.kind = kind;
        l.name = QStringLiteral("%1 %2").arg(kind).arg(principal);
        l.principal = Money{principal};
        l.rate = Decimal{6000000};
        l.start = QDate(2026, 1, 20);
        l.firstDue = QDate(2026, 2, 20);
        l.instalments = count;
        l.method = method;
        l.principalAccount = kind == QLatin1String("taken") || kind == QLatin1String("lease") ? QStringLiteral("152")
                                                                                             : QStringLiteral("272");
        l.interestAccount = kind == QLatin1String("taken") || kind == QLatin1String("lease") ? QStringLiteral("622")
                                                                                             : QStringLiteral("722");
        const IdResult r = LoanService(*db, chief).save(l);
        if (!r.ok())
            qFatal("%s", qPrintable(r.error));
        return r.id;
    }

    Table build(const QString &arg = QString()) const
    {
        Context c = contextFor(*db, chief, QDate(2026, 3, 1));
        c.arg = arg;
        return builderFor(arg.isEmpty() ? QStringLiteral("bank.ln") : QStringLiteral("bank.ln:") + arg)(c);
    }

    std::unique_ptr<Database> db;
};

QStringList buttonLabels(const Table &t)
{
    QStringList out;
    for (const Button &b : t.buttons)
        out << b.label;
    return out;
}

class TestLoanViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listSumsDebtAndClaims()
    {
        LoanScreens s;
        QCOMPARE(s.build().emptyText, QStringLiteral("Няма кредити, лизинги и депозити."));
        QCOMPARE(s.build().rows.size(), 0);
        s.loan(QStringLiteral("taken"), 1000000);
        s.loan(QStringLiteral("deposit"), 200000);
        s.loan(QStringLiteral("lease"), 50000);
        const Table t = s.build();
        QCOMPARE(t.title, QStringLiteral("Кредити, лизинги и депозити"));
        QCOMPARE(t.rows.size(), 4);
        QCOMPARE(t.rows.last().kind, QStringLiteral("total"));
        QCOMPARE(t.rows.last().cells.first().text,
                 QStringLiteral("Дължим %1 · дължат ни %2").arg(Money{1050000}.toString(), Money{200000}.toString()));
        // The first instalment of 20.02 is past the screen's day, 20.03 is that day.
        QCOMPARE(t.rows.first().cells.at(5).text, QStringLiteral("20.02.2026"));
        QCOMPARE(t.rows.first().cells.at(5).style, QStringLiteral("mono warn"));
        QCOMPARE(t.rows.first().link, QStringLiteral("bank.ln:1"));
        QCOMPARE(t.rows.first().rowKey, QStringLiteral("loan:1"));
    }

    void keyThatNamesNoLoanShowsTheList_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("zero") << "0";
        QTest::newRow("no number") << "abc";
        QTest::newRow("no such loan") << "99";
    }
    void keyThatNamesNoLoanShowsTheList()
    {
        QFETCH(QString, arg);
        LoanScreens s;
        s.loan(QStringLiteral("taken"), 100000);
        QCOMPARE(s.build(arg).title, QStringLiteral("Кредити, лизинги и депозити"));
    }

    void cardPaysTheFirstDueInstalment()
    {
        LoanScreens s;
        const qint64 id = s.loan(QStringLiteral("taken"), 500000);
        const LoanService loans(*s.db, chief);
        const QList<LoanInstalment> rows = loans.schedule(id);
        QVERIFY(loans.pay(rows[0].id, QDate(), std::nullopt, true).ok());
        QVERIFY(loans.pay(rows[1].id, QDate(), std::nullopt, true).ok());
        QVERIFY(loans.pay(rows[2].id, QDate(), std::nullopt, false).ok());
        const Table t = s.build(QString::number(id));
        QCOMPARE(t.rows.size(), 7);
        QCOMPARE(t.rows[0].kind, QStringLiteral("section"));
        QCOMPARE(t.rows[1].cells.at(5).text, QStringLiteral("платена"));
        QCOMPARE(t.rows[3].cells.at(5).text, QStringLiteral("чернова"));
        QCOMPARE(t.rows[4].action, QStringLiteral("Плати"));
        QCOMPARE(t.rows[4].key, QStringLiteral("form:loanpay:%1").arg(rows[3].id));
        QVERIFY(t.rows[5].action.isEmpty());
        QCOMPARE(t.rows[6].kind, QStringLiteral("total"));
        QCOMPARE(t.rows[6].cells.at(1).text, Money{500000}.toString());
    }

    // The drawdown button returns once the principal document is reversed,
    // so the principal can be booked again.
    void drawdownButtonFollowsTheLiveDocument()
    {
        LoanScreens s;
        const qint64 taken = s.loan(QStringLiteral("taken"), 500000);
        const qint64 given = s.loan(QStringLiteral("given"), 500000);
        const qint64 lease = s.loan(QStringLiteral("lease"), 500000);
        QCOMPARE(buttonLabels(s.build(QString::number(taken))),
                 (QStringList{"Всички", "Промени", "Нова лихва", "Нов план", "Усвояване"}));
        QCOMPARE(buttonLabels(s.build(QString::number(given))).last(), QStringLiteral("Предоставяне"));
        QCOMPARE(buttonLabels(s.build(QString::number(lease))).size(), 4);
        const IdResult doc = LoanService(*s.db, chief).drawdown(taken, QDate(), true);
        QVERIFY2(doc.ok(), qPrintable(doc.error));
        QCOMPARE(buttonLabels(s.build(QString::number(taken))).size(), 4);
        QVERIFY(DocumentService(*s.db, chief, PostingAccounts::standard()).storno(doc.id, QDate(2026, 1, 25)).ok());
        QCOMPARE(buttonLabels(s.build(QString::number(taken))).last(), QStringLiteral("Усвояване"));
    }

    void formsDescribeTheLoan()
    {
        LoanScreens s;
        const qint64 id = s.loan(QStringLiteral("deposit"), 500000);
        const forms::FormContext ctx{*s.db, chief, QStringLiteral("Тест ООД"), QDate(2026, 1, 1), QDate(2026, 1, 31)};
        const QVariantMap fresh = forms::formFor(ctx, QStringLiteral("loan:new"));
        QCOMPARE(fresh.value(QStringLiteral("title")).toString(), QStringLiteral("Нов кредит, лизинг или депозит"));
        const QVariantList fields = fresh.value(QStringLiteral("fields")).toList();
        QCOMPARE(fields.at(6).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("28.02.2026"));
        // The accrued interest's account is the kind's default until chosen.
        const auto accrued = std::find_if(fields.cbegin(), fields.cend(), [](const QVariant &f) {
            return f.toMap().value(QStringLiteral("key")).toString() == QLatin1String("accruedAccount");
        });
        QVERIFY(accrued != fields.cend());
        QCOMPARE(accrued->toMap().value(QStringLiteral("value")).toString(), QString());
        QCOMPARE(accrued->toMap().value(QStringLiteral("options")).toList().constFirst().toMap().value(QStringLiteral("text")).toString(),
                 QStringLiteral("— 499 за получен кредит, 498 за депозит или заем —"));
        QCOMPARE(forms::formFor(ctx, QStringLiteral("loandraw:%1").arg(id)).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Предоставяне · deposit 500000"));
        QCOMPARE(forms::formFor(ctx, QStringLiteral("loanpay:x")).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Вноска"));
        // The payment of an instalment whose January part was accrued at
        // January's end: on the month basis 50,00 × 11 / 30 days (20.01 to
        // the month's end, the 31st counted as the 30th).
        const qint64 taken = s.loan(QStringLiteral("taken"), 1000000);
        QVERIFY(LoanService(*s.db, chief).accrueInterest(2026, 1, true).ok());
        const qint64 first = LoanService(*s.db, chief).schedule(taken).constFirst().id;
        const QString subtitle =
            forms::formFor(ctx, QStringLiteral("loanpay:%1").arg(first)).value(QStringLiteral("subtitle")).toString();
        QVERIFY2(subtitle.endsWith(QStringLiteral("въведете нея. От нея 18,33 EUR са начислени в края на предходни месеци "
                                                  "и само се закриват.")),
                 qPrintable(subtitle));
        const QVariantMap rate = forms::formFor(ctx, QStringLiteral("loanrate:%1").arg(id));
        QCOMPARE(rate.value(QStringLiteral("fields")).toList().at(1).toMap().value(QStringLiteral("value")).toString(),
                 QStringLiteral("1"));
    }
};

} // namespace

BRINMARK_TEST(TestLoanViews)
#include "tst_loan_views.moc"
