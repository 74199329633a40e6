/*
 * Spoils SQLite company files in known ways and compares what IntegrityService says of them, and
 * what its repairs do, with the expected Bulgarian texts and figures. A test gets a new file from
 * init, brings in a fault, reads the list that run() returns and, where a check carries a repair
 * key, may pass that key to repair() and run the checks again. Faults come by three routes: SQL on
 * the program's own connection, SQL on a second plain QSQLITE connection, and bytes written into
 * the closed file. Checks are found by their place in the list, so its order matters throughout.
 * Tests that write bytes or reopen a file must first let go of db.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/AuditCapture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "services/admin/IntegrityService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

using namespace tolmo;

// A company file on disk with its chief accountant and two document types of
// its own, "ZA" and "ZB", that share the series of "ZA".
std::unique_ptr<Database> integrityCompany(const QString &path)
{
    // init passes a path that no file has yet, so open has to make the file and its tables; the
    // inserts below rely on users, doc_types and doc_series being there.
    auto db = Database::open(path);
    // The tests hand repair() the full name 'Главна' as the acting user, not the login 'chief', so
    // a change of this name must be made in those calls too. doc_series gets one row, for 'ZA',
    // and the numbers of 'ZB' are counted against that same row.
    db->execScript(QStringLiteral(
        "INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant');\n"
        "INSERT INTO doc_types (code, name, kind, journal, numbering) VALUES ('ZA', 'Проба А', 'memo', 'general', 'auto');\n"
        "INSERT INTO doc_types (code, name, kind, journal, numbering, series) VALUES ('ZB', 'Проба Б', 'memo', "
        "'general', 'auto', 'ZA');\n"
        "INSERT INTO doc_series (type_code, next_no) VALUES ('ZA', 1);\n"));
    // Takes what the audit capture noted of the inserts above. Rows left in audit_pending would
    // fail check 7, and the tests count on starting from a company that passes.
    audit::takePending(*db, 20);
    return db;
}

// The number goes in twice, as text and as the integer number_seq. The function does not move
// doc_series.next_no, so a test that needs a sound series sets the counter itself after its
// inserts.
void addNumber(const Database &db, const QString &type, qint64 number, const QString &date = QStringLiteral("2026-02-10"))
{
    db.exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, number_seq, doc_date) VALUES (?, 'memo', ?, ?, ?)"),
            {type, QString::number(number), number, date});
}

// n counts from 1 while the list counts from 0, so checkNo(db, 5) reads at(4). Each call runs the
// whole list of checks afresh and so sees the file as it is now; n must not exceed the size of the
// list.
IntegrityCheck checkNo(const Database &db, int n)
{
    return IntegrityService(db).run().at(n - 1);
}

// The opening words of the first check on a damaged file. SQLite's own message may follow them, so
// the tests compare with startsWith rather than for equality.
const QString damagedDetail = QStringLiteral("Файлът е повреден: възстановете фирмата от архив.");

// Gives the root page of an index far more cells than it holds.
bool spoilCellCount(QFile &file, qint64 root, qint64 pageSize)
{
    // SQLite numbers pages from 1 and keeps a b-tree page's cell count in the two bytes at offset
    // 3 of the page. With root 5 and pages of 4096 bytes the write lands at 4 * 4096 + 3 = 16387.
    // The two bytes read as 0x7f7f = 32639 cells, more than even a page of 65536 bytes can hold.
    // Page 1 would not do, since the file header comes before its b-tree header, but the root of
    // an index is not page 1.
    const char spoilt[2] = {char(0x7f), char(0x7f)};
    return file.seek((root - 1) * pageSize + 3) && file.write(spoilt, 2) == 2;
}

// Asks SQLite directly, without IntegrityService, so a test can tell the state of the file from
// what the service says about it. Just the first value is read: a whole file gives the single row
// 'ok', a damaged one gives its first complaint.
QString integrityText(const Database &db)
{
    return db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

// Qt Test finds the private slots by name: init and cleanup run around each test and around each
// row of a table, and a slot ending in _data fills the table for the test it is named after. No
// test therefore sees the changes of another.
class TestIntegrity : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before it and the file is closed by the time the
    // directory is removed. It may be null in the middle of a test, while the file is copied,
    // altered or reopened.
    std::unique_ptr<Database> db;
    // Counts up over the whole run and is not set back by init, so a test may ask for a second
    // file of its own without meeting a used name.
    int fileNo = 0;

    // The counter rises before it is used: the first file is c1.bmk, the next c2.bmk. A name not
    // used before matters to QFile::copy, which refuses to write over an existing file.
    QString nextPath() { return dir.filePath(QStringLiteral("c%1.bmk").arg(++fileNo)); }

private Q_SLOTS:
    void init() { db = integrityCompany(nextPath()); }
    // Runs after a failed test too, so the file is closed even when a QVERIFY left the test early.
    // Resetting a pointer that is already empty does nothing.
    void cleanup() { db.reset(); }

    void freshCompanyPassesEveryCheck()
    {
        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        // The count and the titles below hold the order that other tests lean on. Some places are
        // counted from the front (5 numbering, 6 periods, 7 pending changes, 13 balances) and some
        // from the end: with 17 checks, size() - 3 is the fifteenth, triggers and views, then come
        // tables and indexes. A check added in the middle shifts both kinds, so the numbers given
        // to checkNo must be gone through with it.
        QCOMPARE(checks.size(), 17);
        QCOMPARE(checks.first().title, QStringLiteral("Файлът на базата е цял (SQLite integrity_check)"));
        QCOMPARE(checks.at(10).title, QStringLiteral("Съдържанието на прикачените файлове е в хранилището до фирмения файл"));
        QCOMPARE(checks.at(11).title, QStringLiteral("Хранилището не пази съдържанието на унищожени и заличени файлове"));
        QCOMPARE(checks.at(checks.size() - 2).title, QStringLiteral("Таблиците на програмата са на място"));
        QCOMPARE(checks.last().title, QStringLiteral("Индексите на програмата са на място"));
        // A check that passes must carry no repair key, otherwise a repair would be on offer with
        // nothing to mend. The title and detail go into the message because the loop alone would
        // not say which check failed.
        for (const IntegrityCheck &c : checks) {
            QVERIFY2(c.ok, qPrintable(c.title + QStringLiteral(": ") + c.detail));
            QVERIFY(c.repair.isEmpty());
        }
        // The tenth check words its success with a count of records instead of the usual
        // 'Изпълнено ✓', so the test compares just the ending and does not depend on how many
        // records the set-up left.
        QVERIFY(checks.at(9).detail.endsWith(QStringLiteral(" записа")));
        QVERIFY(IntegrityService(*db).allOk());
    }

    // The rows show which numbering faults can be repaired: a counter that lags behind has the key
    // 'series', while a gap and a repeated number have none.
    void numbering_data()
    {
        QTest::addColumn<QList<qint64>>("numbersA");
        QTest::addColumn<QList<qint64>>("numbersB");
        QTest::addColumn<qint64>("nextNo");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("repair");
        // Numbers 1, 2 and 4 with the counter at 5 leave out 3, hence one skipped number.
        QTest::newRow("a skipped number") << QList<qint64>{1, 2, 4} << QList<qint64>{} << qint64(5)
                                          << QStringLiteral("ZA: 1 пропуснати") << QString();
        // Nothing is missing or repeated among 1 to 5; the fault is that the counter would hand
        // out 5 a second time.
        QTest::newRow("next number used") << QList<qint64>{1, 2, 3, 4, 5} << QList<qint64>{} << qint64(5)
                                          << QStringLiteral("ZA: следващият номер 5 вече е използван")
                                          << QStringLiteral("series");
        // Number 7 is used once by 'ZA' and once by 'ZB'. Within either type it is unique, so the
        // fault shows only when the types are taken together as one series. The row also starts at
        // 6 without 1 to 5 being reported as skipped.
        QTest::newRow("one number twice in the series")
            << QList<qint64>{6, 7} << QList<qint64>{7} << qint64(8)
            << QStringLiteral("ZA: 1 номера повторени в серията") << QString();
        // 3 belongs to 'ZB'. Looked at by itself, 'ZA' would have 1 and 2 with the counter at 4
        // and seem to lack 3; over the series 1, 2, 3 nothing is missing.
        QTest::newRow("sound") << QList<qint64>{1, 2} << QList<qint64>{3} << qint64(4) << QStringLiteral("Изпълнено ✓")
                               << QString();
    }
    void numbering()
    {
        QFETCH(QList<qint64>, numbersA);
        QFETCH(QList<qint64>, numbersB);
        QFETCH(qint64, nextNo);
        QFETCH(QString, detail);
        QFETCH(QString, repair);
        for (qint64 n : numbersA)
            addNumber(*db, QStringLiteral("ZA"), n);
        for (qint64 n : numbersB)
            addNumber(*db, QStringLiteral("ZB"), n);
        // Both types are counted by the 'ZA' row, so this one update sets the state of the series
        // for either list of numbers.
        db->exec(QStringLiteral("UPDATE doc_series SET next_no = ? WHERE type_code = 'ZA'"), {nextNo});
        const IntegrityCheck check = checkNo(*db, 5);
        QCOMPARE(check.detail, detail);
        // The expected result follows from the expected text: 'Изпълнено ✓' goes with a pass and
        // other words with a failure, so the table needs no column for it.
        QCOMPARE(check.ok, detail == QStringLiteral("Изпълнено ✓"));
        QCOMPARE(check.repair, repair);
    }

    // The counter is left at 5 although 5 is taken, the same state as the row 'next number used'.
    // The repair has to set it to the highest used number plus one, 5 + 1 = 6.
    void seriesRepairMovesTheNextNumber()
    {
        for (qint64 n = 1; n <= 5; ++n)
            addNumber(*db, QStringLiteral("ZA"), n);
        db->exec(QStringLiteral("UPDATE doc_series SET next_no = 5 WHERE type_code = 'ZA'"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("series"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(db->scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = 'ZA'")).toInt(), 6);
        // The newest audit row has the highest id. A repair must leave its own entry there, and
        // the text gives the number of series moved, here 1.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Поправка на целостта: следващият номер на 1 серии е преместен след използваните"));
        QVERIFY(checkNo(*db, 5).ok);
        // Shows that the repair's writes left the file itself whole, apart from what the service
        // reports.
        QCOMPARE(integrityText(*db), QStringLiteral("ok"));
    }

    void periodsRepairAddsTheMissingMonths()
    {
        addNumber(*db, QStringLiteral("ZA"), 1, QStringLiteral("2031-05-03"));
        // Number 1 is used, so the counter goes to 2. That keeps the numbering sound and leaves
        // the month without a period as the fault under test.
        db->exec(QStringLiteral("UPDATE doc_series SET next_no = 2 WHERE type_code = 'ZA'"));
        // One document in May 2031 makes one month, and the text has to use the singular form for
        // it.
        QCOMPARE(checkNo(*db, 6).detail, QStringLiteral("1 месец без период"));
        QCOMPARE(checkNo(*db, 6).repair, QStringLiteral("periods"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("periods"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(checkNo(*db, 6).ok);
        QCOMPARE(integrityText(*db), QStringLiteral("ok"));
    }

    void pendingRepairTakesTheCapturedChanges()
    {
        // Makes sure the capture is on for this connection before a row is put into its table by
        // hand. init has already emptied audit_pending, so the row below is the one change that
        // check 7 counts.
        QVERIFY(db->captureActive);
        db->exec(QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) VALUES ('partners', '1', "
                                "'update', '{}')"));
        QCOMPARE(checkNo(*db, 7).detail, QStringLiteral("1 промяна без запис"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("pending"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(checkNo(*db, 7).ok);
        // The check passing is not enough by itself; the repair must also have emptied the table.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), 0);
        QCOMPARE(integrityText(*db), QStringLiteral("ok"));
    }

    // An index of the program's own that another tool dropped is named,
    // and the repair makes it again; the file is trusted once more.
    // A table of ours dropped by another program while the company is
    // open: the check names it, each check that reads it says it cannot be
    // checked rather than the whole check failing, and nothing is repaired;
    // a plain column another tool added at the end of a table of ours is
    // no fault.
    void aMissingTableOfOursIsNamed()
    {
        // A dropped index alone earns the repair key 'indexes', as missingIndexIsNamedAndMadeAgain
        // shows. Dropping one here as well lets the loop further down prove that a missing table
        // holds back even that repair.
        db->exec(QStringLiteral("DROP INDEX documents_storno"));
        {
            // A plain Qt connection to the same file stands for the other tool: its statements do
            // not pass through Database. db stays open meanwhile and has to notice the changed
            // schema by itself.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-tool"));
            other.setDatabaseName(db->path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE partners ADD COLUMN fax TEXT")));
            QVERIFY2(q.exec(QStringLiteral("DROP TABLE doc_number_ranges")), qPrintable(q.lastError().text()));
            other.close();
        }
        // Must come after the block: Qt warns that a connection is still in use if a QSqlDatabase
        // or QSqlQuery on it is alive when it is removed. The other tests with a second connection
        // use a block for the same reason.
        QSqlDatabase::removeDatabase(QStringLiteral("other-tool"));
        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        QCOMPARE(checks.size(), 17);
        const IntegrityCheck tables = checks.at(checks.size() - 2);
        QCOMPARE(tables.title, QStringLiteral("Таблиците на програмата са на място"));
        QVERIFY(!tables.ok);
        QCOMPARE(tables.detail, QStringLiteral("липсва таблица doc_number_ranges; върнете фирмата от архив („Файл › "
                                               "Сигурност › Архиви“)"));
        // at(4) is check 5. It reads the dropped table, so it must say which table is missing
        // instead of showing a raw SQL error.
        const IntegrityCheck numbering = checks.at(4);
        QCOMPARE(numbering.title, QStringLiteral("Номерацията на документите е без пропуски и дублиране"));
        QCOMPARE(numbering.detail, QStringLiteral("Не може да бъде проверено: липсва таблица doc_number_ranges."));
        for (const IntegrityCheck &c : checks)
            QVERIFY2(c.repair.isEmpty(), qPrintable(c.title));
        QVERIFY(!IntegrityService(*db).allOk());
        // The file as another tool left it, with the column and without
        // the table, is refused at the next open, the table named.
        const QString path = db->path;
        // The path is copied first because it belongs to the object that reset() destroys. db
        // stays empty when the open throws, which cleanup can take.
        db.reset();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path));
    }

    void missingIndexIsNamedAndMadeAgain()
    {
        db->exec(QStringLiteral("DROP INDEX documents_storno"));
        // The index check is the last in the list, so constLast() finds it whatever the number of
        // checks before it.
        const IntegrityCheck missing = IntegrityService(*db).run().constLast();
        QCOMPARE(missing.title, QStringLiteral("Индексите на програмата са на място"));
        QCOMPARE(missing.ok, false);
        QCOMPARE(missing.detail, QStringLiteral("липсва индекс documents_storno"));
        QCOMPARE(missing.repair, QStringLiteral("indexes"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("indexes"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(IntegrityService(*db).run().constLast().ok);
        // Reads the schema table itself: the index must be back under its own name, once.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = "
                                           "'documents_storno'"))
                     .toInt(),
                 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Поправка на целостта: индексите documents_storno са направени отново"));
        const QString path = db->path;
        db.reset();
        db = Database::open(path);
        // trusted_schema is a setting of the connection, not something stored in the file, so it
        // is read after a new open and not on the connection that did the repair.
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
    }

    // Another tool that wrote past the triggers left an invoice paid and a
    // customer's account empty that the documents leave open: both are
    // named, and the repair works them out again from the documents.
    void keptBalancesThatDifferAreNamedAndWorkedAgain()
    {
        // Order matters: the account groups go in before the accounts that name them as parent,
        // and the entry goes in before the document turns 'posted', so that the posting finds the
        // amount to keep. The entry's 12000 is the base of 10000 plus the VAT of 2000.
        db->execScript(QStringLiteral(
            "INSERT INTO accounts (code, name, kind) VALUES ('4', 'Разчети', 'group'), ('7', 'Приходи', 'group');\n"
            "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('411', '4', 'Клиенти', 'active'), "
            "('702', '7', 'Приходи от продажби', 'income');\n"
            "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');\n"
            "INSERT INTO documents (id, type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents, "
            "due_date) VALUES (1, 'ФА', 'sell', '2026-02-10', 5, 10000, 2000, '2026-02-24');\n"
            "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) VALUES "
            "(1, 1, '411', '702', 12000);\n"
            "UPDATE documents SET status = 'posted', number = '0000000001' WHERE id = 1;\n"));
        audit::takePending(*db, 20);
        // Kept and worked-out figures must agree before they are spoilt; otherwise the differences
        // found later could come from the set-up.
        QVERIFY(checkNo(*db, 13).ok);
        // Setting paid to the full amount makes the open part 12000 - 12000 = 0, while the
        // documents still leave 12000 open. The next line does the same to the customer's balance.
        // One invoice and one balance make the 2 differences expected below.
        db->exec(QStringLiteral("UPDATE item_balances SET paid_cents = amount_cents"));
        db->exec(QStringLiteral("UPDATE partner_balances SET balance_cents = 0"));
        const IntegrityCheck differ = checkNo(*db, 13);
        QCOMPARE(differ.title,
                 QStringLiteral("Остатъците по фактурите и салдата на контрагентите отговарят на документите и плащанията"));
        QCOMPARE(differ.ok, false);
        // The document number stored as '0000000001' is shown without its leading zeros, as 'ФА
        // 1'.
        QCOMPARE(differ.detail, QStringLiteral("2 разлики: ФА 1, салдото на Клиент ООД по 411"));
        QCOMPARE(differ.repair, QStringLiteral("balances"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("balances"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(checkNo(*db, 13).ok);
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Поправка на целостта: остатъците и салдата са изчислени отново от документите и "
                                "плащанията (2 разлики)"));
        // The invoice is open again for its 120,00, and the customer owes them.
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents - paid_cents FROM item_balances")).toLongLong(), 12000);
        QCOMPARE(db->scalar(QStringLiteral("SELECT balance_cents FROM partner_balances")).toLongLong(), 12000);
    }

    // Another tool drops a trigger of ours while the company is open, and an
    // invoice of 600,00 is posted past it: the customer's kept balance stays
    // at the first invoice's 1 200,00 against 1 800,00 in the entries. The
    // check names the trigger, its repair makes it again from the program's
    // SQL and works the balance out afresh, and the company still opens.
    void droppedTriggerIsNamedAndMadeAgain()
    {
        db->execScript(QStringLiteral(
            "INSERT INTO accounts (code, name, kind) VALUES ('4', 'Разчети', 'group'), ('7', 'Приходи', 'group');\n"
            "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('411', '4', 'Клиенти', 'active'), "
            "('702', '7', 'Приходи от продажби', 'income');\n"
            "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');\n"));
        // Enters and posts one sale to the customer. VAT is 0, so the entry equals the base. The
        // status is changed last because the posting trigger works on that update and needs the
        // entry to be there already. The number is the id filled up to ten digits: 2 becomes
        // '0000000002'.
        const auto postInvoice = [this](int id, qint64 cents) {
            db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, partner_id, vat_base_cents, "
                                    "vat_amount_cents, due_date) VALUES (?, 'ФА', 'sell', '2026-02-10', 5, ?, 0, "
                                    "'2026-02-24')"),
                     {id, cents});
            db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                    "VALUES (?, 1, '411', '702', ?)"),
                     {id, cents});
            db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = ? WHERE id = ?"),
                     {QString::number(id).rightJustified(10, u'0'), id});
        };
        postInvoice(1, 120000);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-tool"));
            other.setDatabaseName(db->path);
            QVERIFY(other.open());
            // The query is a temporary that ends with this statement, so nothing is left using the
            // connection when it is closed.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP TRIGGER partner_balances_posting")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-tool"));
        // Posted through the program's own connection, yet the balance does not move: the trigger
        // is part of the file, so its loss affects whoever writes to it.
        postInvoice(2, 60000);
        audit::takePending(*db, 20);
        const QString balance = QStringLiteral("SELECT balance_cents FROM partner_balances WHERE partner_id = 5");
        QCOMPARE(db->scalar(balance).toLongLong(), 120000);

        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        // Third from the end: triggers and views come just before tables and indexes.
        const IntegrityCheck objects = checks.at(checks.size() - 3);
        QCOMPARE(objects.title, QStringLiteral("Тригерите и изгледите на програмата са на място"));
        QCOMPARE(objects.ok, false);
        QCOMPARE(objects.detail, QStringLiteral("липсва тригер partner_balances_posting"));
        QCOMPARE(objects.repair, QStringLiteral("objects"));
        // The balance check fails along with it, since 120000 is kept against 120000 + 60000 =
        // 180000 in the entries. A single repair under the key 'objects' has to clear both checks,
        // because a remade trigger acts on later changes and does not make up for the posting it
        // missed.
        QCOMPARE(checkNo(*db, 13).ok, false);

        const IdResult r = IntegrityService(*db).repair(QStringLiteral("objects"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(db->scalar(balance).toLongLong(), 180000);
        const QList<IntegrityCheck> after = IntegrityService(*db).run();
        QVERIFY2(after.at(after.size() - 3).ok, qPrintable(after.at(after.size() - 3).detail));
        QVERIFY2(checkNo(*db, 13).ok, qPrintable(checkNo(*db, 13).detail));
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Поправка на целостта: липсва тригер partner_balances_posting – направени са отново от "
                                "програмата, а пазените от тях салда и наличности са изчислени отново от документите"));
        // The trigger keeps the next invoice again, and the file opens.
        postInvoice(3, 10000);
        // 180000 + 10000 = 190000: the trigger adds to the corrected balance, so it is working
        // again and not merely listed.
        QCOMPARE(db->scalar(balance).toLongLong(), 190000);
        const QString path = db->path;
        db.reset();
        db = Database::open(path);
        // Empty means that this open found nothing to make again, so the repaired trigger was
        // stored in the file and matches what the program expects.
        QVERIFY(db->remadeObjects.isEmpty());
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
    }

    // The trigger that gives each new record its person dropped by another
    // tool while three contracts are entered: two of one ЕГН (a labour
    // contract and a civil one of Иван), one of Мария, one without an ЕГН.
    // None had a person, so the payroll took all four for one person. The
    // repair makes the trigger again and gives each its person as the
    // trigger does: Иван's two contracts are one person, the others one
    // each, and the facts live on the person.
    void personTriggerDroppedIsWorkedOutAgain()
    {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-tool"));
            other.setDatabaseName(db->path);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP TRIGGER employees_person_insert")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-tool"));
        // The second ЕГН begins with a space on purpose: it must be matched with the first after
        // trimming. The empty one belongs to nobody in particular and must give a person of its
        // own rather than be matched with others.
        for (const auto &[name, egn] : {std::pair{"Иван Петров", "8001010003"}, std::pair{"Иван Петров", " 8001010003"},
                                        std::pair{"Мария Колева", "8502020005"}, std::pair{"Гост Лектор", ""}})
            db->exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, salary_cents) VALUES (?, ?, "
                                    "'2026-01-05', 150000)"),
                     {QString::fromUtf8(name), QString::fromUtf8(egn)});
        audit::takePending(*db, 20);
        // Gives distinct persons, a slash, and the records that have a person. COUNT passes over
        // NULL, so four records without a person read '0/0'. After the repair '3/4' means four
        // records shared among three persons.
        const QString persons = QStringLiteral("SELECT COUNT(DISTINCT person_id) || '/' || COUNT(person_id) FROM employees");
        QCOMPARE(db->scalar(persons).toString(), QStringLiteral("0/0"));
        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        QCOMPARE(checks.at(checks.size() - 3).detail, QStringLiteral("липсва тригер employees_person_insert"));
        const IdResult r = IntegrityService(*db).repair(QStringLiteral("objects"), QStringLiteral("Главна"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(db->scalar(persons).toString(), QStringLiteral("3/4"));
        // Follows both of Иван's contracts to their person and expects one, whose ЕГН is stored
        // without the space.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(DISTINCT e.person_id) FROM employees e JOIN persons p ON p.id = "
                                           "e.person_id WHERE p.name = 'Иван Петров' AND p.egn = '8001010003'"))
                     .toInt(),
                 1);
        // The repair has to take the ЕГН off the employee rows once the person has it, so that it
        // is not held in two places.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM employees WHERE egn IS NOT NULL")).toInt(), 0);
        // The trigger keeps the next record again.
        db->exec(QStringLiteral("INSERT INTO employees (name, egn, hired_on, salary_cents) VALUES ('Мария Колева', "
                                "'8502020005', '2026-02-01', 90000)"));
        // Мария's second contract finds the person she already has: the records rise from 4 to 5
        // while the persons stay at 3.
        QCOMPARE(db->scalar(persons).toString(), QStringLiteral("3/5"));
    }

    // A file of the previous version whose balance trigger another tool
    // dropped before an invoice of 600,00 was posted: the upgrade makes the
    // trigger again from its current definition and works the customer's
    // balance out afresh from the entries, 1 800,00, not the 1 200,00 kept.
    void upgradeWorksOutWhatTheTriggersKeep()
    {
        // A separate file beside the one init opened. db remains open on its own file and takes no
        // part in the upgrade.
        const QString path = db->path + QStringLiteral(".older.bmk");
        test::buildFileAtVersion(path, Database::latestSchemaVersion() - 1);
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older-build"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            // Run one by one, since Qt's SQLite driver takes a single statement per call. The DROP
            // TRIGGER stands between the two postings, so the first invoice is kept in the balance
            // and the second is missed.
            const QStringList statements{
                QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('4', 'Разчети', 'group'), "
                               "('7', 'Приходи', 'group')"),
                QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES ('411', '4', 'Клиенти', "
                               "'active'), ('702', '7', 'Приходи от продажби', 'income')"),
                QStringLiteral("INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД')"),
                QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, partner_id, vat_base_cents, "
                               "vat_amount_cents, due_date) VALUES (1, 'ФА', 'sell', '2026-02-10', 5, 120000, 0, "
                               "'2026-02-24')"),
                QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                               "VALUES (1, 1, '411', '702', 120000)"),
                QStringLiteral("UPDATE documents SET status = 'posted', number = '0000000001' WHERE id = 1"),
                QStringLiteral("DROP TRIGGER partner_balances_posting"),
                QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, partner_id, vat_base_cents, "
                               "vat_amount_cents, due_date) VALUES (2, 'ФА', 'sell', '2026-02-11', 5, 60000, 0, "
                               "'2026-02-25')"),
                QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                               "VALUES (2, 1, '411', '702', 60000)"),
                QStringLiteral("UPDATE documents SET status = 'posted', number = '0000000002' WHERE id = 2"),
            };
            for (const QString &statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text() + QLatin1Char('\n') + statement));
            // Confirms the stale figure, 120000, before the upgrade. Without this the final 180000
            // could be right simply because the trigger had never been missing.
            QVERIFY(q.exec(QStringLiteral("SELECT balance_cents FROM partner_balances WHERE partner_id = 5")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toLongLong(), 120000);
            // Ends the open SELECT so that it does not hold the file when the connection closes.
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older-build"));

        auto upgraded = Database::open(path);
        // Shows that the open really took the upgrade path from the version before, rather than
        // making a dropped trigger again in a file already up to date.
        QCOMPARE(upgraded->upgradedFrom, Database::latestSchemaVersion() - 1);
        QCOMPARE(upgraded->scalar(QStringLiteral("SELECT balance_cents FROM partner_balances WHERE partner_id = 5"))
                     .toLongLong(),
                 180000);
        QVERIFY2(checkNo(*upgraded, 13).ok, qPrintable(checkNo(*upgraded, 13).detail));
        QCOMPARE(upgraded->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
    }

    // The same trigger dropped, or one rewritten, while the company was
    // closed: the open makes it again and works out what it keeps, in one
    // transaction with its audit entry, instead of refusing the file for good.
    void triggerDroppedBeforeTheOpenIsMadeAgain_data()
    {
        // 'change' holds SQL statements, one to a line, and the test splits it at the line breaks,
        // so no statement may contain one. 'words' is the exact text expected in remadeObjects,
        // which also follows the opening words of the audit entry.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("words");
        QTest::newRow("partner balances") << "DROP TRIGGER partner_balances_posting"
                                          << "липсва тригер partner_balances_posting";
        QTest::newRow("item balances on update") << "DROP TRIGGER item_balances_document_update"
                                                 << "липсва тригер item_balances_document_update";
        QTest::newRow("item balances on settlement") << "DROP TRIGGER item_balances_settlement_insert"
                                                     << "липсва тригер item_balances_settlement_insert";
        // The false view has columns under the names the test needs but gives one constant row. It
        // is still there by name, so the open can notice it just by comparing its definition, and
        // the report says changed rather than missing.
        QTest::newRow("a view rewritten")
            << "DROP VIEW partner_balances_worked\nCREATE VIEW partner_balances_worked AS SELECT 1 AS partner_id, "
               "'411' AS account_code, 0 AS balance_cents, NULL AS unnamed_from"
            << "променен е изглед partner_balances_worked";
    }
    void triggerDroppedBeforeTheOpenIsMadeAgain()
    {
        QFETCH(QString, change);
        QFETCH(QString, words);
        db->execScript(QStringLiteral(
            "INSERT INTO accounts (code, name, kind) VALUES ('4', 'Разчети', 'group'), ('7', 'Приходи', 'group');\n"
            "INSERT INTO accounts (code, parent_code, name, kind) VALUES ('411', '4', 'Клиенти', 'active'), "
            "('702', '7', 'Приходи от продажби', 'income');\n"
            "INSERT INTO partners (id, name) VALUES (5, 'Клиент ООД');\n"));
        audit::takePending(*db, 20);
        const QString path = db->path;
        // Closed before the other tool writes, so that the faults are met by the next open and not
        // by a company already in use.
        db.reset();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-tool"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            for (const QString &statement : change.split(QLatin1Char('\n')))
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            // An invoice of 600,00 posted past the triggers.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, partner_id, "
                                          "vat_base_cents, vat_amount_cents, due_date) VALUES (1, 'ФА', 'sell', "
                                          "'2026-02-10', 5, 60000, 0, '2026-02-24')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                          "amount_cents) VALUES (1, 1, '411', '702', 60000)")));
            QVERIFY(q.exec(QStringLiteral("UPDATE documents SET status = 'posted', number = '0000000001' WHERE id = 1")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-tool"));
        // The open itself does the work here; no call to repair() follows. The figures below are
        // therefore what the open worked out.
        db = Database::open(path);
        QCOMPARE(db->remadeObjects, words);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT balance_cents FROM partner_balances WHERE partner_id = 5")).toLongLong(),
                 60000);
        // The unpaid part of the invoice is the full 60000, as nothing was settled. Both the
        // customer's balance and this figure are compared in each row, whichever of them the
        // dropped trigger kept.
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents - paid_cents FROM item_balances WHERE document_id = 1"))
                     .toLongLong(),
                 60000);
        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        QVERIFY2(checks.at(checks.size() - 3).ok, qPrintable(checks.at(checks.size() - 3).detail));
        QVERIFY2(checkNo(*db, 13).ok, qPrintable(checkNo(*db, 13).detail));
        QVERIFY2(checkNo(*db, 14).ok, qPrintable(checkNo(*db, 14).detail));
        // Compares the beginning only, since the audit text may go on after the named objects.
        QVERIFY(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .startsWith(QStringLiteral("При отваряне на файла: ") + words));
    }

    // An empty error means that the wording is not compared, just the refusal itself. The empty
    // key is what a check without a repair carries, so passing it on must be refused like an
    // unknown one.
    void refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("error");
        const QString none = QStringLiteral("За тази проверка няма автоматична поправка.");
        QTest::newRow("empty key") << QString() << QStringLiteral("Главна") << none;
        QTest::newRow("unknown key") << QStringLiteral("entries") << QStringLiteral("Главна") << none;
        // The key is a real one, so the refusal must come from the user: no row in users bears
        // this full name.
        QTest::newRow("no right") << QStringLiteral("series") << QStringLiteral("Непознат") << QString();
    }
    void refusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, user);
        QFETCH(QString, error);
        // Counted before and after, because a refused repair must not leave an audit entry that
        // claims work was done.
        const qint64 before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        const IdResult r = IntegrityService(*db).repair(key, user);
        QVERIFY(!r.ok());
        if (!error.isEmpty())
            QCOMPARE(r.error, error);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), before);
    }

    void droppedAuditTriggerFails()
    {
        db->exec(QStringLiteral("DROP TRIGGER audit_no_delete"));
        // Check 10 offers no repair key for this fault, unlike check 15, which has the key
        // 'objects' for a dropped balance trigger.
        const IntegrityCheck check = checkNo(*db, 10);
        QVERIFY(!check.ok);
        QVERIFY(check.repair.isEmpty());
        QVERIFY(!IntegrityService(*db).allOk());
    }

    // A copy with one page's b-tree header spoilt: SQLite's own check finds it.
    void flippedPageByteFails()
    {
        // Fills the index on document dates with real cells. The counter is not moved, so other
        // checks may fail as well; the test reads check 1 alone.
        for (qint64 n = 1; n <= 400; ++n)
            addNumber(*db, QStringLiteral("ZA"), n);
        // The place of the index and the page size are read while the file is still open and
        // whole; after that the test works on bytes.
        const qint64 root =
            db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'documents_date'")).toLongLong();
        const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const QString source = db->path;
        // Closing first lets SQLite finish its writes, so the copy holds all the documents.
        db.reset();
        const QString copy = nextPath();
        QVERIFY(QFile::copy(source, copy));
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(spoilCellCount(file, root, pageSize));
        }
        // The block above has closed the QFile and so flushed its bytes. The open must succeed in
        // spite of the damage, which is then for check 1 to find.
        db = Database::open(copy);
        const IntegrityCheck check = checkNo(*db, 1);
        QVERIFY(!check.ok);
        QVERIFY(check.detail != QStringLiteral("ok"));
        QVERIFY(!check.detail.isEmpty());
    }

    // A spoilt index makes later checks read what is not there (here a
    // month without a period): on such a file nothing is repaired, and the
    // check says to restore a backup.
    void damagedFileIsNotRepaired()
    {
        for (qint64 n = 1; n <= 400; ++n)
            addNumber(*db, QStringLiteral("ZA"), n);
        // Before the damage the missing period can be repaired. That makes the empty keys below
        // meaningful: they come from the damage, not from a lack of faults to mend.
        QCOMPARE(checkNo(*db, 6).repair, QStringLiteral("periods"));
        const qint64 root =
            db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'documents_date'")).toLongLong();
        const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const QString path = db->path;
        db.reset();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(spoilCellCount(file, root, pageSize));
        }
        db = Database::open(path);
        const QList<IntegrityCheck> checks = IntegrityService(*db).run();
        QVERIFY(!checks.first().ok);
        QVERIFY2(checks.first().detail.startsWith(damagedDetail), qPrintable(checks.first().detail));
        // Holds for the whole list, not just the first check: no repair on offer, and none of
        // SQLite's raw 'malformed' errors in a detail, even from checks that read the spoilt
        // index.
        for (const IntegrityCheck &check : checks) {
            QVERIFY2(check.repair.isEmpty(), qPrintable(check.title));
            QVERIFY2(!check.detail.contains(QLatin1String("malformed")), qPrintable(check.detail));
        }
        // The key is valid and the user may repair, so the refusal has to come from repair()
        // looking at the state of the file itself. The count of periods before and after shows
        // that nothing was written.
        const qint64 periods = db->scalar(QStringLiteral("SELECT COUNT(*) FROM periods")).toLongLong();
        QCOMPARE(IntegrityService(*db).repair(QStringLiteral("periods"), QStringLiteral("Главна")).error,
                 QStringLiteral("Файлът е повреден и не се поправя: възстановете фирмата от архив („Файл › Сигурност › "
                                "Архиви“)."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM periods")).toLongLong(), periods);
    }

    // Damage only a look at the whole file finds (the free list, a page no
    // tree holds) or only a look inside one table finds, in a table whose
    // name needs quoting: the check fails with SQLite's own first complaint.
    void spoiltFileFails_data()
    {
        // 'spoil' picks the branch that alters the bytes, 'viewLast' makes a view again
        // beforehand, and 'says' is a piece of SQLite's message expected in the detail.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<bool>("viewLast");
        QTest::addColumn<QString>("says");
        QTest::newRow("free list longer than it is") << QStringLiteral("freelist") << false << QStringLiteral("freelist");
        QTest::newRow("a page no tree holds") << QStringLiteral("unused") << false << QStringLiteral("never used");
        QTest::newRow("an index of an oddly named table") << QStringLiteral("odd") << false << QStringLiteral("btreeInitPage");
        // SQLite 3.40 skips the free list and the unused pages when the
        // object it lists first is a view; of the company's views,
        // partner_entry_sides made again comes first.
        QTest::newRow("free list longer than it is, a view made last")
            << QStringLiteral("freelist") << true << QStringLiteral("freelist");
        QTest::newRow("a page no tree holds, a view made last")
            << QStringLiteral("unused") << true << QStringLiteral("never used");
    }

    void spoiltFileFails()
    {
        QFETCH(QString, spoil);
        QFETCH(bool, viewLast);
        QFETCH(QString, says);
        // The table is called odd "name", with a space and quotes in it, so the check has to quote
        // names properly to look inside it. The 2000 values give its index real content.
        db->execScript(QStringLiteral("CREATE TABLE \"odd \"\"name\"\"\" (k INTEGER PRIMARY KEY, v TEXT);\n"
                                      "CREATE INDEX odd_v ON \"odd \"\"name\"\"\" (v);\n"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                      "INSERT INTO \"odd \"\"name\"\"\" (v) SELECT printf('value %05d', i) FROM n;\n"));
        if (viewLast) {
            // The view's SQL is read before the view is dropped, as it goes from sqlite_master
            // with it. Made again unchanged, the view differs only in its place among the schema's
            // objects.
            const QString view = db->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                           "'partner_entry_sides'"))
                                     .toString();
            db->execScript(QStringLiteral("DROP VIEW partner_entry_sides;\n") + view + QStringLiteral(";\n"));
        }
        // A table and an index that are not the program's own must not fail the first check, so
        // that a later failure comes from the spoilt bytes.
        QCOMPARE(checkNo(*db, 1).detail, QStringLiteral("Изпълнено ✓"));
        const qint64 root =
            db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'odd_v'")).toLongLong();
        const qint64 pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const QString path = db->path;
        db.reset();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite's header numbers are four bytes, highest first: 00 00 01 02 reads as 258.
            // Going through quint8 keeps a byte of 0x80 or more from becoming negative and
            // spoiling the higher bits.
            const auto readNumber = [&](qint64 at) {
                file.seek(at);
                const QByteArray b = file.read(4);
                return (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8)
                       | quint32(quint8(b[3]));
            };
            // The reverse of readNumber: each cast keeps the lowest eight bits of the shifted
            // value, so 258 is written as 00 00 01 02.
            const auto writeNumber = [&](qint64 at, quint32 n) {
                file.seek(at);
                const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
                file.write(b, 4);
            };
            if (spoil == QLatin1String("freelist")) {
                // Offset 36 of the file header holds the number of free pages. Raised by one, it
                // promises a page that the list does not have, while the list itself is left as it
                // was.
                writeNumber(36, readNumber(36) + 1);
            } else if (spoil == QLatin1String("unused")) {
                // Offset 28 holds the file's size in pages. It must agree with the real size
                // first, so that the page added at the end is exactly the next one.
                const quint32 pages = readNumber(28);
                QCOMPARE(file.size(), qint64(pages) * pageSize);
                file.seek(file.size());
                // Adds one page of zeros and counts it in the header. With 200 pages the file
                // would become 201 pages long, the last held by no tree and not on the free list.
                file.write(QByteArray(int(pageSize), '\0'));
                writeNumber(28, pages + 1);
            } else {
                QVERIFY(spoilCellCount(file, root, pageSize));
            }
        }
        db = Database::open(path);
        const IntegrityCheck check = checkNo(*db, 1);
        if (viewLast && spoil == QLatin1String("unused"))
            QVERIFY2(integrityText(*db) == QLatin1String("ok"),
                     "SQLite's own check now sees this fault: pick a view it lists first");
        QVERIFY(!check.ok);
        QVERIFY2(check.detail.startsWith(damagedDetail + QStringLiteral(" SQLite: ")), qPrintable(check.detail));
        QVERIFY2(check.detail.contains(says), qPrintable(check.detail));
        QVERIFY(!IntegrityService(*db).allOk());
    }
};

} // namespace

// The moc output is included below the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file, after the definition.
BRINMARK_TEST(TestIntegrity)
#include "tst_integrity.moc"
