// The turnover reader of the reports: opening balances, movement before the
// range, turnovers in the range, per account and per account and partner.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "services/ledger/Ledger.h"
#include "services/reports/Reports.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// 411 has an opening balance for Алфа and one without a partner; the
// payment of Бета's invoice carries Бета on its own line inside a document
// of Алфа, so the line's partner wins.
const char *const earlierYearJournal = R"(
2025-12-30 МО 411/702 7 000,00 Алфа
)";

const char *const amountsJournal = R"(
2026-01-15 МО 411/702 100,00 Алфа
2026-02-10 МО 411/702 40,00 Бета
2026-03-20 МО 411/702 5,00
2026-03-31 МО 503/101 1 000,00
2026-04-01 МО 411/702 900,00 Алфа
)";

class AmountsCompany {
public:
    // Without `others`, the file holds the year's posted documents alone:
    // no document of the year before and no draft.
    explicit AmountsCompany(bool others = true) : db(Database::openInMemory())
    {
        seedChart(*db);
        if (others)
            loadLedger(*db, QString::fromUtf8(earlierYearJournal));
        loadLedger(*db, QString::fromUtf8(amountsJournal));
        alpha = partnerId(*db, QStringLiteral("Алфа"));
        beta = partnerId(*db, QStringLiteral("Бета"));
        opening(QStringLiteral("411"), alpha, 120000);
        opening(QStringLiteral("411"), 0, 30000);
        opening(QStringLiteral("101"), 0, -150000);
        // the partner of the payment's line is Бета, not the document's Алфа
        const qint64 payment = document(QStringLiteral("2026-03-01"), alpha, QStringLiteral("503"),
                                        QStringLiteral("411"), 3000, beta);
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = 'П1' WHERE id = ?"), {payment});
        // a draft never counts
        if (others)
            draft(QStringLiteral("2026-03-10"));
    }

    void draft(const QString &date) const
    {
        document(date, 0, QStringLiteral("411"), QStringLiteral("702"), 99999, 0);
    }

    void posted(const QString &date, qint64 cents) const
    {
        const qint64 id = document(date, alpha, QStringLiteral("411"), QStringLiteral("702"), cents, 0);
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                 {QStringLiteral("Д%1").arg(id), id});
    }

    qint64 document(const QString &date, qint64 partner, const QString &debit, const QString &credit, qint64 cents,
                    qint64 linePartner) const
    {
        const qint64 id = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id) "
                                                  "VALUES ('МО', 'order', ?, ?)"),
                                   {date, partner ? QVariant(partner) : QVariant()})
                              .lastInsertId()
                              .toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                                "partner_id) VALUES (?, 1, ?, ?, ?, ?)"),
                 {id, debit, credit, cents, linePartner ? QVariant(linePartner) : QVariant()});
        return id;
    }

    void opening(const QString &account, qint64 partner, qint64 cents) const
    {
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES (?, 2026, ?, ?)"),
                 {account, partner ? QVariant(partner) : QVariant(), cents});
    }

    std::unique_ptr<Database> db;
    qint64 alpha = 0;
    qint64 beta = 0;
};

QString text(const Amounts &a)
{
    return QStringLiteral("%1 %2 %3").arg(a.opening.cents).arg(a.debit.cents).arg(a.credit.cents);
}

} // namespace

class TestReportsAmounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void byAccount_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected"); // opening debit credit, or "-" for no key

        const QDate jan1(2026, 1, 1), mar1(2026, 3, 1), mar31(2026, 3, 31);
        QTest::newRow("year to March: 411") << jan1 << mar31 << "411" << "150000 14500 3000";
        QTest::newRow("March only: 411") << mar1 << mar31 << "411" << "164000 500 3000";
        QTest::newRow("March only: 503") << mar1 << mar31 << "503" << "0 103000 0";
        QTest::newRow("March only: 101") << mar1 << mar31 << "101" << "-150000 0 100000";
        QTest::newRow("one day, both ends included") << mar31 << mar31 << "503" << "3000 100000 0";
        QTest::newRow("last year's entries stay out") << jan1 << mar31 << "702" << "0 0 14500";
        QTest::newRow("an account without amounts has no key") << jan1 << mar31 << "602" << "-";
        QTest::newRow("a range before the first entry keeps the opening") << jan1 << jan1 << "411" << "150000 0 0";
    }

    void byAccount()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        AmountsCompany c;
        const QHash<QString, Amounts> amounts = Reports(*c.db, false).accountAmounts(ReportRange{from, to});
        QCOMPARE(amounts.contains(account) ? text(amounts.value(account)) : QStringLiteral("-"), expected);
    }

    // Every account's figures agree with the ledger's own per-account reader.
    void agreesWithLedger()
    {
        AmountsCompany c;
        const Ledger ledger(*c.db);
        const ReportRange range{QDate(2026, 2, 1), QDate(2026, 3, 31)};
        const QHash<QString, Amounts> amounts = Reports(*c.db, false).accountAmounts(range);
        QVERIFY(!amounts.isEmpty());
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
            const Turnover t = ledger.turnover(it.key(), range.from, range.to);
            QCOMPARE(text(*it), text(Amounts{t.opening, t.debit, t.credit}));
        }
    }

    // The per-account figures come from a cheaper reader than the partner
    // keys (whole file less the other documents when that is less to read);
    // folded by account, the partner keys must give exactly the same figures
    // and the same keys, lines adding up to 0 included.
    void accountsAgreeWithPartners_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("year to March: most documents inside") << QDate(2026, 1, 1) << QDate(2026, 3, 31);
        QTest::newRow("March: few documents inside") << QDate(2026, 3, 1) << QDate(2026, 3, 31);
        QTest::newRow("February to April: most before or inside") << QDate(2026, 2, 1) << QDate(2026, 4, 30);
        QTest::newRow("April: most documents before") << QDate(2026, 4, 1) << QDate(2026, 4, 30);
        QTest::newRow("across the year end") << QDate(2025, 12, 1) << QDate(2026, 1, 31);
        QTest::newRow("a day without documents") << QDate(2026, 3, 15) << QDate(2026, 3, 15);
        QTest::newRow("a year without documents") << QDate(2027, 1, 1) << QDate(2027, 12, 31);
    }

    void accountsAgreeWithPartners()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        AmountsCompany c;
        // a posted entry and its reversal in February add up to 0 on 602 and 401
        for (const qint64 cents : {2500, -2500}) {
            const qint64 id = c.document(QStringLiteral("2026-02-20"), 0, QStringLiteral("602"), QStringLiteral("401"),
                                         cents, 0);
            c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                       {QStringLiteral("С%1").arg(id), id});
        }
        const Reports reports(*c.db, false);
        const ReportRange range{from, to};
        QHash<QString, Amounts> folded;
        const QHash<QString, Amounts> partners = reports.partnerAmounts(range);
        for (auto it = partners.cbegin(); it != partners.cend(); ++it) {
            Amounts &a = folded[it.key().section(QLatin1Char('|'), 0, 0)];
            a.opening += it->opening;
            a.debit += it->debit;
            a.credit += it->credit;
        }
        const QHash<QString, Amounts> accounts = reports.accountAmounts(range);
        QCOMPARE(accounts.size(), folded.size());
        for (auto it = folded.cbegin(); it != folded.cend(); ++it) {
            QVERIFY2(accounts.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(text(accounts.value(it.key())), text(*it));
        }
        if (from <= QDate(2026, 2, 20) && to >= QDate(2026, 2, 20) && from.year() == 2026)
            QCOMPARE(text(accounts.value(QStringLiteral("602"), Amounts{Money{1}, {}, {}})), QStringLiteral("0 0 0"));

        // The partner keys of named accounts, read from their own lines, are
        // exactly those of the whole reading: the payment's own partner, the
        // opening without one, the lines that add up to 0.
        for (const QStringList &named : {QStringList{QStringLiteral("411")},
                                         QStringList{QStringLiteral("411"), QStringLiteral("401"), QStringLiteral("503")}}) {
            QHash<QString, Amounts> expected;
            for (auto it = partners.cbegin(); it != partners.cend(); ++it) {
                if (named.contains(it.key().section(QLatin1Char('|'), 0, 0)))
                    expected.insert(it.key(), *it);
            }
            const QHash<QString, Amounts> read = reports.partnerAmounts(range, named);
            QCOMPARE(read.size(), expected.size());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                QVERIFY2(read.contains(it.key()), qPrintable(it.key()));
                QCOMPARE(text(read.value(it.key())), text(*it));
            }
        }
    }

    // Every account's figures, read by the reports however they choose to
    // read them, equal a plain sum over the posted lines and the year's
    // opening rows. The ranges take each way of reading: most documents
    // before the range, most inside it, few of either, nothing before it;
    // and a file that holds the year's posted documents alone, or beside
    // them only a draft, a document of the year before or one after the
    // range.
    void agreesWithPlainSums_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("besides");
        const QString both = QStringLiteral("the year before and a draft");
        QTest::newRow("August to December: more documents before than inside")
            << QDate(2026, 8, 1) << QDate(2026, 12, 31) << both;
        QTest::newRow("May to November: more documents inside than before")
            << QDate(2026, 5, 1) << QDate(2026, 11, 30) << both;
        QTest::newRow("February to December: nearly all inside") << QDate(2026, 2, 1) << QDate(2026, 12, 31) << both;
        QTest::newRow("the whole year") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << both;
        QTest::newRow("one month mid-year") << QDate(2026, 6, 1) << QDate(2026, 6, 30) << both;
        QTest::newRow("the day of the reversal") << QDate(2026, 9, 15) << QDate(2026, 9, 15) << both;
        QTest::newRow("a day with nothing posted after busy months")
            << QDate(2026, 12, 24) << QDate(2026, 12, 24) << both;
        QTest::newRow("a range ending before it starts") << QDate(2026, 10, 1) << QDate(2026, 6, 30) << both;
        const QDate january(2026, 1, 1);
        const QDate december(2026, 12, 31);
        QTest::newRow("the whole year of a file with nothing else") << january << december << QString();
        QTest::newRow("the whole year beside a draft") << january << december << QStringLiteral("a draft");
        QTest::newRow("the whole year beside the year before") << january << december << QStringLiteral("the year before");
        QTest::newRow("the whole year beside the year after") << january << december << QStringLiteral("the year after");
        QTest::newRow("January to November beside December")
            << january << QDate(2026, 11, 30) << QString();
        QTest::newRow("January to a day before the first document")
            << january << QDate(2026, 1, 10) << QString();
        QTest::newRow("August to December of a file with nothing else") << QDate(2026, 8, 1) << december << QString();
    }

    void agreesWithPlainSums()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, besides);
        AmountsCompany c(besides == QLatin1String("the year before and a draft"));
        if (besides == QLatin1String("a draft"))
            c.draft(QStringLiteral("2026-07-01"));
        else if (besides == QLatin1String("the year before"))
            c.posted(QStringLiteral("2025-12-30"), 700000);
        else if (besides == QLatin1String("the year after"))
            c.posted(QStringLiteral("2027-01-04"), 800000);
        // a posted document in each month from May on, and in September the
        // reversal of the June one with its negative line
        qint64 june = 0;
        for (int month = 5; month <= 12; ++month) {
            const qint64 id = c.document(QDate(2026, month, 10).toString(Qt::ISODate), c.alpha, QStringLiteral("411"),
                                         QStringLiteral("702"), 1000 * month, 0);
            c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                       {QStringLiteral("М%1").arg(month), id});
            if (month == 6)
                june = id;
        }
        const qint64 reversal = c.document(QStringLiteral("2026-09-15"), c.alpha, QStringLiteral("411"),
                                           QStringLiteral("702"), -6000, 0);
        c.db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = 'С1', storno_of = ? WHERE id = ?"),
                   {june, reversal});

        QHash<QString, QString> plain;
        QSqlQuery q = c.db->exec(
            QStringLiteral("SELECT code, SUM(opening), SUM(debit), SUM(credit) FROM ("
                           " SELECT account_code AS code, amount_cents AS opening, 0 AS debit, 0 AS credit"
                           "  FROM opening_balances WHERE fiscal_year = 2026"
                           " UNION ALL"
                           " SELECT e.debit_code, CASE WHEN d.doc_date < :from THEN e.amount_cents ELSE 0 END,"
                           "  CASE WHEN d.doc_date >= :from THEN e.amount_cents ELSE 0 END, 0"
                           "  FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"
                           "  AND d.doc_date >= '2026-01-01' AND (d.doc_date < :from OR d.doc_date BETWEEN :from AND :to)"
                           " UNION ALL"
                           " SELECT e.credit_code, CASE WHEN d.doc_date < :from THEN -e.amount_cents ELSE 0 END,"
                           "  0, CASE WHEN d.doc_date >= :from THEN e.amount_cents ELSE 0 END"
                           "  FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted'"
                           "  AND d.doc_date >= '2026-01-01' AND (d.doc_date < :from OR d.doc_date BETWEEN :from AND :to)"
                           ") GROUP BY code")
                .replace(QStringLiteral(":from"), QLatin1Char('\'') + from.toString(Qt::ISODate) + QLatin1Char('\''))
                .replace(QStringLiteral(":to"), QLatin1Char('\'') + to.toString(Qt::ISODate) + QLatin1Char('\'')));
        while (q.next()) {
            plain.insert(q.value(0).toString(), QStringLiteral("%1 %2 %3")
                                                     .arg(q.value(1).toLongLong())
                                                     .arg(q.value(2).toLongLong())
                                                     .arg(q.value(3).toLongLong()));
        }
        QVERIFY(!plain.isEmpty());

        const QHash<QString, Amounts> amounts = Reports(*c.db, false).accountAmounts(ReportRange{from, to});
        QCOMPARE(amounts.size(), plain.size());
        for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
            QVERIFY2(amounts.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(text(amounts.value(it.key())), *it);
        }
    }

    void byPartner()
    {
        AmountsCompany c;
        const QHash<QString, Amounts> amounts =
            Reports(*c.db, false).partnerAmounts(ReportRange{QDate(2026, 3, 1), QDate(2026, 3, 31)});
        const QString alpha = QStringLiteral("411|%1").arg(c.alpha);
        const QString beta = QStringLiteral("411|%1").arg(c.beta);
        QCOMPARE(text(amounts.value(alpha)), QStringLiteral("130000 0 0"));
        QCOMPARE(text(amounts.value(beta)), QStringLiteral("4000 0 3000"));
        QCOMPARE(text(amounts.value(QStringLiteral("411|-1"))), QStringLiteral("30000 500 0"));
        QCOMPARE(text(amounts.value(QStringLiteral("101|-1"))), QStringLiteral("-150000 0 100000"));
        QVERIFY(!amounts.contains(QStringLiteral("411")));
        // the partner keys of an account add up to its own figures
        const Amounts whole = Reports(*c.db, false)
                                  .accountAmounts(ReportRange{QDate(2026, 3, 1), QDate(2026, 3, 31)})
                                  .value(QStringLiteral("411"));
        QCOMPARE(amounts.value(alpha).opening + amounts.value(beta).opening
                     + amounts.value(QStringLiteral("411|-1")).opening,
                 whole.opening);
    }
};

} // namespace

BRINMARK_TEST(TestReportsAmounts)
#include "tst_reports_amounts.moc"
