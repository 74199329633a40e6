// The account map: which old account becomes which new one, and the
// memorial order that moves the old balances (per partner) at a date.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/documents/AccountMapService.h"
#include "services/ledger/Ledger.h"
#include "services/reports/Reports.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Matches the full_name of the seeded user with the chief_accountant role; Company::service() uses
// it unless a test passes another name.
const QString chief = QStringLiteral("Главна");
// Lies between the last February entry and the sale of 1 April, so a transfer at this date takes
// in every journal line except that sale.
const QDate march31(2026, 3, 31);

// Receivables of three customers and one without a partner, an opening
// balance of Алфа, two bank accounts whose codes share a prefix, a payable,
// and a sale after the transfer date that must stay where it is.
const char *const journal = R"(
2026-01-10 МО 411/702 100,00 Алфа
2026-01-11 МО 411/702 200,00 Бета
2026-01-12 МО 411/702 300,00 Гама
2026-01-13 МО 411/702 50,00
2026-02-01 МО 503/101 1 000,00
2026-02-02 МО 5031/101 400,00
2026-02-03 МО 602/401 120,00 Доставчик
2026-04-01 МО 411/702 999,00 Алфа
)";

// Fixture that each test builds for itself, so no rows, audit entries or inactive accounts carry
// over between tests. Tests that need balances call loadJournal() first and mapAll() second.
class Company {
public:
    Company() : db(Database::openInMemory())
    {
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant'), ('aud', 'Одитор', 'auditor')"));
        seedChart(*db);
        // These codes serve as targets in the tests. 504 and 5041 share a prefix just as 503 and
        // 5031 do, so a mix-up of codes by prefix would show on both sides of the map.
        for (const char *code : {"4111", "4112", "4011", "504", "5041", "3021", "4119"})
            ensureAccount(*db, QString::fromLatin1(code));
        // Retired up front so that saveMap can be tried with an inactive account on either side.
        // It therefore appears in every expected list of inactive accounts.
        db->exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code = '4119'"));
        audit::takePending(*db, 20);
    }

    AccountMapService service(const QString &user = chief) const { return AccountMapService(*db, user); }

    void loadJournal()
    {
        // The journal holds Cyrillic text, so it is decoded as UTF-8; fromLatin1, used elsewhere
        // for plain account codes, would garble the partner names.
        loadLedger(*db, QString::fromUtf8(journal));
        // Must be set before the INSERT below, which binds it as the partner of the 411 opening
        // balance. The two opening amounts, 1000 and -1000 cents, cancel out, so the books stay
        // balanced.
        alpha = partnerId(*db, QStringLiteral("Алфа"));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) "
                                "VALUES ('411', 2026, ?, 1000), ('101', 2026, NULL, -1000)"),
                 {alpha});
    }

    void mapAll()
    {
        // 302 has no entries in the journal. It is mapped to show that an account with a zero
        // balance adds no transfer line but is still retired by a posted transfer.
        const char *const rows[][2] = {
            {"411", "4111"}, {"503", "504"}, {"5031", "5041"}, {"401", "4011"}, {"302", "3021"}};
        for (const auto &row : rows) {
            // Id 0 adds a row; any other id edits that row. A refusal ends the run through qFatal,
            // because a failed QVERIFY here would only return from this helper and let the calling
            // test go on.
            const IdResult r = service().saveMap(0, QString::fromLatin1(row[0]), QString::fromLatin1(row[1]), {});
            if (!r.ok())
                qFatal("map refused: %s", qPrintable(r.error));
        }
    }

    // Renders each entry as debit/credit, cents, partner and note, for example "4111/411 11000
    // Алфа | Салдо на 411 към 4111". Rows follow line_no, so comparing the list also checks the
    // order of the lines.
    QStringList lines(qint64 documentId) const
    {
        QStringList list;
        QSqlQuery q = db->exec(QStringLiteral("SELECT debit_code, credit_code, amount_cents, COALESCE(partner_id, 0), "
                                              "note FROM entries WHERE document_id = ? ORDER BY line_no"),
                               {documentId});
        while (q.next()) {
            // The query turns a NULL partner into 0, which is printed as "-" instead of being
            // looked up by name.
            const qint64 partner = q.value(3).toLongLong();
            const QString name = partner == 0
                ? QStringLiteral("-")
                : db->scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partner}).toString();
            // Name and note go into one arg call, so a percent marker inside a partner name cannot
            // be taken for the place of the note.
            list << QStringLiteral("%1/%2 %3 %4 | %5")
                        .arg(q.value(0).toString(), q.value(1).toString())
                        .arg(q.value(2).toLongLong())
                        .arg(name, q.value(4).toString());
        }
        return list;
    }

    // Closing balance of every account with amounts at the date.
    QHash<QString, qint64> balances(const QDate &date) const
    {
        QHash<QString, qint64> out;
        // The range starts on 1 January of the date's year, so that year's opening balances count
        // as opening and the rest as turnover.
        const QHash<QString, Amounts> amounts =
            Reports(*db, false).accountAmounts(ReportRange{QDate(date.year(), 1, 1), date});
        // Debit balances come out positive and credit balances negative. For 411 at 31 March:
        // opening 1000 plus debits of 65000 minus no credits gives 66000 cents.
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it)
            out.insert(it.key(), (it->opening + it->debit - it->credit).cents);
        return out;
    }

    QStringList inactive() const
    {
        QStringList list;
        QSqlQuery q = db->exec(QStringLiteral("SELECT code FROM accounts WHERE active = 0 ORDER BY code"));
        while (q.next())
            list << q.value(0).toString();
        return list;
    }

    // Reads a single number, not just a COUNT: tests also fetch an id with it while account_map
    // holds exactly one row.
    qint64 count(const QString &sql) const { return db->scalar(sql).toLongLong(); }
    qint64 documents() const { return count(QStringLiteral("SELECT COUNT(*) FROM documents")); }
    QString lastAudit() const
    {
        // In SQL, joining text with NULL gives NULL, so a missing entity_id is replaced by "-" to
        // keep the rest of the string. Changes to the map are logged without an id and end in
        // "|-".
        return db->scalar(QStringLiteral("SELECT action || '|' || entity || '|' || COALESCE(entity_id, '-') "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }

    std::unique_ptr<Database> db;
    qint64 alpha = 0;
};

// A debit balance debits the new account and credits the old one; a credit balance, as on 401,
// goes the other way, so amounts stay positive. 411 is split per partner, with "-" for the sale
// without one: 5000 + 11000 + 20000 + 30000 = 66000. Алфа's 11000 is the sale of 10000 plus the
// opening 1000.
const QStringList expectedLines = {
    QStringLiteral("401/4011 12000 Доставчик | Салдо на 401 към 4011"),
    QStringLiteral("4111/411 5000 - | Салдо на 411 към 4111"),
    QStringLiteral("4111/411 11000 Алфа | Салдо на 411 към 4111"),
    QStringLiteral("4111/411 20000 Бета | Салдо на 411 към 4111"),
    QStringLiteral("4111/411 30000 Гама | Салдо на 411 към 4111"),
    QStringLiteral("5041/5031 40000 - | Салдо на 5031 към 5041"),
    QStringLiteral("504/503 100000 - | Салдо на 503 към 504"),
};

} // namespace

class TestAccountMap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows for saveMap(), which Qt Test runs once per row. Each row starts with 411 → 4111 already
    // saved, and an empty error means the save must succeed.
    void saveMap_data()
    {
        QTest::addColumn<bool>("editOwn"); // edit the row 411 → 4111 instead of adding one
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QString>("error");

        const QString pickOld = QStringLiteral("Изберете старата сметка.");
        const QString pickNew = QStringLiteral("Изберете активна нова сметка, по която се осчетоводява.");
        const QString chain = QStringLiteral("Сметка не може да е и стара, и нова в таблицата.");
        // The spaces around 503 check that codes are trimmed before they are looked up and stored.
        QTest::newRow("new row") << false << " 503 " << "504" << "";
        // An old account may already be inactive, while a new one must be active, as the row for
        // 503 → 4119 shows.
        QTest::newRow("inactive old account") << false << "4119" << "4112" << "";
        QTest::newRow("unknown old account") << false << "999" << "4112" << pickOld;
        QTest::newRow("old account a group") << false << "5" << "4112" << pickOld;
        QTest::newRow("inactive new account") << false << "503" << "4119" << pickNew;
        QTest::newRow("new account a group") << false << "503" << "4" << pickNew;
        QTest::newRow("unknown new account") << false << "503" << "999" << pickNew;
        QTest::newRow("same account") << false << "503" << "503" << "Старата и новата сметка са една и съща.";
        QTest::newRow("old account mapped twice") << false << "411" << "4112" << "Сметка 411 вече има съответствие.";
        // With 411 → 4111 in the table, 4111 → 4112 would make 4111 both new and old. The next row
        // reaches the same conflict from the other end, making 411 a new account as well.
        QTest::newRow("onward chain") << false << "4111" << "4112" << chain;
        QTest::newRow("backward chain") << false << "503" << "411" << chain;
        // The check for an old account mapped twice must leave out the row being edited, or 411
        // would collide with itself.
        QTest::newRow("edit keeps its own old account") << true << "411" << "4112" << "";
        QTest::newRow("edit to the same account") << true << "411" << "411" << "Старата и новата сметка са една и съща.";
    }

    void saveMap()
    {
        QFETCH(bool, editOwn);
        QFETCH(QString, oldCode);
        QFETCH(QString, newCode);
        QFETCH(QString, error);
        Company c;
        QVERIFY(c.service().saveMap(0, QStringLiteral("411"), QStringLiteral("4111"), QStringLiteral("  ")).ok());
        const qint64 own = c.count(QStringLiteral("SELECT id FROM account_map"));
        // Taken after the first save, so a refused save can be shown to have logged nothing.
        const QString before = c.lastAudit();
        const IdResult r = c.service().saveMap(editOwn ? own : 0, oldCode, newCode, QStringLiteral(" смяна "));
        QCOMPARE(r.error, error);
        // The id is 0 after a successful save too, so callers have to judge the result by its
        // error.
        QCOMPARE(r.id, 0);
        const qint64 rows = c.count(QStringLiteral("SELECT COUNT(*) FROM account_map"));
        if (!error.isEmpty()) {
            QCOMPARE(rows, 1);
            QCOMPARE(c.lastAudit(), before);
            return;
        }
        QCOMPARE(rows, editOwn ? 1 : 2);
        QCOMPARE(c.lastAudit(), QStringLiteral("Съответствие на сметки: %1 → %2|account|-")
                                    .arg(oldCode.trimmed(), newCode.trimmed()));
        // Searching by the trimmed code proves the code was stored without spaces, and the result
        // shows the same for the note. In the edit row it also shows that the old note was
        // replaced.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT note FROM account_map WHERE old_code = ?"), {oldCode.trimmed()})
                     .toString(),
                 QStringLiteral("смяна"));
    }

    void rightsAndRemoval()
    {
        Company c;
        const QString auditor = QStringLiteral("Одитор");
        QVERIFY(c.service(auditor)
                    .saveMap(0, QStringLiteral("503"), QStringLiteral("504"), {})
                    .error.startsWith(QStringLiteral("Нямате право за това действие")));
        QVERIFY(c.service().saveMap(0, QStringLiteral("503"), QStringLiteral("504"), {}).ok());
        // quote() tells an empty string from NULL: a note that was not given is stored as '' even
        // though the caller passed a null QString.
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT quote(note) FROM account_map")).toString(), QStringLiteral("''"));
        const qint64 id = c.count(QStringLiteral("SELECT id FROM account_map"));
        QVERIFY(!c.service(auditor).removeMap(id).ok());
        QVERIFY(!c.service(auditor).transferBalances(march31, true).ok());
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM account_map")), 1);

        QVERIFY(c.service().removeMap(id + 7).ok()); // nothing to delete is no failure
        QVERIFY(c.service().removeMap(id).ok());
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM account_map")), 0);
        QCOMPARE(c.lastAudit(), QStringLiteral("Изтрито съответствие на сметки|account|-"));
    }

    void mapWithBalances()
    {
        Company c;
        c.loadJournal();
        c.mapAll();
        QStringList rows;
        // Balances are signed, so the payable on 401 is -12000. 503 shows 100000 without the 40000
        // of 5031, so a longer code with the same prefix is not rolled into the shorter one.
        for (const AccountMapping &m : c.service().map(march31))
            rows << QStringLiteral("%1 %2 → %3 %4: %5").arg(m.oldCode, m.oldName, m.newCode, m.newName).arg(m.balance.cents);
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("302 Материали → 3021 Сметка 3021: 0"),
                           QStringLiteral("401 Доставчици → 4011 Сметка 4011: -12000"),
                           QStringLiteral("411 Клиенти → 4111 Сметка 4111: 66000"),
                           QStringLiteral("503 Разплащателна сметка в евро → 504 Сметка 504: 100000"),
                           QStringLiteral("5031 Сметка 5031 → 5041 Сметка 5041: 40000"),
                       }));
        for (const AccountMapping &m : c.service().map(QDate()))
            QCOMPARE(m.balance.cents, 0);
        // The loop above would also pass on an empty list, so the size confirms that a null date
        // still returns all five rows, with zero balances.
        QCOMPARE(c.service().map(QDate()).size(), 5);
    }

    // The accountant's story: map the old chart, transfer at the end of
    // March and post; the books still balance and the old accounts retire.
    void transferPosted()
    {
        Company c;
        c.loadJournal();
        c.mapAll();
        const QHash<QString, qint64> before = c.balances(march31);
        // Totals of the positive and the negative balances, kept apart. From the fixture the debit
        // side is 66000 + 100000 + 40000 + 12000 = 218000, and the credit side is the same amount
        // with a minus.
        qint64 debitTotal = 0, creditTotal = 0;
        for (qint64 b : before)
            (b > 0 ? debitTotal : creditTotal) += b;

        const IdResult r = c.service().transferBalances(march31, true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(c.lines(r.id), expectedLines);
        const std::optional<Document> doc = DocumentRepository(*c.db).load(r.id);
        QVERIFY(doc);
        QVERIFY(doc->posted);
        QCOMPARE(doc->typeCode, QStringLiteral("МО"));
        QCOMPARE(doc->date, march31);
        QCOMPARE(doc->partnerId, qint64(0));
        QCOMPARE(doc->basis, QStringLiteral("Прехвърляне на салда по таблицата за съответствие на сметките"));
        QCOMPARE(c.db->scalar(QStringLiteral("SELECT partner_label FROM documents WHERE id = ?"), {r.id}).toString(),
                 QStringLiteral("Вътрешен документ"));
        QCOMPARE(c.lastAudit(), QStringLiteral("Салдата са прехвърлени по таблицата за съответствие; старите сметки "
                                               "са неактивни|document|%1")
                                    .arg(r.id));
        // every old account retires, also 302 that had nothing to move
        QCOMPARE(c.inactive(), (QStringList{"302", "401", "411", "4119", "503", "5031"}));

        QCOMPARE(trialBalanceProblem(*c.db), QString());
        const QHash<QString, qint64> after = c.balances(march31);
        qint64 debitAfter = 0, creditAfter = 0;
        for (qint64 b : after)
            (b > 0 ? debitAfter : creditAfter) += b;
        // The transfer only changes the code a balance stands under, so both totals must stay as
        // they were; a balance moved twice or left out would change them.
        QCOMPARE(debitAfter, debitTotal);
        QCOMPARE(creditAfter, creditTotal);
        // 302 is not listed because it has no balance to follow; its retirement is checked above.
        const QHash<QString, QString> moved = {{"411", "4111"}, {"503", "504"}, {"5031", "5041"}, {"401", "4011"}};
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (moved.contains(it.key())) {
                QCOMPARE(after.value(it.key()), 0);
                // The new accounts had no entries before the transfer, so each must end with
                // exactly the old balance, sign included.
                QCOMPARE(after.value(moved.value(it.key())), it.value());
            } else {
                QCOMPARE(after.value(it.key()), it.value());
            }
        }
        // per partner: Алфа's receivable with its opening balance now on 4111
        const QHash<QString, Amounts> partners =
            Reports(*c.db, false).partnerAmounts(ReportRange{QDate(2026, 1, 1), march31});
        // Keys join the account code and the partner id with "|", so this picks Алфа's share of
        // 4111 alone.
        const Amounts alpha = partners.value(QStringLiteral("4111|%1").arg(c.alpha));
        QCOMPARE((alpha.opening + alpha.debit - alpha.credit).cents, 11000);
        // the sale after the date stays on 411
        QCOMPARE(Ledger(*c.db).balance(QStringLiteral("411"), QDate(2026, 4, 30)).cents, 99900);
        // nothing is left to move
        QCOMPARE(c.service().transferBalances(march31, true).error,
                 QStringLiteral("Старите сметки нямат салда към 31.03.2026."));
    }

    void transferAsDraft()
    {
        Company c;
        c.loadJournal();
        c.mapAll();
        const QHash<QString, qint64> before = c.balances(march31);
        const IdResult first = c.service().transferBalances(march31, false);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QVERIFY(!DocumentRepository(*c.db).load(first.id)->posted);
        QCOMPARE(c.lines(first.id), expectedLines);
        // Only 4119, retired by the fixture, is inactive: the old accounts retire on posting, not
        // when a draft is made.
        QCOMPARE(c.inactive(), QStringList{"4119"});
        // Only the transfer's own message is counted, so other audit entries made while saving the
        // draft do not matter.
        QCOMPARE(c.count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Салдата са прехвърлени%'")),
                 0);
        QCOMPARE(c.balances(march31), before);
        // a draft moves nothing, so the next transfer builds the same lines
        const IdResult second = c.service().transferBalances(march31, false);
        QVERIFY(second.ok());
        QVERIFY(second.id != first.id);
        QCOMPARE(c.lines(second.id), expectedLines);
    }

    void transferRefusals()
    {
        Company c;
        // The map is empty here as well, so this message shows that the date is checked before the
        // map.
        QCOMPARE(c.service().transferBalances(QDate(), true).error, QStringLiteral("Въведете дата."));
        QCOMPARE(c.service().transferBalances(march31, true).error,
                 QStringLiteral("Таблицата за съответствие е празна."));
        c.loadJournal();
        // A single mapping without a balance separates "nothing to move" from "empty map",
        // although the journal has entries on other accounts.
        QVERIFY(c.service().saveMap(0, QStringLiteral("302"), QStringLiteral("3021"), {}).ok());
        const qint64 documents = c.documents();
        QCOMPARE(c.service().transferBalances(march31, true).error,
                 QStringLiteral("Старите сметки нямат салда към 31.03.2026."));
        QCOMPARE(c.documents(), documents);
    }

    // A new account that requires a value the transfer lines cannot carry
    // stops the posting, and nothing is stored.
    void requiredFeatureStopsThePosting()
    {
        Company c;
        c.loadJournal();
        c.mapAll();
        // Set after mapAll(), so the mapping to 504 is already accepted and the requirement first
        // takes effect during the transfer.
        c.db->exec(QStringLiteral("INSERT INTO account_features (account_code, feature, required) "
                                  "VALUES ('504', 'quantity', 1)"));
        const qint64 documents = c.documents();
        const IdResult r = c.service().transferBalances(march31, true);
        QVERIFY(!r.ok());
        QCOMPARE(r.id, 0);
        // The lines for 401 and 411 have no such requirement, yet they are not kept either: the
        // order is stored whole or not at all, and the old accounts stay active.
        QCOMPARE(c.documents(), documents);
        QCOMPARE(c.inactive(), QStringList{"4119"});
    }
};

} // namespace

// The test class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below it,
// under a name that follows this file's name.
BRINMARK_TEST(TestAccountMap)
#include "tst_account_map.moc"
