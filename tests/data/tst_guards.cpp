// The guards of a company file hold against whoever opens it with plain
// sqlite3: no REPLACE takes a guarded row's key, and a posted document, a
// closed month and a filed VAT month keep what they are.
#include "BrinmarkTest.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// The raw value of a Decimal counts fractions of one, so Decimal::scale itself is a quantity of 1
// and serviceLine(100) is one unit at 100.
DocLine serviceLine(qint64 euros)
{
    DocLine line;
    line.description = QStringLiteral("Услуга");
    line.quantity = Decimal{Decimal::scale};
    line.price = Decimal{euros * Decimal::scale};
    return line;
}

} // namespace

// All rows run against one file built once in initTestCase. A refused row has to leave that file
// as it was, so those rows do not depend on each other; the rows of allowed() do change it, and
// they come after because Qt Test runs slots in the order of declaration. Moving allowed() ahead
// of refused() would hand the refusals a reopened January and an unfiled February.
class TestGuards : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;
    QString sqlite3;
    // P posted invoice, D draft invoice, J posted order in the closed January,
    // S posted storno of the order O, Y payment with its settlement
    QHash<QString, qint64> ids;

    // Starts a separate sqlite3 process with a connection of its own, so nothing the program sets
    // on its own connection is in force here: what refuses a statement has to be stored in the
    // company file.
    ToolRun sql(const QString &statement) const { return runTool(sqlite3, {path, statement}); }

    // Writes the schema and the rows of the tables out as SQL text, so that two equal dumps around
    // a statement show that it changed nothing, not merely in the table it names.
    QString dump() const
    {
        const ToolRun run = runTool(sqlite3, {path, QStringLiteral(".dump")});
        return run.ok() ? QString::fromUtf8(run.out) : QStringLiteral("dump failed: ") + run.report();
    }

    // Opens its own connection for a single query. MIN or MAX over no rows gives NULL, which
    // toLongLong turns into 0; initTestCase relies on that to notice a missing row.
    qint64 number(const QString &query) const
    {
        auto db = Database::open(path);
        return db->scalar(query).toLongLong();
    }

    // The company as the program leaves it: invoices with item lines, VAT
    // entries and audit rows, a paid invoice, a storno, a closed January and a
    // filed February.
    void buildCompany()
    {
        path = dir.filePath(QStringLiteral("guards.bmk"));
        auto db = Database::open(path);
        seedChart(*db);
        const qint64 client = partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"),
                                        QStringLiteral("BG123456789"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant')"));
        DocumentService svc(*db, QStringLiteral("Главна"), PostingAccounts::standard());

        // Saves one invoice for the client and returns its id; post is what separates P from D,
        // which are otherwise alike apart from the day. A failed save ends the run through qFatal,
        // since the statements would otherwise be aimed at ids that do not exist.
        const auto invoice = [&](const QDate &date, bool post) {
            DocumentInput in;
            in.typeCode = QStringLiteral("ФА");
            in.date = date;
            in.dueDate = date.addDays(14);
            in.partnerId = client;
            in.basis = QStringLiteral("Продажба");
            in.docLines = {serviceLine(100)};
            const IdResult r = svc.save(in, post);
            if (!r.ok())
                qFatal("invoice: %s", qPrintable(r.error));
            return r.id;
        };
        const auto order = [&](const QDate &date) {
            DocumentInput in;
            in.typeCode = QStringLiteral("МО");
            in.date = date;
            in.basis = QStringLiteral("Прехвърляне");
            const IdResult r = svc.saveLines(
                in, {EntryLine{QStringLiteral("501"), QStringLiteral("503"), Money{5000}, QStringLiteral("Каса")}},
                true);
            if (!r.ok())
                qFatal("order: %s", qPrintable(r.error));
            return r.id;
        };

        // J has to be posted before January is closed further down. The other documents are dated
        // in March, which stays open and unfiled, so a refusal aimed at them comes from their
        // being posted and not from their month.
        ids[QStringLiteral("J")] = order(QDate(2026, 1, 20));
        ids[QStringLiteral("P")] = invoice(QDate(2026, 3, 5), true);
        ids[QStringLiteral("D")] = invoice(QDate(2026, 3, 6), false);
        ids[QStringLiteral("O")] = order(QDate(2026, 3, 7));
        // The reversal needs the id of O, so O is saved first. S then holds O in storno_of, the
        // value that a later row tries to claim for a second reversal.
        const IdResult storno = svc.storno(ids[QStringLiteral("O")], QDate(2026, 3, 8));
        if (!storno.ok())
            qFatal("storno: %s", qPrintable(storno.error));
        ids[QStringLiteral("S")] = storno.id;

        DocumentInput pay;
        pay.typeCode = QStringLiteral("БИ");
        pay.date = QDate(2026, 3, 10);
        pay.basis = QStringLiteral("Плащане");
        // The settlement names the invoice by a key built from its id, such as doc:2 when P has id
        // 2. Its 6000 cents equal the amount of the payment's one entry line and cover part of the
        // invoice, whose item line alone is 100.00.
        pay.settlements = {SettlementInput{1, QStringLiteral("doc:%1").arg(ids[QStringLiteral("P")]), Money{6000}, {}}};
        const IdResult paid = svc.saveLines(
            pay, {EntryLine{QStringLiteral("503"), QStringLiteral("411"), Money{6000}, QStringLiteral("Плащане")}},
            true);
        if (!paid.ok())
            qFatal("payment: %s", qPrintable(paid.error));
        ids[QStringLiteral("Y")] = paid.id;

        const IdResult closed = PeriodService(*db, QStringLiteral("Главна")).close(2026, 1);
        if (!closed.ok())
            qFatal("close: %s", qPrintable(closed.error));
        db->exec(QStringLiteral("INSERT INTO vat_periods (year, month, filed_at, filed_by) VALUES "
                                "(2026, 2, '2026-03-14T10:00:00', 'Главна')"));
        db->exec(QStringLiteral("INSERT INTO signin_log (login, ok) VALUES ('chief', 1)"));
        db->exec(QStringLiteral("INSERT INTO book_adjustments (doc_date, debit_code, credit_code, amount_cents) "
                                "VALUES ('2026-03-31', '602', '501', 100)"));
        db->exec(QStringLiteral("INSERT INTO attachments (sha256, file_name, size) VALUES ('00', 'a.pdf', 1)"));
    }

    // Fills in the placeholders of a statement: with P at id 2, "WHERE id = {P}" becomes "WHERE id
    // = 2". The braces belong to the searched text, so {P} does not match inside {PE} or {PN}, and
    // the unordered walk through the hash cannot affect the result.
    QString withIds(QString statement) const
    {
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            statement.replace(QStringLiteral("{%1}").arg(it.key()), QString::number(it.value()));
        return statement;
    }

private Q_SLOTS:
    void initTestCase()
    {
        sqlite3 = tool(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("sqlite3 is not installed");
        QVERIFY(dir.isValid());
        buildCompany();
        const QList<QPair<QString, QString>> keys = {
            {QStringLiteral("A"), QStringLiteral("SELECT MAX(id) FROM audit_log")},
            {QStringLiteral("PE"), QStringLiteral("SELECT MIN(id) FROM entries WHERE document_id = %1")},
            {QStringLiteral("DE"), QStringLiteral("SELECT MIN(id) FROM entries WHERE document_id = %2")},
            {QStringLiteral("PL"), QStringLiteral("SELECT MIN(id) FROM document_lines WHERE document_id = %1")},
            {QStringLiteral("DL"), QStringLiteral("SELECT MIN(id) FROM document_lines WHERE document_id = %2")},
            {QStringLiteral("PV"), QStringLiteral("SELECT MIN(id) FROM vat_entries WHERE document_id = %1")},
            {QStringLiteral("DV"), QStringLiteral("SELECT MIN(id) FROM vat_entries WHERE document_id = %2")},
            {QStringLiteral("PN"), QStringLiteral("SELECT number_seq FROM documents WHERE id = %1")},
            {QStringLiteral("YS"), QStringLiteral("SELECT MIN(id) FROM settlements")},
            {QStringLiteral("L"), QStringLiteral("SELECT MAX(id) FROM signin_log")},
            {QStringLiteral("B"), QStringLiteral("SELECT MAX(id) FROM book_adjustments")},
            {QStringLiteral("F"), QStringLiteral("SELECT MAX(id) FROM attachments")},
        };
        for (const auto &[name, query] : keys) {
            // In the queries %1 stands for the id of P and %2 for that of D. Plain replace is
            // needed because arg() fills the lowest marker present: a query that has just %2 would
            // get the id of P from it.
            ids[name] = number(QString(query)
                                   .replace(QStringLiteral("%1"), QString::number(ids[QStringLiteral("P")]))
                                   .replace(QStringLiteral("%2"), QString::number(ids[QStringLiteral("D")])));
            // An absent row came back as 0, so this stops before a statement is aimed at nothing.
            // It also requires that the draft D has entries, item lines and VAT entries stored,
            // not just the posted invoice.
            QVERIFY2(ids[name] >= 1, qPrintable(name));
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("message");

        const QString audit = QStringLiteral("Одитната следа не може да бъде променяна.");
        const QString replaced = QStringLiteral("Осчетоводен документ не може да бъде изтрит или заменен.");
        const QString changed = QStringLiteral("Осчетоводен документ не може да бъде променян.");
        const QString entries = QStringLiteral("Статиите на осчетоводен документ не могат да се променят.");
        const QString lines = QStringLiteral("Редовете на осчетоводен документ не могат да се променят.");
        const QString vatRows = QStringLiteral("Записите по ДДС на осчетоводен документ не могат да бъдат изтривани.");
        const QString vatAmounts = QStringLiteral("Сумите по ДДС на осчетоводен документ не могат да бъдат променяни.");
        const QString closed = QStringLiteral("Периодът е приключен.");
        const QString closedRow = QStringLiteral("Приключен период не може да бъде изтрит; отключете го.");
        const QString filed = QStringLiteral("Данъчният период е подаден в НАП.");

        // REPLACE removes the row that is in the way before it writes the new one, and SQLite
        // fires delete triggers for that removal only when recursive_triggers is on, which it is
        // not by default. A guard against DELETE alone would therefore not stop these statements;
        // the key of the new row has to be checked as well.
        QTest::newRow("audit: insert or replace") << "INSERT OR REPLACE INTO audit_log (id, user_name, action) "
                                                     "VALUES ({A}, 'x', 'x')"
                                                  << audit;
        QTest::newRow("audit: replace") << "REPLACE INTO audit_log (id, user_name, action) VALUES ({A}, 'x', 'x')"
                                        << audit;
        QTest::newRow("sign-ins: replace") << "REPLACE INTO signin_log (id, login, ok) VALUES ({L}, 'x', 1)"
                                           << "Журналът на входовете не може да бъде изтриван.";
        QTest::newRow("second book: replace")
            << "REPLACE INTO book_adjustments (id, doc_date, debit_code, credit_code, amount_cents) "
               "VALUES ({B}, '2026-03-31', '602', '501', 1)"
            << "Корекция във втората книга не се изтрива; сторнирайте я.";
        QTest::newRow("attachment: replace") << "REPLACE INTO attachments (id, sha256, file_name, size) "
                                                "VALUES ({F}, '11', 'b.pdf', 1)"
                                             << "Записът за прикачен файл не се изтрива. Съдържанието се "
                                                "унищожава след срока за съхранение.";

        QTest::newRow("document: replace by id") << "INSERT OR REPLACE INTO documents (id, type_code, kind, doc_date) "
                                                    "VALUES ({P}, 'МО', 'order', '2026-03-20')"
                                                 << replaced;
        // No id is given here, so the collision comes from the number: the new ФА carries the
        // sequence number P already has.
        QTest::newRow("document: replace by number")
            << "INSERT OR REPLACE INTO documents (type_code, kind, doc_date, number_seq) "
               "VALUES ('ФА', 'sell', '2026-03-20', {PN})"
            << replaced;
        // S already reverses O, so a second document with the same storno_of would push S out. The
        // row at risk is S, although the statement names O.
        QTest::newRow("document: replace by what it reverses")
            << "INSERT OR REPLACE INTO documents (type_code, kind, doc_date, storno_of) "
               "VALUES ('СТ', 'order', '2026-03-20', {O})"
            << replaced;
        // The updated row is the draft D, but the loss would fall on P, whose id it takes. A guard
        // that looks just at the state of the row being updated would let this through.
        QTest::newRow("document: a draft takes the id") << "UPDATE OR REPLACE documents SET id = {P} WHERE id = {D}"
                                                        << replaced;
        QTest::newRow("document: a draft takes the number")
            << "UPDATE OR REPLACE documents SET number_seq = {PN} WHERE id = {D}" << replaced;
        // J is posted as well, yet the closed month is the reason reported. The new row is dated
        // in March, so the refusal has to come from the date of the existing row and not from the
        // incoming one.
        QTest::newRow("document: replace in a closed month")
            << "INSERT OR REPLACE INTO documents (id, type_code, kind, doc_date) "
               "VALUES ({J}, 'МО', 'order', '2026-03-20')"
            << closed;

        QTest::newRow("posted: due date") << "UPDATE documents SET due_date = '2026-12-31' WHERE id = {P}" << changed;
        QTest::newRow("posted: currency") << "UPDATE documents SET currency = 'USD', fx_rate_micros = 1100000 "
                                             "WHERE id = {P}"
                                          << changed;
        QTest::newRow("posted: currency amounts") << "UPDATE documents SET fx_base_cents = 1 WHERE id = {P}"
                                                  << changed;
        QTest::newRow("posted: cash accounting") << "UPDATE documents SET cash_vat = 1 WHERE id = {P}" << changed;
        QTest::newRow("posted: OSS") << "UPDATE documents SET oss_country = 'AT', oss_kind = 'goods' WHERE id = {P}"
                                     << changed;
        QTest::newRow("posted: creator") << "UPDATE documents SET created_by = 'x' WHERE id = {P}" << changed;
        QTest::newRow("posted: poster") << "UPDATE documents SET posted_by = 'x', posted_at = '2026-01-01T00:00:00' "
                                           "WHERE id = {P}"
                                        << changed;
        QTest::newRow("posted: range") << "UPDATE documents SET range_id = 1 WHERE id = {P}" << changed;

        // The incoming entry claims to belong to the draft D, so a check of its document_id finds
        // nothing posted; the guard must look up the owner of the entry that already has the id.
        // Line number 99 keeps clear of the draft's own lines, which leaves the id as the point of
        // collision.
        QTest::newRow("entries: replace by id")
            << "INSERT OR REPLACE INTO entries (id, document_id, line_no, debit_code, credit_code, amount_cents) "
               "VALUES ({PE}, {D}, 99, '411', '702', 1)"
            << entries;
        QTest::newRow("entries: a draft's line takes the id") << "UPDATE OR REPLACE entries SET id = {PE} "
                                                                 "WHERE id = {DE}"
                                                              << entries;
        QTest::newRow("item lines: replace by id")
            << "INSERT OR REPLACE INTO document_lines (id, document_id, line_no, description, quantity_micros, "
               "price_micros, base_cents, vat_rate_micros, vat_cents, deal_code, account_code) "
               "VALUES ({PL}, {D}, 99, 'x', 1, 1, 1, 0, 0, '20', '702')"
            << lines;
        QTest::newRow("item lines: a draft's line takes the id") << "UPDATE OR REPLACE document_lines SET id = {PL} "
                                                                    "WHERE id = {DL}"
                                                                 << lines;
        QTest::newRow("settlements: replace by id")
            << "INSERT OR REPLACE INTO settlements (id, payment_doc_id, line_no, invoice_doc_id, amount_cents) "
               "VALUES ({YS}, {D}, 1, {P}, 1)"
            << "Разплащанията на осчетоводен документ не могат да се променят.";

        QTest::newRow("VAT: replace by id")
            << "INSERT OR REPLACE INTO vat_entries (id, document_id, deal_code, base_cents, period) "
               "VALUES ({PV}, {D}, '20', 1, '2026-03')"
            << vatRows;
        QTest::newRow("VAT: a draft's entry takes the id") << "UPDATE OR REPLACE vat_entries SET id = {PV} "
                                                              "WHERE id = {DV}"
                                                           << vatRows;
        // Changes an amount of the posted entry PV. The same entry may still get another deal_code
        // and source, so the guard has to tell the columns apart.
        QTest::newRow("VAT: the deductible part") << "UPDATE vat_entries SET deductible_cents = 1 WHERE id = {PV}"
                                                  << vatAmounts;

        QTest::newRow("closed month: delete") << "DELETE FROM periods WHERE year = 2026 AND month = 1" << closedRow;
        QTest::newRow("closed month: replace") << "INSERT OR REPLACE INTO periods (year, month) VALUES (2026, 1)"
                                               << closedRow;
        QTest::newRow("closed month: moved") << "UPDATE periods SET month = 2 WHERE year = 2026 AND month = 1"
                                             << "Периодът е месец от годината и не се премества.";
        QTest::newRow("closed month: who closed it") << "UPDATE periods SET closed_by = 'x' "
                                                        "WHERE year = 2026 AND month = 1"
                                                     << "Приключен период не може да бъде променян.";
        QTest::newRow("filed VAT month: delete") << "DELETE FROM vat_periods WHERE year = 2026 AND month = 2"
                                                 << filed;
        QTest::newRow("filed VAT month: replace") << "INSERT OR REPLACE INTO vat_periods (year, month) "
                                                     "VALUES (2026, 2)"
                                                  << filed;
        QTest::newRow("filed VAT month: moved") << "UPDATE vat_periods SET month = 3 WHERE year = 2026 AND month = 2"
                                                << filed;
    }

    void refused()
    {
        QFETCH(QString, statement);
        QFETCH(QString, message);
        const QString before = dump();
        const ToolRun run = sql(withIds(statement));
        // The finished flag tells a refusal apart from a tool that did not run to its end. The
        // text is checked next because a failed constraint also gives a non-zero exit code,
        // without the guard having spoken.
        QVERIFY2(run.finished && run.exitCode != 0, qPrintable(withIds(statement)));
        QVERIFY2(QString::fromUtf8(run.err).contains(message), qPrintable(QString::fromUtf8(run.err)));
        QCOMPARE(dump(), before);
    }

    // What the program itself still does through the same guards.
    void allowed_data()
    {
        // These statements have near relatives in refused_data(): reopening January is allowed
        // while changing closed_by alone is not, and February may be unfiled but not deleted.
        QTest::addColumn<QString>("statement");
        // 1 - paid flips the mark between 0 and 1 whichever it holds, so the dump is sure to
        // differ afterwards.
        QTest::newRow("paid mark of a posted invoice") << "UPDATE documents SET paid = 1 - paid WHERE id = {P}";
        QTest::newRow("a draft replaced") << "INSERT OR REPLACE INTO documents (id, type_code, kind, doc_date) "
                                             "VALUES ({D}, 'ФА', 'sell', '2026-03-06')";
        QTest::newRow("the deal of a posted entry") << "UPDATE vat_entries SET deal_code = '09', source = 'user' "
                                                       "WHERE id = {PV}";
        QTest::newRow("a filed VAT month unfiled") << "UPDATE vat_periods SET filed_at = NULL, filed_by = NULL "
                                                      "WHERE year = 2026 AND month = 2";
        QTest::newRow("a closed month reopened") << "UPDATE periods SET status = 'open', closed_by = NULL, "
                                                    "closed_at = NULL WHERE year = 2026 AND month = 1";
    }

    void allowed()
    {
        QFETCH(QString, statement);
        const QString before = dump();
        const ToolRun run = sql(withIds(statement));
        QVERIFY2(run.ok(), qPrintable(run.report()));
        // An UPDATE that matches no row also succeeds, so the exit code alone proves nothing; the
        // dump has to show a change. The change stays in the file for the rows that follow.
        QVERIFY(dump() != before);
    }
};

} // namespace

BRINMARK_TEST(TestGuards)
#include "tst_guards.moc"
