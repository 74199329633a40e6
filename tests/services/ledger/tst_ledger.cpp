#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/ledger/Ledger.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

struct Line {
    const char *debit;
    const char *credit;
    qint64 cents;
    const char *note = "";
};

class LedgerCompany {
public:
    LedgerCompany()
        : db(Database::openInMemory())
    {
        const char *const accounts[][3] = {
            {"5", "group", nullptr},   {"50", "active", "5"},    {"501", "active", "5"},
            {"503", "active", "5"},    {"4", "group", nullptr},  {"401", "passive", "4"},
            {"411", "active", "4"},    {"4532", "passive", "4"}, {"6", "group", nullptr},
            {"602", "expense", "6"},   {"7", "group", nullptr},  {"703", "income", "7"},
            {"1", "group", nullptr},   {"101", "passive", "1"},
        };
        for (const auto &a : accounts) {
            db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES (?, ?, ?, ?)"),
                     {QString::fromLatin1(a[0]), a[2] ? QVariant(QString::fromLatin1(a[2])) : QVariant(),
                      QStringLiteral("Сметка %1").arg(QString::fromLatin1(a[0])), QString::fromLatin1(a[1])});
        }
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Алфа'), (2, 'Бета')"));
    }

    // A memorial order with its lines, posted unless told otherwise.
    qint64 document(const QDate &date, const QList<Line> &lines, bool posted = true,
                    const QString &number = QString(), const QString &type = QStringLiteral("МО"))
    {
        const qint64 id = ++lastId;
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, number, doc_date) VALUES (?, ?, 'order', ?, ?)"),
                 {id, type, number.isEmpty() ? QString::number(id).rightJustified(10, QLatin1Char('0')) : number,
                  isoDate(date)});
        int n = 0;
        for (const Line &l : lines) {
            db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"),
                     {id, ++n, QString::fromLatin1(l.debit), QString::fromLatin1(l.credit), l.cents,
                      QString::fromUtf8(l.note)});
        }
        if (posted)
            post(id);
        return id;
    }

    void post(qint64 id)
    {
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
    }

    void opening(const char *account, int year, qint64 cents, qint64 partner = 0)
    {
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES (?, ?, ?, ?)"),
                 {QString::fromLatin1(account), year, partner ? QVariant(partner) : QVariant(), cents});
    }

    Ledger ledger() const { return Ledger(*db); }

    std::unique_ptr<Database> db;
    qint64 lastId = 0;
};

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// Two years of the cash desk 501: openings of both years, a movement in
// each and a draft that must never count.
//   2025 opening 501: 1 000,00; 2026 opening 501: 1 500,00
//   2025-03-10  501/703   300,00
//   2025-12-31  602/501   100,00
//   2026-01-01  501/411   200,00
//   2026-03-14  501/411    50,00
//   2026-03-15  602/501    70,00
//   2026-12-31  501/703    10,00
//   2026-02-01  501/411 9 999,00 (draft)
void twoYears(LedgerCompany &c)
{
    c.opening("501", 2025, 100000);
    c.opening("101", 2025, -100000);
    c.opening("501", 2026, 150000);
    c.opening("101", 2026, -150000);
    c.document(d(2025, 3, 10), {{"501", "703", 30000}});
    c.document(d(2025, 12, 31), {{"602", "501", 10000}});
    c.document(d(2026, 1, 1), {{"501", "411", 20000}});
    c.document(d(2026, 3, 14), {{"501", "411", 5000}});
    c.document(d(2026, 3, 15), {{"602", "501", 7000}});
    c.document(d(2026, 12, 31), {{"501", "703", 1000}});
    c.document(d(2026, 2, 1), {{"501", "411", 999900}}, false);
}

// A busier ledger for the batched turnovers: openings of both years (one
// split over partners, one of two rows that add up to 0), documents of
// several lines on both sides in several months, a red storno, an account
// whose lines add up to 0 and a draft. Without `earlierYear` the file holds
// only the posted documents of 2026, which the trial balance reads from the
// covering indexes alone.
void busyLedger(LedgerCompany &c, bool earlierYear)
{
    c.opening("501", 2026, 150000);
    c.opening("411", 2026, 30000, 1);
    c.opening("411", 2026, 20000, 2);
    c.opening("401", 2026, -40000);
    c.opening("50", 2026, 700);
    c.opening("50", 2026, -700);
    c.opening("101", 2026, -160000);
    c.document(d(2026, 1, 1), {{"501", "411", 20000}, {"602", "501", 1500}});
    c.document(d(2026, 2, 10), {{"411", "703", 50000}, {"411", "4532", 10000}});
    c.document(d(2026, 2, 28), {{"602", "401", 8000}, {"401", "602", 8000}});
    c.document(d(2026, 3, 14), {{"501", "411", 5000}, {"401", "501", 12000}, {"503", "501", 3000}});
    c.document(d(2026, 3, 15), {{"602", "501", 7000}});
    c.document(d(2026, 6, 30), {{"411", "703", -5000, "Сторно"}, {"411", "4532", -1000, "Сторно"}});
    c.document(d(2026, 9, 1), {{"503", "411", 22000}, {"602", "503", 400}});
    c.document(d(2026, 12, 31), {{"501", "703", 1000}, {"4532", "503", 9000}});
    if (earlierYear) {
        c.opening("501", 2025, 100000);
        c.opening("101", 2025, -100000);
        c.document(d(2025, 3, 10), {{"501", "703", 30000}});
        c.document(d(2025, 12, 31), {{"602", "501", 10000}, {"411", "703", 2500}});
        c.document(d(2026, 2, 1), {{"501", "411", 999900}}, false);
        c.document(d(2026, 12, 30), {{"503", "703", 777}}, false);
    }
}

} // namespace

class TestLedger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyAccount()
    {
        LedgerCompany c;
        const Ledger l = c.ledger();
        const Turnover t = l.turnover(QStringLiteral("503"), d(2026, 1, 1), d(2026, 12, 31));
        QCOMPARE(t.opening.cents, qint64(0));
        QCOMPARE(t.debit.cents, qint64(0));
        QCOMPARE(t.credit.cents, qint64(0));
        QCOMPARE(l.balance(QStringLiteral("503"), d(2026, 6, 30)).cents, qint64(0));
        QVERIFY(l.lines(QStringLiteral("503"), d(2026, 1, 1), d(2026, 12, 31)).isEmpty());
        QCOMPARE(l.periodTurnover(d(2026, 1, 1), d(2026, 12, 31)).cents, qint64(0));
        QCOMPARE(l.openingDifference(2026).cents, qint64(0));
    }

    void turnoverAcrossTheYears_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("opening");
        QTest::addColumn<qint64>("debit");
        QTest::addColumn<qint64>("credit");

        QTest::newRow("whole 2026 from its opening") << d(2026, 1, 1) << d(2026, 12, 31) << qint64(150000)
                                                     << qint64(26000) << qint64(7000);
        QTest::newRow("whole 2025") << d(2025, 1, 1) << d(2025, 12, 31) << qint64(100000) << qint64(30000)
                                    << qint64(10000);
        QTest::newRow("from 15 March adds 1 January to 14 March") << d(2026, 3, 15) << d(2026, 3, 31)
                                                                  << qint64(175000) << qint64(0) << qint64(7000);
        QTest::newRow("from 14 March") << d(2026, 3, 14) << d(2026, 3, 14) << qint64(170000) << qint64(5000)
                                       << qint64(0);
        QTest::newRow("last day of the year") << d(2026, 12, 31) << d(2026, 12, 31) << qint64(168000)
                                              << qint64(1000) << qint64(0);
        // The opening is that of the year of `from`; the later year's
        // opening is not added, both years' movements are.
        QTest::newRow("December into January") << d(2025, 12, 1) << d(2026, 1, 31) << qint64(130000)
                                               << qint64(20000) << qint64(10000);
        QTest::newRow("two whole years") << d(2025, 1, 1) << d(2026, 12, 31) << qint64(100000) << qint64(56000)
                                         << qint64(17000);
        QTest::newRow("from after to") << d(2026, 3, 15) << d(2026, 3, 1) << qint64(175000) << qint64(0)
                                       << qint64(0);
        QTest::newRow("year without opening") << d(2027, 1, 1) << d(2027, 12, 31) << qint64(0) << qint64(0)
                                              << qint64(0);
    }

    void turnoverAcrossTheYears()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, opening);
        QFETCH(qint64, debit);
        QFETCH(qint64, credit);
        LedgerCompany c;
        twoYears(c);
        const Turnover t = c.ledger().turnover(QStringLiteral("501"), from, to);
        QCOMPARE(t.opening.cents, opening);
        QCOMPARE(t.debit.cents, debit);
        QCOMPARE(t.credit.cents, credit);
    }

    void balanceAtADate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("balance");
        QTest::newRow("before the first movement of 2025") << d(2025, 3, 9) << qint64(100000);
        QTest::newRow("on the day of a movement") << d(2025, 3, 10) << qint64(130000);
        QTest::newRow("end of 2025") << d(2025, 12, 31) << qint64(120000);
        // The new year starts from its own opening balance, not from the
        // closing of the year before.
        QTest::newRow("1 January 2026") << d(2026, 1, 1) << qint64(170000);
        QTest::newRow("14 March 2026") << d(2026, 3, 14) << qint64(175000);
        QTest::newRow("15 March 2026") << d(2026, 3, 15) << qint64(168000);
        QTest::newRow("end of 2026") << d(2026, 12, 31) << qint64(169000);
        QTest::newRow("2027 without opening") << d(2027, 6, 1) << qint64(0);
    }

    void balanceAtADate()
    {
        QFETCH(QDate, date);
        QFETCH(qint64, balance);
        LedgerCompany c;
        twoYears(c);
        QCOMPARE(c.ledger().balance(QStringLiteral("501"), date).cents, balance);
    }

    void draftCountsOnceItIsPosted()
    {
        LedgerCompany c;
        const qint64 id = c.document(d(2026, 5, 5), {{"411", "703", 12000}, {"411", "4532", 2400}}, false);
        const Ledger l = c.ledger();
        const QString acc = QStringLiteral("411");
        QCOMPARE(l.movement(acc, d(2026, 5, 1), d(2026, 5, 31), true).cents, qint64(0));
        QCOMPARE(l.turnover(acc, d(2026, 5, 1), d(2026, 5, 31)).debit.cents, qint64(0));
        QCOMPARE(l.balance(acc, d(2026, 5, 31)).cents, qint64(0));
        QVERIFY(l.lines(acc, d(2026, 5, 1), d(2026, 5, 31)).isEmpty());
        QCOMPARE(l.periodTurnover(d(2026, 5, 1), d(2026, 5, 31)).cents, qint64(0));

        c.post(id);
        QCOMPARE(l.movement(acc, d(2026, 5, 1), d(2026, 5, 31), true).cents, qint64(14400));
        QCOMPARE(l.movement(acc, d(2026, 5, 1), d(2026, 5, 31), false).cents, qint64(0));
        QCOMPARE(l.movement(QStringLiteral("703"), d(2026, 5, 1), d(2026, 5, 31), false).cents, qint64(12000));
        QCOMPARE(l.turnover(acc, d(2026, 5, 1), d(2026, 5, 31)).debit.cents, qint64(14400));
        QCOMPARE(l.balance(acc, d(2026, 5, 31)).cents, qint64(14400));
        QCOMPARE(l.lines(acc, d(2026, 5, 1), d(2026, 5, 31)).size(), 2);
        QCOMPARE(l.periodTurnover(d(2026, 5, 1), d(2026, 5, 31)).cents, qint64(14400));
        // Both ends of a range are inside it.
        QCOMPARE(l.movement(acc, d(2026, 5, 5), d(2026, 5, 5), true).cents, qint64(14400));
        QCOMPARE(l.movement(acc, d(2026, 5, 6), d(2026, 5, 31), true).cents, qint64(0));
        QCOMPARE(l.movement(acc, d(2026, 1, 1), d(2026, 5, 4), true).cents, qint64(0));
    }

    // Red storno lines carry negative amounts and take the turnovers of both
    // sides back down; a reverse entry moves the other sides up.
    void stornoModes()
    {
        LedgerCompany c;
        c.document(d(2026, 4, 1), {{"411", "703", 10000, "Данъчна основа"}});
        c.document(d(2026, 4, 20), {{"411", "703", -10000, "Сторно: Данъчна основа"}}, true, QStringLiteral("0000000001"),
                   QStringLiteral("СТ"));
        const Ledger l = c.ledger();
        Turnover t = l.turnover(QStringLiteral("411"), d(2026, 4, 1), d(2026, 4, 30));
        QCOMPARE(t.debit.cents, qint64(0));
        QCOMPARE(t.credit.cents, qint64(0));
        t = l.turnover(QStringLiteral("703"), d(2026, 4, 1), d(2026, 4, 30));
        QCOMPARE(t.credit.cents, qint64(0));
        QCOMPARE(l.balance(QStringLiteral("411"), d(2026, 4, 30)).cents, qint64(0));
        QCOMPARE(l.periodTurnover(d(2026, 4, 1), d(2026, 4, 30)).cents, qint64(0));
        const QList<LedgerLine> lines = l.lines(QStringLiteral("411"), d(2026, 4, 1), d(2026, 4, 30));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).amount.cents, qint64(-10000));
        QCOMPARE(lines.at(1).debit, true);
        QCOMPARE(lines.at(1).reference, QStringLiteral("СТ 1"));

        // The reverse entry: the same amount on the swapped sides.
        c.document(d(2026, 5, 1), {{"411", "703", 10000, "Данъчна основа"}});
        c.document(d(2026, 5, 20), {{"703", "411", 10000, "Обратна статия: Данъчна основа"}});
        t = l.turnover(QStringLiteral("411"), d(2026, 5, 1), d(2026, 5, 31));
        QCOMPARE(t.debit.cents, qint64(10000));
        QCOMPARE(t.credit.cents, qint64(10000));
        QCOMPARE(l.balance(QStringLiteral("411"), d(2026, 5, 31)).cents, qint64(0));
        QCOMPARE(l.periodTurnover(d(2026, 5, 1), d(2026, 5, 31)).cents, qint64(20000));
    }

    void linesFromOneAccount()
    {
        LedgerCompany c;
        // Same day: ordered by document id, then line number, whatever the
        // order of insertion of the lines.
        const qint64 first = c.document(d(2026, 6, 2), {{"501", "411", 100, "a"}, {"602", "501", 30, "b"}},
                                        true, QStringLiteral("0000000015"));
        const qint64 second = c.document(d(2026, 6, 2), {{"501", "703", 200, "c"}}, true, QStringLiteral("0"));
        const qint64 earlier = c.document(d(2026, 6, 1), {{"50", "501", 5, "d"}}, true, QStringLiteral("000A7"));
        c.document(d(2026, 6, 3), {{"503", "411", 7, "e"}});

        const QList<LedgerLine> lines = c.ledger().lines(QStringLiteral("501"), d(2026, 6, 1), d(2026, 6, 30));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0).documentId, earlier);
        QCOMPARE(lines.at(0).reference, QStringLiteral("МО A7"));
        QCOMPARE(lines.at(0).debit, false);
        QCOMPARE(lines.at(0).account, QStringLiteral("50"));
        QCOMPARE(lines.at(0).date, d(2026, 6, 1));

        QCOMPARE(lines.at(1).documentId, first);
        QCOMPARE(lines.at(1).reference, QStringLiteral("МО 15"));
        QCOMPARE(lines.at(1).debit, true);
        QCOMPARE(lines.at(1).account, QStringLiteral("411"));
        QCOMPARE(lines.at(1).amount.cents, qint64(100));
        QCOMPARE(lines.at(1).note, QStringLiteral("a"));

        QCOMPARE(lines.at(2).documentId, first);
        QCOMPARE(lines.at(2).debit, false);
        QCOMPARE(lines.at(2).account, QStringLiteral("602"));
        QCOMPARE(lines.at(2).note, QStringLiteral("b"));

        QCOMPARE(lines.at(3).documentId, second);
        QCOMPARE(lines.at(3).reference, QStringLiteral("МО 0"));

        // "50" is matched exactly: the lines of "501" are not its own.
        const QList<LedgerLine> fifty = c.ledger().lines(QStringLiteral("50"), d(2026, 6, 1), d(2026, 6, 30));
        QCOMPARE(fifty.size(), 1);
        QCOMPARE(fifty.at(0).account, QStringLiteral("501"));
        QVERIFY(c.ledger().lines(QStringLiteral("501"), d(2026, 6, 30), d(2026, 6, 1)).isEmpty());
    }

    // A group account takes no postings: its figures are its own openings.
    void groupAccountHasOnlyItsOpening()
    {
        LedgerCompany c;
        c.opening("5", 2026, 700);
        c.document(d(2026, 2, 1), {{"501", "411", 1000}});
        const Turnover t = c.ledger().turnover(QStringLiteral("5"), d(2026, 1, 1), d(2026, 12, 31));
        QCOMPARE(t.opening.cents, qint64(700));
        QCOMPARE(t.debit.cents, qint64(0));
        QCOMPARE(c.ledger().balance(QStringLiteral("5"), d(2026, 12, 31)).cents, qint64(700));
    }

    void openingsSplitOverPartners()
    {
        LedgerCompany c;
        c.opening("411", 2026, 30000, 1);
        c.opening("411", 2026, 20000, 2);
        c.opening("411", 2026, 500);
        c.opening("411", 2025, 99);
        c.opening("101", 2026, -50000);
        const Ledger l = c.ledger();
        QCOMPARE(l.yearOpening(QStringLiteral("411"), 2026).cents, qint64(50500));
        QCOMPARE(l.yearOpening(QStringLiteral("411"), 2024).cents, qint64(0));
        QCOMPARE(l.openingDifference(2026).cents, qint64(500));
        QCOMPARE(l.openingDifference(2025).cents, qint64(99));
        c.opening("101", 2025, -99);
        QCOMPARE(l.openingDifference(2025).cents, qint64(0));
        QCOMPARE(l.openingDifference(2030).cents, qint64(0));
    }

    // The turnovers of many accounts read at once are, account by account,
    // what turnover() gives each: every way of reading them (every account,
    // many named, a few named) over ranges that start on 1 January or later,
    // cross a year or hold nothing, in a file of one year's posted documents
    // and in one that also holds another year and drafts.
    void batchedTurnoversEqualEachAccounts_data()
    {
        QTest::addColumn<bool>("earlierYear");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const struct {
            const char *name;
            QDate from;
            QDate to;
        } ranges[] = {
            {"whole 2026", d(2026, 1, 1), d(2026, 12, 31)},
            {"first half", d(2026, 1, 1), d(2026, 6, 30)},
            {"from 15 March", d(2026, 3, 15), d(2026, 12, 31)},
            {"last four months", d(2026, 9, 1), d(2026, 12, 31)},
            {"from 14 March", d(2026, 3, 14), d(2026, 12, 31)},
            {"one day", d(2026, 3, 14), d(2026, 3, 14)},
            {"one month", d(2026, 2, 1), d(2026, 2, 28)},
            {"December into January", d(2025, 12, 1), d(2026, 1, 31)},
            {"two whole years", d(2025, 1, 1), d(2026, 12, 31)},
            {"from after to", d(2026, 3, 15), d(2026, 3, 1)},
            {"year without entries", d(2027, 1, 1), d(2027, 12, 31)},
        };
        for (const bool earlier : {false, true}) {
            for (const auto &r : ranges)
                QTest::addRow("%s, %s", earlier ? "two years and drafts" : "one posted year", r.name)
                    << earlier << r.from << r.to;
        }
    }

    void batchedTurnoversEqualEachAccounts()
    {
        QFETCH(bool, earlierYear);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        LedgerCompany c;
        busyLedger(c, earlierYear);
        const Ledger l = c.ledger();
        QStringList codes;
        QSqlQuery q = c.db->exec(QStringLiteral("SELECT code FROM accounts ORDER BY code"));
        while (q.next())
            codes << q.value(0).toString();
        codes << QStringLiteral("999"); // in no chart and no entry
        QVERIFY(codes.size() >= 8);

        const QHash<QString, Turnover> every = l.turnovers({}, from, to);
        const QHash<QString, Turnover> many = l.turnovers(codes, from, to);
        QCOMPARE(many.size(), codes.size());
        bool anyMoved = false;
        for (const QString &code : codes) {
            const Turnover one = l.turnover(code, from, to);
            const QHash<QString, Turnover> few = l.turnovers({code, QStringLiteral("411")}, from, to);
            const auto check = [&](const Turnover &t, const char *how) {
                const QString what = QStringLiteral("%1, %2").arg(code, QLatin1String(how));
                QVERIFY2(t.opening == one.opening, qPrintable(what + QStringLiteral(": opening")));
                QVERIFY2(t.debit == one.debit, qPrintable(what + QStringLiteral(": debit")));
                QVERIFY2(t.credit == one.credit, qPrintable(what + QStringLiteral(": credit")));
            };
            check(every.value(code), "every account");
            QVERIFY(many.contains(code));
            check(many.value(code), "many named");
            QVERIFY(few.contains(code));
            check(few.value(code), "a few named");
            QCOMPARE(l.balances({code}, to).value(code), l.balance(code, to));
            anyMoved = anyMoved || one.debit.cents != 0 || one.credit.cents != 0;
        }
        // The fixture is no empty case where every reading agrees on 0.
        if (from <= to && to.year() == 2026)
            QVERIFY(anyMoved);
        // Every account keyed is one with an opening row of the year or a
        // posted line from 1 January to the end: the two rows of 50 that
        // add up to 0 still give it its key, 999 has none.
        QCOMPARE(every.contains(QStringLiteral("50")), from.year() == 2026);
        QVERIFY(!every.contains(QStringLiteral("999")));
    }

    void periodTurnoverCountsEachLineOnce()
    {
        LedgerCompany c;
        twoYears(c);
        const Ledger l = c.ledger();
        QCOMPARE(l.periodTurnover(d(2026, 1, 1), d(2026, 12, 31)).cents, qint64(33000));
        QCOMPARE(l.periodTurnover(d(2025, 12, 31), d(2026, 1, 1)).cents, qint64(30000));
        QCOMPARE(l.periodTurnover(d(2026, 12, 31), d(2026, 1, 1)).cents, qint64(0));
    }
};

} // namespace

BRINMARK_TEST(TestLedger)
#include "tst_ledger.moc"
