// Closing a year and carrying its balances into the next one, told as the
// accountant's year end on a generated year: close, carry, look at next
// year's openings, the statements on both sides of the year end, and the
// ways it goes wrong.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/PeriodService.h"
#include "services/reports/Reports.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

const QString closingChief = QStringLiteral("Главна");
// The closing document is dated 2025-12-31, so the range has to take in its last day for the
// statements to cover the closing entries.
const ReportRange year2025{QDate(2025, 1, 1), QDate(2025, 12, 31)};
const ReportRange year2026{QDate(2026, 1, 1), QDate(2026, 12, 31)};

// Signed closing balance, debit positive and credit negative, the same sign convention as
// amount_cents in opening_balances. Account 123 after the closing: -500.00 opening, no debit,
// 4875.00 credit, so -5375.00.
Money closingOf(const Amounts &a)
{
    return a.opening + a.debit - a.credit;
}

// A trading year with partners on both sides, an entry of 411 without a
// partner, a guarantee kept off the balance sheet (911) and a profit.
struct ClosingYear {
    // Each ClosingYear opens its own in-memory database, so a test can close, carry or damage the
    // year without touching another test. The services below work on this database, so keep the
    // ClosingYear alive as long as they are in use.
    std::unique_ptr<Database> db = Database::openInMemory();

    // With false the company has its chart of accounts and the year 2025, but no openings and no
    // entries from here.
    explicit ClosingYear(bool withLedger = true)
    {
        CompanyInfo info;
        info.name = QStringLiteral("Приключваща година");
        const IdResult made = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2025, closingChief);
        // Aborts the run: a failed QVERIFY in a constructor would return only from the
        // constructor, and the test would go on with a half-built company.
        if (!made.ok())
            qFatal("company: %s", qPrintable(made.error));
        if (!withLedger)
            return;
        // The four openings sum to zero: -60000.00 - 500.00 + 50000.00 + 10500.00. Keep it so when
        // changing them, because the tests expect an opening difference of zero in 2026. The
        // -500.00 on 123 makes sure that the result is added to an older balance and does not
        // replace it.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES "
                                "('101', 2025, NULL, -6000000), ('123', 2025, NULL, -50000), "
                                "('503', 2025, NULL, 5000000), ('304', 2025, NULL, 1050000)"));
        QString text;
        // Each month earns 2000.00 - 1200.00 - 100.00 - 300.00 = 400.00, which makes 4800.00 for
        // the year, and the sale on 703 below brings the profit to 4875.00. Accounts 4531 and 421
        // return to zero every month, so they have turnover but no balance to carry. The goods on
        // 304 fall by 200.00 a month, which the opening 10500.00 covers.
        for (int m = 1; m <= 12; ++m) {
            // Pads the month to two digits, so m = 3 gives "2025-03-", to which the lines below
            // add the day.
            const QString mm = QStringLiteral("2025-%1-").arg(m, 2, 10, QLatin1Char('0'));
            text += mm + QStringLiteral("05 МО 411/702 2000,00 Клиент\n+ 411/4532 400,00\n");
            text += mm + QStringLiteral("05 МО 702/304 1200,00\n");
            text += mm + QStringLiteral("06 МО 304/401 1000,00 Доставчик\n+ 4531/401 200,00\n");
            text += mm + QStringLiteral("07 МО 602/401 100,00 Друг доставчик\n");
            text += mm + QStringLiteral("15 МО 503/411 2000,00 Клиент\n");
            text += mm + QStringLiteral("16 МО 401/503 1100,00 Доставчик\n");
            text += mm + QStringLiteral("25 МО 604/421 300,00\n");
            text += mm + QStringLiteral("26 МО 421/503 300,00\n");
            text += mm + QStringLiteral("28 МО 4532/4531 200,00\n");
        }
        // No partner on this line: its 75.00 has to come out in next year's openings as a row of
        // 411 without a partner, under the key "411|0".
        text += QStringLiteral("2025-06-18 МО 411/703 75,00\n");
        text += QStringLiteral("2025-07-01 МО 911/999 5000,00\n");
        loadLedger(*db, text);
    }

    ClosingService closing() const { return ClosingService(*db, closingChief); }
    StatementForms forms() const { return StatementForms(*db, closingChief); }

    // Gives the first value as text, so counts are compared with strings such as "12", and NULL
    // reads as an empty string.
    QString scalar(const QString &sql) const { return db->scalar(sql).toString(); }

    // "account|partner" (0 without one) -> amount of next year's openings.
    QMap<QString, qint64> openings(int year) const
    {
        QMap<QString, qint64> rows;
        QSqlQuery q = db->exec(QStringLiteral("SELECT account_code, COALESCE(partner_id, 0), amount_cents "
                                              "FROM opening_balances WHERE fiscal_year = ?"),
                               {year});
        while (q.next())
            rows.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString(), q.value(2).toLongLong());
        return rows;
    }
};

class TestClosing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole year end: the closing moves exactly the result into 123,
    // the income statement does not see it, and the next year starts where
    // this one ended, account by account and partner by partner.
    void closeThenCarry()
    {
        ClosingYear year;
        const ClosingService service = year.closing();
        // Taken before the closing, as the reference for the statement drawn up afterwards.
        const FormStatement plBefore = year.forms().incomeStatement(year2025);
        QVERIFY(!service.yearClosed(2025));

        const IdResult closed = service.closeYear(2025);
        QVERIFY2(closed.ok(), qPrintable(closed.error));
        QVERIFY(service.yearClosed(2025));
        QCOMPARE(year.scalar(QStringLiteral("SELECT doc_date || ' ' || status || ' ' || basis FROM documents WHERE id = %1")
                                 .arg(closed.id)),
                 QStringLiteral("2025-12-31 posted Приключване на приходите и разходите за 2025 г."));
        // One line per account in text order, never per partner.
        QCOMPARE(year.scalar(QStringLiteral("SELECT group_concat(debit_code || '/' || credit_code, ' ') FROM "
                                            "(SELECT debit_code, credit_code FROM entries WHERE document_id = %1 ORDER BY id)")
                                 .arg(closed.id)),
                 QStringLiteral("123/602 123/604 702/123 703/123"));
        // Net amount that the closing brings to 123: entries crediting it count as plus, the
        // others as minus. Here 9600.00 from 702 and 75.00 from 703, less 1200.00 from 602 and
        // 3600.00 from 604, give 4875.00.
        const qint64 toResult = year.db
                                    ->scalar(QStringLiteral("SELECT SUM(CASE WHEN credit_code = '123' THEN amount_cents "
                                                            "ELSE -amount_cents END) FROM entries WHERE document_id = ?"),
                                             {closed.id})
                                    .toLongLong();
        // The closing entries turn over the very accounts the income statement is built from. If
        // they were counted, the result would drop to zero, so the total and then each line are
        // compared with the earlier statement.
        const FormStatement plAfter = year.forms().incomeStatement(year2025);
        QCOMPARE(Money{toResult}, StatementForms::netResult(plBefore, false));
        QCOMPARE(StatementForms::netResult(plAfter, false), StatementForms::netResult(plBefore, false));
        for (const FormLine &line : plBefore.lines)
            QCOMPARE(plAfter.amount(line.code), line.amount);
        // Read after the closing and before the carry; these balances are the reference for the
        // openings, the trial balance and the zero check on classes 6 and 7.
        const QHash<QString, Amounts> closing = Reports(*year.db, false).accountAmounts(year2025);
        for (auto it = closing.cbegin(); it != closing.cend(); ++it) {
            if (it.key().startsWith(QLatin1Char('6')) || it.key().startsWith(QLatin1Char('7')))
                QVERIFY2(closingOf(*it) == Money{0}, qPrintable(it.key()));
        }

        // The second argument asks for a provisional carry. The year is closed by now, so it is
        // false and the carry is final.
        const IdResult carried = service.carryForward(2025, !service.yearClosed(2025));
        QVERIFY2(carried.ok(), qPrintable(carried.error));
        // Zero means that no year is marked provisional.
        QCOMPARE(service.provisionalYear(), 0);

        // Next year's openings are this year's closing balances, per
        // partner where the account is kept by partner.
        const QHash<QString, Amounts> byPartner = Reports(*year.db, false).partnerAmounts(year2025);
        const QStringList partnerAccounts = Reports(*year.db, false).partnerAccounts();
        QMap<QString, qint64> expected;
        // Accounts kept by partner are left to the next loop, otherwise 411 and 401 would be
        // counted twice. Accounts with a zero balance, such as 4531 with 2400.00 on both sides,
        // are expected to get no row at all.
        for (auto it = closing.cbegin(); it != closing.cend(); ++it) {
            if (closingOf(*it) != Money{0} && !partnerAccounts.contains(it.key()))
                expected.insert(it.key() + QStringLiteral("|0"), closingOf(*it).cents);
        }
        for (auto it = byPartner.cbegin(); it != byPartner.cend(); ++it) {
            const QString account = it.key().section(QLatin1Char('|'), 0, 0);
            const qint64 partner = it.key().section(QLatin1Char('|'), 1).toLongLong();
            // The report's keys are "account|partner". A negative partner is turned into 0 to
            // match the key that openings() gives a row without a partner, and += adds up keys
            // that meet there.
            if (closingOf(*it) != Money{0} && partnerAccounts.contains(account))
                expected[account + QLatin1Char('|') + QString::number(qMax<qint64>(partner, 0))] += closingOf(*it).cents;
        }
        QCOMPARE(year.openings(2026), expected);
        // The id returned by carryForward is the number of rows written, not the id of a record.
        QCOMPARE(carried.id, qint64(expected.size()));
        QVERIFY(expected.contains(QStringLiteral("411|0"))); // the sale without a partner
        QCOMPARE(Ledger(*year.db).openingDifference(2026), Money{0});

        // Both sides of the year end agree: the trial balance and the
        // balance sheet's previous column.
        const QHash<QString, Amounts> next = Reports(*year.db, false).accountAmounts(year2026);
        // Accounts of classes 6 and 7 have no row in 2026; value() then gives a default Amounts,
        // whose opening has to equal their closing balance of zero.
        for (auto it = closing.cbegin(); it != closing.cend(); ++it)
            QCOMPARE(next.value(it.key()).opening, closingOf(*it));
        const FormStatement bs2025 = year.forms().balanceSheet(year2025);
        const FormStatement bs2026 = year.forms().balanceSheet(year2026);
        for (const FormLine &line : bs2025.lines)
            QVERIFY2(bs2026.previous(line.code) == line.amount, qPrintable(line.code));

        // Carried twice, the same rows.
        QCOMPARE(service.carryForward(2025, false).id, carried.id);
        QCOMPARE(year.openings(2026), expected);
        QCOMPARE(year.scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Прехвърлени начални салда от 2025 г. в 2026 г. (%1 реда)").arg(carried.id));
        // The company was created with 2025 only, yet after the carry all twelve months of 2026
        // must exist.
        QCOMPARE(year.scalar(QStringLiteral("SELECT COUNT(*) FROM periods WHERE year = 2026")), QStringLiteral("12"));
    }

    // Off-balance accounts do not end with the year: the guarantee of 911
    // and its counter-account go on; classes 6 and 7 never do.
    void offBalanceAccountsAreCarried()
    {
        ClosingYear year;
        QVERIFY(year.closing().closeYear(2025).ok());
        QVERIFY(year.closing().carryForward(2025, false).ok());
        const QMap<QString, qint64> rows = year.openings(2026);
        // 911 was debited and 999 credited with the same 5000.00, hence the opposite signs. A
        // missing row would read as 0 and fail here too.
        QCOMPARE(rows.value(QStringLiteral("911|0")), eur(5000).cents);
        QCOMPARE(rows.value(QStringLiteral("999|0")), -eur(5000).cents);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            QVERIFY2(!it.key().startsWith(QLatin1Char('6')) && !it.key().startsWith(QLatin1Char('7')),
                     qPrintable(it.key()));
    }

    // Before the closing the result so far is carried on 123 and the next
    // year is marked provisional; the final carry after the closing replaces
    // the rows with the same balances and clears the mark.
    void provisionalThenFinal()
    {
        ClosingYear year;
        const ClosingService service = year.closing();
        const Money result = StatementForms::netResult(year.forms().incomeStatement(year2025), false);
        // With a zero result the comparison on 123 below would hold even if the result were not
        // carried.
        QVERIFY(result > Money{0});
        // Balance of 123 without this year's result, here the opening -500.00. It has to be read
        // before closeYear posts the result to the account.
        const Money own = closingOf(Reports(*year.db, false).accountAmounts(year2025).value(QStringLiteral("123")));

        const IdResult provisional = service.carryForward(2025, !service.yearClosed(2025));
        QVERIFY2(provisional.ok(), qPrintable(provisional.error));
        QCOMPARE(service.provisionalYear(), 2026);
        // A profit is a credit and so lowers the signed balance: -500.00 - 4875.00 = -5375.00.
        QCOMPARE(year.openings(2026).value(QStringLiteral("123|0")), (own - result).cents);
        // Classes 6 and 7 are not carried, so the openings sum to zero only if their net balance
        // has gone into 123.
        QCOMPARE(Ledger(*year.db).openingDifference(2026), Money{0});
        QVERIFY(year.scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .startsWith(QStringLiteral("Прехвърлени предварителни начални салда от 2025 г. в 2026 г.")));
        // Kept for comparison, since the final carry overwrites these rows.
        const QMap<QString, qint64> provisionalRows = year.openings(2026);

        QVERIFY(service.closeYear(2025).ok());
        const IdResult final = service.carryForward(2025, !service.yearClosed(2025));
        QVERIFY2(final.ok(), qPrintable(final.error));
        QCOMPARE(service.provisionalYear(), 0);
        QCOMPARE(year.openings(2026), provisionalRows);
    }

    // A storno of the closing document opens the year again; the next
    // carry is provisional and the year can be closed once more.
    void stornoOfTheClosingReopensTheYear()
    {
        ClosingYear year;
        const ClosingService service = year.closing();
        const IdResult closed = service.closeYear(2025);
        QVERIFY(closed.ok());
        // Dated in 2025 like the closing itself, so the reversal gives the balances back to
        // classes 6 and 7 in the same year.
        QVERIFY(DocumentService(*year.db, closingChief, PostingAccounts::standard()).storno(closed.id, QDate(2025, 12, 31)).ok());
        QVERIFY(!service.yearClosed(2025));
        QVERIFY(service.carryForward(2025, !service.yearClosed(2025)).ok());
        QCOMPARE(service.provisionalYear(), 2026);
        QVERIFY(service.closeYear(2025).ok());
    }

    // An entry to classes 6 or 7 posted after the closing is no dead end:
    // the final carry names the closing document, and closing again takes
    // only the residual balance with a supplementary document.
    void entriesAfterTheClosing()
    {
        ClosingYear year;
        const ClosingService service = year.closing();
        QVERIFY(service.closeYear(2025).ok());
        const QString reference = year.scalar(QStringLiteral("SELECT type_code || ' ' || number FROM documents WHERE type_code = 'ПС'"));
        loadLedger(*year.db, QStringLiteral("2025-12-30 МО 602/401 40,00 Друг доставчик\n"));
        // The late entry does not reopen the year: it still counts as closed, so the carry below
        // is asked for as final and meets the 40.00 left on 602.
        QVERIFY(service.yearClosed(2025));

        const IdResult refused = service.carryForward(2025, !service.yearClosed(2025));
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error.contains(reference) && refused.error.contains(QStringLiteral("602")), qPrintable(refused.error));
        // The refusal must come before anything is written: no opening of 2026 may exist
        // afterwards.
        QCOMPARE(year.scalar(QStringLiteral("SELECT COUNT(*) FROM opening_balances WHERE fiscal_year = 2026")),
                 QStringLiteral("0"));

        const IdResult supplementary = service.closeYear(2025);
        QVERIFY2(supplementary.ok(), qPrintable(supplementary.error));
        QCOMPARE(year.scalar(QStringLiteral("SELECT basis FROM documents WHERE id = %1").arg(supplementary.id)),
                 QStringLiteral("Допълнително приключване на приходите и разходите за 2025 г."));
        // Only the late 40.00 is moved, as 4000 cents, not the 1200.00 on 602 that the first
        // closing already took.
        QCOMPARE(year.scalar(QStringLiteral("SELECT group_concat(debit_code || '/' || credit_code || ' ' || amount_cents) "
                                            "FROM entries WHERE document_id = %1")
                                 .arg(supplementary.id)),
                 QStringLiteral("123/602 4000"));
        // With no balance left, a closed year gets this message, while a year that had no income
        // or expenses gets the one in nothingToClose.
        QCOMPARE(service.closeYear(2025).error, QStringLiteral("Приходите и разходите за 2025 г. вече са приключени."));
        QVERIFY(service.carryForward(2025, false).ok());
    }

    // An empty year never wipes the openings that the next one already has.
    void emptyYearKeepsNextOpenings()
    {
        ClosingYear year(false);
        // Openings typed in for 2026 by hand, while 2025 has neither openings nor documents to
        // carry.
        year.db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                     "VALUES ('503', 2026, NULL, 100000), ('101', 2026, NULL, -100000)"));
        const IdResult refused = year.closing().carryForward(2025, true);
        QCOMPARE(refused.error, QStringLiteral("2025 г. няма начални салда и осчетоводени документи: прехвърлянето би "
                                               "изтрило 2 реда начални салда за 2026 г. Те остават непроменени."));
        QCOMPARE(year.openings(2026).size(), 2);
    }

    // setup holds SQL statements separated by "; ". call is "close", "provisional" or "carry", the
    // last being the final carry. An error ending in * is compared only up to the star, for
    // messages whose remainder is not fixed here.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("error");
        QTest::newRow("draft in the year") << "INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2025-05-05')"
                                           << "close" << "Първо осчетоводете или изтрийте черновите за 2025 г. (1).";
        QTest::newRow("no result account") << "UPDATE accounts SET kind = 'group' WHERE code = '123'" << "close"
                                           << "Липсва сметка 123 за резултата.";
        QTest::newRow("final carry of an open year") << "" << "carry"
                                                      << "Първо приключете приходите и разходите за 2025 г. (сметка *";
        // The result of the year so far has nowhere to go: refused in the
        // words of the closing, not SQLite's.
        QTest::newRow("provisional carry, 123 a group") << "UPDATE accounts SET kind = 'group' WHERE code = '123'"
                                                        << "provisional" << "Липсва сметка 123 за резултата.";
        // Rows elsewhere refer to account 123, so foreign keys are switched off while it is
        // deleted, and switched on again before the service runs.
        QTest::newRow("provisional carry, no 123") << "PRAGMA foreign_keys = OFF; DELETE FROM opening_balances WHERE "
                                                      "account_code = '123'; DELETE FROM account_features WHERE "
                                                      "account_code = '123'; DELETE FROM accounts WHERE code = '123'; "
                                                      "PRAGMA foreign_keys = ON"
                                                   << "provisional" << "Липсва сметка 123 за резултата.";
        QTest::newRow("closed month next year") << "UPDATE periods SET status = 'closed' WHERE year = 2026 AND month = 1"
                                                << "provisional"
                                                << "В 2026 г. има приключени периоди; началните салда не могат да се променят.";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, call);
        QFETCH(QString, error);
        ClosingYear year;
        // A witness row of 1.00: a refused call must leave it as it is, which the last check of
        // the test confirms.
        year.db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                     "VALUES ('503', 2026, NULL, 100)"));
        // The setup that closes January 2026 is an UPDATE, and without a row for that month it
        // would change nothing and raise no error.
        PeriodService(*year.db, closingChief).ensureYear(2026);
        // Qt's SQLite driver runs one statement per exec, hence the split. SkipEmptyParts lets a
        // row without setup run no statement, and a "; " inside a literal would break a statement
        // in two.
        for (const QString &statement : setup.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            year.db->exec(statement);
        // Counted after the setup, because the draft row adds a document of its own. The refused
        // call may not add or remove one.
        const qint64 documents = year.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
        const ClosingService service = year.closing();
        const IdResult result = call == QLatin1String("close") ? service.closeYear(2025)
                                                                : service.carryForward(2025, call == QLatin1String("provisional"));
        QVERIFY(!result.ok());
        if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(result.error.startsWith(error.chopped(1)), qPrintable(result.error));
        else
            QCOMPARE(result.error, error);
        QCOMPARE(year.db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), documents);
        QCOMPARE(year.openings(2026).value(QStringLiteral("503|0")), qint64(100));
    }

    void nothingToClose()
    {
        ClosingYear year(false);
        // The year is not empty, but its single entry touches only balance sheet accounts, so
        // classes 6 and 7 have nothing to close.
        loadLedger(*year.db, QStringLiteral("2025-02-02 МО 503/101 10,00\n"));
        QCOMPARE(year.closing().closeYear(2025).error,
                 QStringLiteral("Няма салда по сметките за приходи и разходи за 2025 г."));
    }

    // Text that is not a whole number, or is too large for an int (99999999999 against a maximum
    // of 2147483647), reads as 0, the same as no provisional year.
    void provisionalYearSetting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("year");
        QTest::newRow("seeded empty") << "" << 0;
        QTest::newRow("a year") << "2026" << 2026;
        QTest::newRow("not a number") << "2026г" << 0;
        QTest::newRow("too large") << "99999999999" << 0;
    }
    void provisionalYearSetting()
    {
        QFETCH(QString, value);
        QFETCH(int, year);
        ClosingYear company(false);
        // An UPDATE, so the key has to exist already in a newly created company; otherwise the row
        // "a year" would fail.
        company.db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'opening.provisional_year'"), {value});
        QCOMPARE(company.closing().provisionalYear(), year);
    }
};

} // namespace

// The .moc include has to come after the class: a Q_OBJECT class declared in a .cpp file gets its
// meta-object code from there.
BRINMARK_TEST(TestClosing)
#include "tst_closing.moc"
