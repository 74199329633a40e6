// The second book: the main ledger plus corrections that count only under
// the other basis. Corrections are only ever added, a reversal nets to zero,
// and the year closes here after it closed in the main book.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString bookChief = QStringLiteral("Главна");
const ReportRange bookYear{QDate(2025, 1, 1), QDate(2025, 12, 31)};

struct BookCompany {
    std::unique_ptr<Database> db = Database::openInMemory();

    BookCompany()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Две книги");
        const IdResult made = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2025, bookChief);
        if (!made.ok())
            qFatal("company: %s", qPrintable(made.error));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES "
                                "('101', 2025, NULL, -1000000), ('503', 2025, NULL, 1000000)"));
        loadLedger(*db, QStringLiteral("2025-03-05 МО 503/702 3000,00\n2025-04-05 МО 602/503 1000,00\n"
                                       "2025-05-05 МО 204/503 2000,00\n2025-12-20 МО 603/241 400,00\n"));
        ensureAccount(*db, QStringLiteral("241"));
        if (!book().setKept(true).ok())
            qFatal("second book");
    }

    BookService book() const { return BookService(*db, bookChief); }

    BookAdjustment correction(const QString &debit, const QString &credit, Money amount, const QDate &date,
                              const QString &note = QStringLiteral("Различен полезен живот")) const
    {
        BookAdjustment a;
        a.date = date;
        a.debit = debit;
        a.credit = credit;
        a.amount = amount;
        a.note = note;
        return a;
    }
};

Money totalOf(const QList<BookBalanceRow> &rows)
{
    Money total;
    for (const BookBalanceRow &row : rows)
        total += row.balance();
    return total;
}

class TestSecondBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The year of a company that reports under both bases, from the first
    // correction to the closing in both books.
    void yearInBothBooks()
    {
        BookCompany company;
        const BookService book = company.book();
        QVERIFY(book.add(company.correction(QStringLiteral("241"), QStringLiteral("603"), eur(150), QDate(2025, 12, 31))).ok());
        const IdResult wrong =
            book.add(company.correction(QStringLiteral("602"), QStringLiteral("503"), eur(70), QDate(2025, 6, 1)));
        QVERIFY(wrong.ok());
        const IdResult reversal = book.reverse(wrong.id);
        QVERIFY2(reversal.ok(), qPrintable(reversal.error));

        const BookResult result = book.result(bookYear);
        QCOMPARE(result.main, eur(3000 - 1000 - 400));
        QCOMPARE(result.adjustments, eur(150));
        QCOMPARE(result.second(), eur(1750));
        QCOMPARE(totalOf(book.trialBalance(bookYear)), Money{0});

        // The second book's statements: the balance sheet balances and its
        // current result is the second book's.
        const StatementForms second(*company.db, bookChief, true);
        const FormStatement bs = second.balanceSheet(bookYear);
        QCOMPARE(bs.amount(QStringLiteral("04500")), bs.amount(QStringLiteral("08500")));
        QCOMPARE(StatementForms::netResult(second.incomeStatement(bookYear), false), result.second());

        QCOMPARE(book.closeYear(2025).error, QStringLiteral("Първо приключете 2025 г. в основната книга."));
        QVERIFY(ClosingService(*company.db, bookChief).closeYear(2025).ok());
        const IdResult closed = book.closeYear(2025);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        QCOMPARE(closed.id, qint64(1)); // 603 only: the reversed 602 nets to zero
        QVERIFY(book.yearClosed(2025));
        QCOMPARE(totalOf(book.trialBalance(bookYear)), Money{0});
        for (const BookBalanceRow &row : book.trialBalance(bookYear)) {
            if (row.account.startsWith(QLatin1Char('6')) || row.account.startsWith(QLatin1Char('7')))
                QVERIFY2(row.balance() == Money{0}, qPrintable(row.account));
        }
        QCOMPARE(book.add(company.correction(QStringLiteral("241"), QStringLiteral("603"), eur(1), QDate(2025, 5, 1))).error,
                 QStringLiteral("2025 г. е приключена във втората книга. Въведете корекцията в следващата година."));
        QCOMPARE(book.closeYear(2025).error, QStringLiteral("2025 г. вече е приключена във втората книга."));
    }

    // A reversed correction nets to zero in the trial balance, account by
    // account, and the rows themselves stay as they were written.
    void reversalNetsToZero()
    {
        BookCompany company;
        const BookService book = company.book();
        const QList<BookBalanceRow> before = book.trialBalance(bookYear);
        const IdResult added =
            book.add(company.correction(QStringLiteral("602"), QStringLiteral("503"), eur(70), QDate(2025, 6, 1)));
        QVERIFY(book.reverse(added.id).ok());
        const QList<BookBalanceRow> after = book.trialBalance(bookYear);
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            QCOMPARE(after.at(i).account, before.at(i).account);
            QCOMPARE(after.at(i).balance(), before.at(i).balance());
        }
        QCOMPARE(book.reverse(added.id).error, QStringLiteral("Корекцията вече е сторнирана."));
        QCOMPARE(book.reverse(book.adjustment(added.id)->reversedBy).error,
                 QStringLiteral("Това е сторно на друга корекция; въведете корекцията отново, ако е нужна."));
        for (const QString &sql : {QStringLiteral("UPDATE book_adjustments SET amount_cents = 1"),
                                   QStringLiteral("DELETE FROM book_adjustments")}) {
            bool refused = false;
            try {
                company.db->exec(sql);
            } catch (const DbError &) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(sql));
        }
        QCOMPARE(book.adjustments(2025).size(), 2);
        QCOMPARE(book.setKept(false).error, QStringLiteral("Втората книга има корекции и не може да бъде изключена."));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::newRow("zero") << "602" << "503" << qint64(0) << "Основание"
                              << "Сумата на корекцията е по-голяма от нула; обратна корекция се прави с разменени сметки.";
        QTest::newRow("same account") << "602" << "602" << qint64(100) << "Основание"
                                      << "Дебитната и кредитната сметка са една и съща.";
        QTest::newRow("group, debit named first") << "6" << "7" << qint64(100) << "Основание"
                                                  << "Сметка 6 е група; изберете нейна подсметка.";
        QTest::newRow("unknown credit") << "602" << "999999" << qint64(100) << "Основание" << "Няма сметка 999999.";
        QTest::newRow("blank note") << "602" << "503" << qint64(100) << "   "
                                    << "Въведете основание: каква е разликата между двете бази.";
    }
    void refusals()
    {
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(qint64, cents);
        QFETCH(QString, note);
        QFETCH(QString, error);
        BookCompany company;
        QCOMPARE(company.book().add(company.correction(debit, credit, Money{cents}, QDate(2025, 6, 1), note)).error, error);
        QVERIFY(company.book().adjustments(2025).isEmpty());
    }

    void noteIsCollapsed()
    {
        BookCompany company;
        const IdResult added = company.book().add(
            company.correction(QStringLiteral("602"), QStringLiteral("503"), eur(3), QDate(2025, 6, 1), QStringLiteral("  по   МСС 16 ")));
        QVERIFY(added.ok());
        QCOMPARE(company.book().adjustment(added.id)->note, QStringLiteral("по МСС 16"));
    }

    // The main book's result of 2025 is 20 000,00; the second book adds
    // 2 000,00 of depreciation, so its own result is 18 000,00, and 2026
    // makes 5 000,00. Its balance sheets show its own results, whether its
    // 2025 is closed or still open.
    void balanceSheetShowsTheSecondBooksResult_data()
    {
        QTest::addColumn<bool>("closedInTheSecondBook");
        QTest::newRow("closed in the second book") << true;
        QTest::newRow("open in the second book") << false;
    }
    void balanceSheetShowsTheSecondBooksResult()
    {
        QFETCH(bool, closedInTheSecondBook);
        BookCompany company;
        const BookService book = company.book();
        loadLedger(*company.db, QStringLiteral("2025-06-05 МО 503/702 18400,00"));
        QVERIFY(book.add(company.correction(QStringLiteral("603"), QStringLiteral("241"), eur(2000), QDate(2025, 12, 31))).ok());
        const ClosingService closing(*company.db, bookChief);
        QVERIFY(closing.closeYear(2025).ok());
        const IdResult carried = closing.carryForward(2025, false);
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        if (closedInTheSecondBook)
            QVERIFY(book.closeYear(2025).ok());
        loadLedger(*company.db, QStringLiteral("2026-03-05 МО 503/702 5000,00"));
        const StatementForms second(*company.db, bookChief, true);

        const FormStatement year2025 = second.balanceSheet(bookYear);
        QCOMPARE(year2025.amount(QStringLiteral("05600")), eur(18000));
        QCOMPARE(year2025.amount(QStringLiteral("05510")), Money{});
        QCOMPARE(year2025.amount(QStringLiteral("05520")), Money{});
        QCOMPARE(year2025.amount(QStringLiteral("04500")), year2025.amount(QStringLiteral("08500")));

        const ReportRange next{QDate(2026, 1, 1), QDate(2026, 12, 31)};
        const FormStatement year2026 = second.balanceSheet(next);
        QCOMPARE(year2026.previous(QStringLiteral("05600")), eur(18000));
        QCOMPARE(year2026.previous(QStringLiteral("05510")), Money{});
        QCOMPARE(year2026.previous(QStringLiteral("05520")), Money{});
        QCOMPARE(year2026.amount(QStringLiteral("05600")), eur(5000));
        QCOMPARE(year2026.amount(QStringLiteral("05510")), eur(18000));
        QCOMPARE(year2026.amount(QStringLiteral("05520")), Money{});
        QCOMPARE(year2026.amount(QStringLiteral("04500")), year2026.amount(QStringLiteral("08500")));
        QCOMPARE(StatementForms::netResult(second.incomeStatement(next), false), eur(5000));
        const QString open = QStringLiteral("2025 г. не е приключена във втората книга: резултатът от корекциите ѝ е в "
                                            "неразпределената печалба или непокритата загуба.");
        QCOMPARE(year2026.notes.contains(open), !closedInTheSecondBook);
    }

    // An expense corrected by 300 and back by 100 closes with one row of 200.
    void closingNetsPerAccount()
    {
        BookCompany company;
        const BookService book = company.book();
        QVERIFY(book.add(company.correction(QStringLiteral("602"), QStringLiteral("503"), eur(300), QDate(2025, 2, 1))).ok());
        QVERIFY(book.add(company.correction(QStringLiteral("503"), QStringLiteral("602"), eur(100), QDate(2025, 3, 1))).ok());
        QVERIFY(ClosingService(*company.db, bookChief).closeYear(2025).ok());
        QCOMPARE(book.closeYear(2025).id, qint64(1));
        const BookAdjustment closing = book.adjustments(2025).last();
        QCOMPARE(closing.kind, QStringLiteral("closing"));
        QCOMPARE(closing.debit + QLatin1Char('/') + closing.credit, QStringLiteral("123/602"));
        QCOMPARE(closing.amount, eur(200));
        QCOMPARE(book.reverse(closing.id).error, QStringLiteral("Записът за приключване не се сторнира."));
    }
};

} // namespace

BRINMARK_TEST(TestSecondBook)
#include "tst_second_book.moc"
