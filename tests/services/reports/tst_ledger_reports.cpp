// The ledger reports: the trial balance with its sections, groups and
// partner rows, the general ledger, partner cards and balances, the
// chronological register and the chess board; and, on a generated year,
// their agreement with each other and with sqlite3's own sums.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "SyntheticCompany.h"
#include "data/Database.h"
#include "services/reports/Reports.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// A dated line starts a document; a line with + adds an entry to the document above it. In cents,
// 411 gets 10000 + 2000 + 5000 + 500 = 17500 on its debit in January and 3000 on its credit,
// figures that most tests below rest on. The document of 25 January has no partner, and that of 3
// February shows up only in the quarter.
const char *const journal = R"(
2026-01-10 ФА 411/702 100,00 Алфа
+ 411/4532 20,00
2026-01-12 ФА 411/702 50,00 Бета
2026-01-20 МО 503/411 30,00 Алфа
2026-01-25 МО 411/702 5,00
2026-02-03 МО 601/401 70,00 Гама
)";

// Each test builds its own company in memory, so one that deactivates a partner or drops a trigger
// leaves nothing behind for the next.
struct Company {
    std::unique_ptr<Database> db = Database::openInMemory();
    QList<qint64> ids;
    qint64 alpha = 0, beta = 0, gamma = 0;

    Company()
    {
        // The chart comes first: the groups name class 4 as their parent, and the features, the
        // journal and the openings all name accounts.
        seedChart(*db);
        // group 41 and its sub-group 411x between the class and the accounts
        db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES "
                                "('41', '4', 'Разчети с клиенти', 'group'), ('40', '4', 'Разчети с доставчици', 'group')"));
        // These two accounts are the ones kept by partner. 702 is posted in Алфа's document as
        // well, yet no partner rows are expected for it.
        db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature) VALUES ('401', 'partner'), "
                                "('411', 'partner')"));
        ids = loadLedger(*db, QString::fromUtf8(journal));
        alpha = partnerId(*db, QStringLiteral("Алфа"));
        beta = partnerId(*db, QStringLiteral("Бета"));
        gamma = partnerId(*db, QStringLiteral("Гама"));
        // A positive amount is a debit balance, a negative one a credit balance. The two cancel
        // out; if they didn't, the opening and closing sides of the trial balance would differ in
        // every test that compares them. The row needs Алфа's id, so the lookup stands before it.
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('411', 2026, ?, 25000), ('101', 2026, NULL, -25000)"),
                 {alpha});
    }
};

const ReportRange january{QDate(2026, 1, 1), QDate(2026, 1, 31)};
const ReportRange quarter{QDate(2026, 1, 1), QDate(2026, 3, 31)};

QString rowsText(const TrialBalance &tb)
{
    QStringList out;
    // The kind is printed as its number: 0 for a section, 1 for a group, 2 for an account. A
    // partner row carries the code of its account, so its name is printed instead, which tells
    // apart the partners of one account.
    for (const TrialRow &r : tb.rows)
        out << QStringLiteral("%1:%2:%3 %4 %5")
                   .arg(int(r.kind))
                   .arg(r.kind == TrialRowKind::Partner ? r.name : r.code)
                   .arg(r.opening.cents)
                   .arg(r.debit.cents)
                   .arg(r.credit.cents);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestLedgerReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rangeOfAMonth_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The last day has to come from the calendar: 29 in February 2024. December starts from
        // the 31st itself and must not run over into the next year.
        QTest::newRow("leap February") << QDate(2024, 2, 15) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("December") << QDate(2025, 12, 31) << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    }
    void rangeOfAMonth()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const ReportRange r = ReportRange::month(date);
        QCOMPARE(r.from, from);
        QCOMPARE(r.to, to);
    }

    void trialBalanceRows()
    {
        Company c;
        const TrialBalance tb = Reports(*c.db, false).trialBalance(january, false);
        // Classes 2, 3 and 6 have nothing in January: no section; group 40 sums to zero and stays out
        QCOMPARE(rowsText(tb), QStringLiteral("0:1:0 0 0\n2:101:-25000 0 0\n"
                                              "0:4:0 0 0\n1:41:25000 17500 3000\n2:411:25000 17500 3000\n"
                                              "2:4532:0 0 2000\n"
                                              "0:5:0 0 0\n2:503:0 3000 0\n"
                                              "0:7:0 0 0\n2:702:0 0 15500"));
        // The net opening is 25000 - 25000 = 0, while the two sides are summed separately and show
        // 25000 each.
        QCOMPARE(tb.opening.cents, 0);
        QCOMPARE(tb.openingDebit.cents, 25000);
        QCOMPARE(tb.openingCredit.cents, 25000);
        QCOMPARE(tb.debit, tb.credit);
        QCOMPARE(tb.debit.cents, 20500);
        // Closing debit is 411 with 25000 + 17500 - 3000 = 39500 and 503 with 3000, together
        // 42500. The credit side reaches the same from 101 with 25000, 702 with 15500 and 4532
        // with 2000.
        QCOMPARE(tb.closingDebit.cents, 25000 + 14500 + 3000);
        QCOMPARE(tb.closingCredit, tb.closingDebit);
    }

    void trialBalancePartnerRows()
    {
        Company c;
        // an inactive partner is named by its id
        c.db->exec(QStringLiteral("UPDATE partners SET active = 0 WHERE id = ?"), {c.beta});
        const TrialBalance tb = Reports(*c.db, false).trialBalance(january, true);
        QStringList partnerRows;
        for (const TrialRow &r : tb.rows) {
            if (r.kind == TrialRowKind::Partner)
                partnerRows << QStringLiteral("%1 %2 %3").arg(r.code, r.name).arg(r.opening.cents + r.debit.cents - r.credit.cents);
        }
        // The rows follow the printed name, so the lines without a partner stand among the others
        // and not at the end. 34000 + 500 + 5000 gives 39500, the closing balance of 411.
        QCOMPARE(partnerRows, QStringList({QStringLiteral("411 Алфа 34000"), QStringLiteral("411 Без контрагент 500"),
                                           QStringLiteral("411 Контрагент %1 5000").arg(c.beta)}));
        // Partner rows break down an account that is already in the totals. If they were added as
        // well, 411 would count twice and the two reports would differ.
        const TrialBalance plain = Reports(*c.db, false).trialBalance(january, false);
        QCOMPARE(tb.closingDebit, plain.closingDebit);
        QCOMPARE(tb.debit, plain.debit);
    }

    void missingAccountCounts()
    {
        Company c;
        loadLedger(*c.db, QStringLiteral("2026-02-05 МО 999/101 1,00"));
        // a file damaged outside the program: the chart lost a used account
        c.db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // Both the foreign keys and this trigger concern an account still used by an entry, so
        // both are out of the way before the delete.
        c.db->exec(QStringLiteral("DROP TRIGGER accounts_no_delete_used"));
        c.db->exec(QStringLiteral("DELETE FROM accounts WHERE code = '999'"));
        const TrialBalance tb = Reports(*c.db, false).trialBalance(quarter, false);
        QCOMPARE(tb.rows.last().code, QStringLiteral("999"));
        QCOMPARE(tb.rows.last().name, QStringLiteral("(няма я в сметкоплана)"));
        // The 100 cents debited to 999 must stay in the totals: the quarter has 20500 + 7000 + 100
        // = 27600 on both sides. Leaving out the unknown account would give 27500 against 27600.
        QCOMPARE(tb.debit, tb.credit);
    }

    void generalLedgerRunsItsBalance()
    {
        Company c;
        const LedgerCard gl = Reports(*c.db, false).generalLedger(QStringLiteral("411"), ReportRange{QDate(2026, 1, 15), QDate(2026, 1, 31)});
        // opening: 250 + 120 + 50 before the 15th
        QCOMPARE(gl.opening.cents, 42000);
        QCOMPARE(gl.name, QStringLiteral("Клиенти"));
        QCOMPARE(gl.rows.size(), 2);
        QCOMPARE(gl.rows.at(0).credit.cents, 3000);
        QCOMPARE(gl.rows.at(0).counterAccount, QStringLiteral("503"));
        QCOMPARE(gl.rows.at(0).partner, QStringLiteral("Алфа"));
        // The balance runs on from the opening: 42000 - 3000 = 39000 after the payment, then + 500
        // = 39500 after the line of 25 January.
        QCOMPARE(gl.rows.at(0).balance.cents, 39000);
        QCOMPARE(gl.rows.at(1).balance.cents, 39500);
        QCOMPARE(gl.closing().cents, 39500);

        // a cap keeps the sums of every line
        const LedgerCard capped = Reports(*c.db, false).generalLedger(QStringLiteral("411"), quarter, 1);
        QCOMPARE(capped.rows.size(), 1);
        QCOMPARE(capped.omitted, 4);
        QCOMPARE(capped.closing().cents, 39500);
    }

    // Every line of a card carries what is stored for it: lines of one
    // document one after the other, a note or else the basis, a partner of
    // the line's own, a number with leading zeros, two documents of a day.
    void generalLedgerRowsAsStored()
    {
        Company c;
        const qint64 id = c.db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id,"
                                                    " basis) VALUES ('МО', 'order', '0007', '2026-01-20', ?,"
                                                    " 'Прихващане')"),
                                     {c.alpha})
                              .lastInsertId()
                              .toLongLong();
        // The first line has a note and no partner, so the text is its note and the partner is
        // that of the document, Алфа. The second has an empty note and its own partner, so it
        // shows the basis of the document and Бета.
        c.db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note,"
                                  " partner_id) VALUES (?, 1, '411', '702', 1500, 'Корекция', NULL),"
                                  " (?, 2, '503', '411', 700, '', ?)"),
                   {id, id, c.beta});
        c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});

        QStringList expected;
        // Builds the expected rows straight from the tables, apart from the report code. The order
        // by date, id and line number matters: the journal has a document of 20 January too, and
        // the running balance below is right only if both sides list the lines in the same order.
        QSqlQuery q = c.db->exec(QStringLiteral(
            "SELECT d.id, d.type_code, d.number, d.doc_date, COALESCE(p.name, d.partner_label, ''),"
            " CASE WHEN e.note <> '' THEN e.note ELSE d.basis END,"
            " CASE WHEN e.debit_code = '411' THEN e.credit_code ELSE e.debit_code END,"
            " CASE WHEN e.debit_code = '411' THEN e.amount_cents ELSE 0 END,"
            " CASE WHEN e.credit_code = '411' THEN e.amount_cents ELSE 0 END"
            " FROM entries e JOIN documents d ON d.id = e.document_id"
            " LEFT JOIN partners p ON p.id = COALESCE(e.partner_id, d.partner_id)"
            " WHERE (e.debit_code = '411' OR e.credit_code = '411') AND d.status = 'posted'"
            " AND d.doc_date BETWEEN '2026-01-01' AND '2026-03-31' ORDER BY d.doc_date, d.id, e.line_no"));
        // The opening of 411, which is the whole starting balance because the quarter begins on 1
        // January. Columns 7 and 8 are the debit and credit cents, so the last row ends on 39500 +
        // 1500 - 700 = 40300.
        qint64 balance = 25000;
        while (q.next()) {
            balance += q.value(7).toLongLong() - q.value(8).toLongLong();
            QString number = q.value(2).toString();
            // Leading zeros go but the last digit stays: 0007 becomes 7, and a number of zeros
            // alone would become 0 and not an empty text.
            while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
                number.remove(0, 1);
            expected << QStringList{q.value(0).toString(), q.value(1).toString() + QLatin1Char(' ') + number,
                                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                    q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
                                    QString::number(balance)}
                            .join(QLatin1Char('|'));
        }

        const LedgerCard gl = Reports(*c.db, false).generalLedger(QStringLiteral("411"), quarter);
        QStringList actual;
        for (const LedgerCardRow &r : gl.rows) {
            actual << QStringList{QString::number(r.documentId), r.reference, r.date.toString(Qt::ISODate), r.partner,
                                  r.text, r.counterAccount, QString::number(r.debit.cents),
                                  QString::number(r.credit.cents), QString::number(r.balance.cents)}
                          .join(QLatin1Char('|'));
        }
        // Five lines of the journal and the two added here. The count is checked apart from the
        // contents, so two lists that are short in the same way can't pass.
        QCOMPARE(actual.size(), 7);
        QCOMPARE(actual, expected);
        // Spelled out by hand, so a mistake shared by the query and the report would still show
        // for the two lines this test adds. The balance at the end is left to the comparison
        // above.
        QVERIFY(actual.join(QLatin1Char('\n')).contains(QStringLiteral("|МО 7|2026-01-20|Алфа|Корекция|702|1500|0|")));
        QVERIFY(actual.join(QLatin1Char('\n')).contains(QStringLiteral("|МО 7|2026-01-20|Бета|Прихващане|503|0|700|")));
    }

    void partnerCardsAndBalances()
    {
        Company c;
        const Reports reports(*c.db, false);
        QCOMPARE(reports.partnerAccounts(), QStringList({QStringLiteral("401"), QStringLiteral("411")}));
        // Алфа has one card, for 411, with the two lines of 10 January and the payment: 25000 +
        // 12000 - 3000 = 34000. The card is about one partner, so its rows leave the partner
        // empty.
        const QList<LedgerCard> alpha = reports.partnerCard(c.alpha, quarter);
        QCOMPARE(alpha.size(), 1);
        QCOMPARE(alpha.first().account, QStringLiteral("411"));
        QCOMPARE(alpha.first().rows.size(), 3);
        QCOMPARE(alpha.first().closing().cents, 34000);
        QVERIFY(alpha.first().rows.first().partner.isEmpty());
        // an opening and no lines in the range: one card without rows
        const QList<LedgerCard> later = reports.partnerCard(c.alpha, ReportRange{QDate(2026, 3, 1), QDate(2026, 3, 31)});
        QCOMPARE(later.size(), 1);
        QVERIFY(later.first().rows.isEmpty());
        // A partner without opening or lines gives no card at all, unlike the card without rows
        // above. The id -1 asks for the lines that have no partner, here the one of 25 January.
        QVERIFY(reports.partnerCard(99, quarter).isEmpty());
        QCOMPARE(reports.partnerCard(-1, quarter).first().rows.size(), 1);

        QStringList balances;
        for (const PartnerBalance &b : reports.partnerBalances(quarter)) {
            QStringList parts;
            // The accounts are looked up in a fixed order, so the text doesn't depend on how the
            // balances are stored, and an account missing for a partner is left out and not
            // printed as 0.
            for (const QString &a : {QStringLiteral("401"), QStringLiteral("411")})
                if (b.balances.contains(a))
                    parts << a + QLatin1Char('=') + QString::number(b.balances.value(a).cents);
            balances << b.name + QLatin1Char(' ') + parts.join(QLatin1Char(',')) + QLatin1Char(' ')
                            + QString::number(b.total().cents);
        }
        // Гама is negative because 401 was credited with 7000 on 3 February and nothing was paid.
        QCOMPARE(balances, QStringList({QStringLiteral("Алфа 411=34000 34000"), QStringLiteral("Без контрагент 411=500 500"),
                                        QStringLiteral("Бета 411=5000 5000"), QStringLiteral("Гама 401=-7000 -7000")}));
    }

    void chronologicalFollowsPosting()
    {
        Company c;
        // two documents of 11 January: the later id was posted first
        const qint64 first = insertDraft(*c.db, QDate(2026, 1, 11));
        const qint64 second = insertDraft(*c.db, QDate(2026, 1, 11));
        const QString post = QStringLiteral("UPDATE documents SET status = 'posted', number = ?, posted_at = ? WHERE id = ?");
        // The document with the lower id gets the later posting time, 12 January against 11
        // January, so ordering by id would put the two the wrong way round.
        c.db->exec(post, {QStringLiteral("0000000007"), QStringLiteral("2026-01-12T10:00:00"), first});
        c.db->exec(post, {QStringLiteral("0000000008"), QStringLiteral("2026-01-11T09:00:00"), second});
        const QList<ChronoRow> rows = Reports(*c.db, false).chronological(january);
        // Five lines of the journal in January and one for each new document. Rows 0 and 1 are the
        // two lines of 10 January, which puts the documents of the 11th at 2 and 3.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(1).creditAccount, QStringLiteral("4532"));
        QCOMPARE(rows.at(2).documentId, second);
        QCOMPARE(rows.at(3).documentId, first);
        QCOMPARE(rows.at(3).reference, QStringLiteral("МО 7"));
        // The number counts lines from 1 and not documents, so the seventh row has 7. It is the
        // line of 25 January, which has no partner.
        QCOMPARE(rows.at(6).number, 7);
        QCOMPARE(rows.at(6).partner, QString());
        QCOMPARE(rows.at(0).partner, QStringLiteral("Алфа"));
    }

    void chessBoardCells()
    {
        Company c;
        const ChessBoard b = Reports(*c.db, false).chessBoard(january);
        // An account can stand on both sides: 411 is debited by the sales and credited by the
        // payment. The codes are ordered as text, so 4532 comes before 702.
        QCOMPARE(b.debitAccounts, QStringList({QStringLiteral("411"), QStringLiteral("503")}));
        QCOMPARE(b.creditAccounts, QStringList({QStringLiteral("411"), QStringLiteral("4532"), QStringLiteral("702")}));
        // A cell is keyed by debit and then credit account and sums across documents: 10000 + 5000
        // + 500. With 2000 against 4532 and 3000 from 503/411 the total is 20500.
        QCOMPARE(b.cells.value({QStringLiteral("411"), QStringLiteral("702")}).cents, 15500);
        QCOMPARE(b.debitTotals.value(QStringLiteral("411")).cents, 17500);
        QCOMPARE(b.total.cents, 20500);
    }

    void secondBookAdjustments()
    {
        Company c;
        c.db->exec(QStringLiteral("INSERT INTO book_adjustments (doc_date, debit_code, credit_code, amount_cents) "
                                  "VALUES ('2023-06-30', '601', '401', 1000), ('2026-01-15', '411', '702', 200)"));
        // Without the adjustments 601 has no figures up to the end of January, its one line being
        // of February, and such an account is absent from the hash and not there with zeros.
        QVERIFY(!Reports(*c.db, false).accountAmounts(january).contains(QStringLiteral("601")));
        const QHash<QString, Amounts> second = Reports(*c.db, true).accountAmounts(january);
        // An adjustment dated before the range goes into the opening, even one from 2023 and on an
        // expense account. The one of 15 January adds to the turnover: 17500 + 200 = 17700.
        QCOMPARE(second.value(QStringLiteral("601")).opening.cents, 1000);
        QCOMPARE(second.value(QStringLiteral("401")).opening.cents, -1000);
        QCOMPARE(second.value(QStringLiteral("411")).debit.cents, 17700);
        const QHash<QString, Amounts> partners = Reports(*c.db, true).partnerAmounts(january);
        // The key is the account and the partner id, with -1 for no partner. It joins the
        // adjustment of 200, which has no partner, with the 500 of 25 January.
        QCOMPARE(partners.value(QStringLiteral("702|-1")).credit.cents, 200 + 500);
        // the fold of the partner keys gives the account figures
        const QHash<QString, Amounts> folded = Reports::byAccount(partners);
        for (auto it = second.cbegin(); it != second.cend(); ++it) {
            QCOMPARE(folded.value(it.key()).opening, it->opening);
            QCOMPARE(folded.value(it.key()).debit, it->debit);
            QCOMPARE(folded.value(it.key()).credit, it->credit);
        }
    }

    // A generated year with opening balances and drafts: the trial balance
    // agrees account by account with sqlite3's sums, both sides agree with
    // the chess board and the register, and every general ledger ends on
    // its account's closing balance.
    void generatedYearAgrees_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("whole year") << QDate(2025, 1, 1) << QDate(2025, 12, 31);
        QTest::newRow("August to December") << QDate(2025, 8, 1) << QDate(2025, 12, 31);
        QTest::newRow("one day in May") << QDate(2025, 5, 14) << QDate(2025, 5, 14);
    }
    void generatedYearAgrees()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        // The expected figures come from the sqlite3 tool, so without it the test is skipped and
        // not failed.
        if (sqlite.isEmpty())
            QSKIP("sqlite3 is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("year.bmk"));
        {
            auto db = Database::open(path);
            bench::SyntheticCompany plan;
            plan.documents = 1500;
            plan.entryLines = 9000;
            plan.accounts = 60;
            plan.partners = 40;
            bench::buildSyntheticCompany(*db, plan);
            // balanced openings of 2025 on postable accounts, and some drafts that must not count
            QRandomGenerator rnd(7);
            QStringList codes;
            QSqlQuery q = db->exec(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' ORDER BY code LIMIT 30"));
            while (q.next())
                codes << q.value(0).toString();
            qint64 sum = 0;
            // Stops before the last code, which then takes the negated sum. With openings of 300
            // and -100 the last account gets -200 and all of them add up to zero, as the
            // comparison of the opening sides needs.
            for (qsizetype i = 0; i + 1 < codes.size(); ++i) {
                const qint64 cents = qint64(rnd.bounded(2000000)) - 1000000;
                sum += cents;
                db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES (?, 2025, ?)"),
                         {codes.at(i), cents});
            }
            db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES (?, 2025, ?)"),
                     {codes.last(), -sum});
            // The 14th is in all three ranges, the single day in May included, so each data row
            // has at least one draft that would upset the sums if it were counted.
            for (int month = 1; month <= 12; ++month)
                insertDraft(*db, QDate(2025, month, 14));
        }
        // The first connection closed with the block above, so the reports and sqlite3 both read
        // what was written to the file.
        auto db = Database::open(path);
        const ReportRange range{from, to};
        const Reports reports(*db, false);
        const TrialBalance tb = reports.trialBalance(range, false);

        // sqlite3's own sums: opening, debit and credit per account
        const QString f = isoDate(from), t = isoDate(to);
        // Each posted line counts twice, once for its debit and once for its credit account.
        // Before the range it goes into the opening, with a minus for credit; within it, into
        // debit or credit. For 14 May the opening thus holds the year's balances plus everything
        // up to 13 May. HAVING tests the three sums one by one, so an account with 500 on each
        // side stays although its net is zero.
        const QString sql = QStringLiteral(
            "WITH lines AS (SELECT e.debit_code AS dr, e.credit_code AS cr, e.amount_cents AS amt, d.doc_date AS dt "
            "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' "
            "AND d.doc_date BETWEEN '2025-01-01' AND '%2'), "
            "moves AS (SELECT account_code AS code, amount_cents AS op, 0 AS db, 0 AS cr FROM opening_balances WHERE fiscal_year = 2025 "
            "UNION ALL SELECT dr, CASE WHEN dt < '%1' THEN amt ELSE 0 END, CASE WHEN dt >= '%1' THEN amt ELSE 0 END, 0 FROM lines "
            "UNION ALL SELECT cr, CASE WHEN dt < '%1' THEN -amt ELSE 0 END, 0, CASE WHEN dt >= '%1' THEN amt ELSE 0 END FROM lines) "
            "SELECT code, SUM(op), SUM(db), SUM(cr) FROM moves GROUP BY code "
            "HAVING SUM(op) <> 0 OR SUM(db) <> 0 OR SUM(cr) <> 0 ORDER BY code;").arg(f, t);
        const ToolRun run = runTool(sqlite, {QStringLiteral("-separator"), QStringLiteral(" "), path}, {}, sql.toUtf8());
        QVERIFY2(run.ok(), qPrintable(run.report()));
        QStringList expected = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList actual;
        for (const TrialRow &r : tb.rows) {
            if (r.kind == TrialRowKind::Account)
                actual << QStringLiteral("%1 %2 %3 %4").arg(r.code).arg(r.opening.cents).arg(r.debit.cents).arg(r.credit.cents);
        }
        // Both lists are sorted the same way, so only the figures are compared here and not the
        // order of the accounts. The size check keeps two nearly empty lists from agreeing.
        expected.sort();
        actual.sort();
        QVERIFY(actual.size() > 20);
        QCOMPARE(actual, expected);

        QCOMPARE(tb.debit, tb.credit);
        QCOMPARE(tb.openingDebit, tb.openingCredit);
        QCOMPARE(tb.closingDebit, tb.closingCredit);
        // Each entry debits and credits the same amount, so the sum of the board, the sum of the
        // register and either side of the trial balance must be one figure.
        QCOMPARE(reports.chessBoard(range).total, tb.debit);
        Money register_;
        qint64 lines = 0;
        // Goes through the register line by line without collecting it, returning true each time;
        // the count compared below shows that the visit reached every posted line of the range.
        reports.visitChronological(range, [&](const ChronoRow &r) {
            register_ += r.amount;
            ++lines;
            return true;
        });
        QCOMPARE(register_, tb.debit);
        QCOMPARE(lines, db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                                  "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"),
                                   {f, t}).toLongLong());
        for (const TrialRow &r : tb.rows) {
            if (r.kind != TrialRowKind::Account)
                continue;
            const LedgerCard gl = reports.generalLedger(r.code, range);
            const Money closing = r.opening + r.debit - r.credit;
            QCOMPARE(gl.opening, r.opening);
            QCOMPARE(gl.closing(), closing);
            // An account with only an opening has no rows, and closing() alone covers it. Where
            // there are rows, the running balance of the last one must end on the same figure.
            if (!gl.rows.isEmpty())
                QCOMPARE(gl.rows.last().balance, closing);
        }
        // the partner rows of every partner account add up to the account's row
        const TrialBalance analytic = reports.trialBalance(range, true);
        QCOMPARE(analytic.closingDebit, tb.closingDebit);
        QHash<QString, Money> partnerSums;
        for (const TrialRow &r : analytic.rows) {
            if (r.kind == TrialRowKind::Partner)
                partnerSums[r.code] += r.opening + r.debit - r.credit;
        }
        for (const TrialRow &r : analytic.rows) {
            // Only accounts that have partner rows are compared; the others have nothing to add
            // up. The sum takes in the row without a partner, or the account's figure couldn't be
            // reached.
            if (r.kind == TrialRowKind::Account && partnerSums.contains(r.code))
                QCOMPARE(partnerSums.value(r.code), r.opening + r.debit - r.credit);
        }
    }
};

} // namespace

BRINMARK_TEST(TestLedgerReports)
#include "tst_ledger_reports.moc"
