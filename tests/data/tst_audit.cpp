/*
 * Checks the audit trail from the change of a row to the entry in the log. Triggers named
 * audit_cap_* put changed rows into audit_pending, audit::takePending drains them into one JSON
 * text, and writeAudit keeps that text as the details of an audit_log entry. Tests of the recorded
 * content use the in-memory database that init() makes anew and drains. Tests of the triggers
 * themselves work on files in a temporary directory: they alter a file as another tool might and
 * open it again, since Database::open is what puts the capture in order. Draining empties the
 * table, so a test with setup changes of its own drains them before the change it is about.
 */
#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/AuditCapture.h"
#include "data/AuditLog.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

class TestAudit : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // The first call for a key is captured as an insert, a later one with another value as an
    // update. excluded.value is the value this statement tried to insert.
    void set(const QString &key, const QString &value) const
    {
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {key, value});
    }
    // Changes captured and not yet claimed by an entry.
    int pending() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(); }
    int entries() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    // The newest entry is the one with the highest id. Details that are NULL or not JSON give an
    // empty object.
    QJsonObject lastDetails() const
    {
        const QString text =
            db->scalar(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }
    int captureTriggers() const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                         "AND name LIKE 'audit_cap_%'"))
            .toInt();
    }

private Q_SLOTS:
    // Runs before each test, so no test sees the rows or pending changes of another.
    void init()
    {
        db = Database::openInMemory();
        // Whatever the migrations' seeds captured before the capture was on.
        audit::takePending(*db, 20);
    }
    void cleanup() { db.reset(); }

    void capturedTablesInOrder()
    {
        const QStringList tables = audit::capturedTables();
        // Count and both ends are pinned, so a table added to the capture or moved to either end
        // shows up here.
        QCOMPARE(tables.size(), 37);
        QCOMPARE(tables.first(), QStringLiteral("company"));
        QCOMPARE(tables.last(), QStringLiteral("documents"));
    }

    void settingsMaskingAndFilter_data()
    {
        QTest::addColumn<QString>("key");
        // The value pair alone, as [old, new]; old is null because each row inserts a new key.
        QTest::addColumn<QString>("expected"); // the recorded change, or empty for none
        QTest::newRow("plain setting") << QStringLiteral("mail.host") << QStringLiteral("[null,\"smtp.example\"]");
        // The value is hidden but the key stays readable, so the log still tells which setting was
        // changed.
        QTest::newRow("submitter id masked") << QStringLiteral("nap.submitter.id") << QStringLiteral("[null,\"***\"]");
        // The capture keeps its own state under such a key (audit.capture), and writes to it are
        // not changes made by a user.
        QTest::newRow("audit keys ignored") << QStringLiteral("audit.whatever") << QString();
    }
    void settingsMaskingAndFilter()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        set(key, QStringLiteral("smtp.example"));
        const QString details = audit::takePending(*db, 20);
        // With nothing captured takePending returns an empty string, not an object with an empty
        // list.
        if (expected.isEmpty()) {
            QCOMPARE(details, QString());
            return;
        }
        // %1 appears twice and takes the key both times. For mail.host this gives
        // "key":[null,"mail.host"] and "value":[null,"smtp.example"], members in name order.
        QCOMPARE(details, QStringLiteral("{\"changes\":[{\"fields\":{\"key\":[null,\"%1\"],\"value\":%2},"
                                         "\"key\":\"%1\",\"op\":\"insert\",\"table\":\"settings\"}]}")
                              .arg(key, expected));
    }

    // The details read as the JSON writer would write the changes: their
    // members and fields in name order, texts escaped as JSON escapes them.
    void detailsAsTheJsonWriterWritesThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote and backslash") << QStringLiteral("Фирма \"Изток\" \\ клон");
        QTest::newRow("line breaks and tab") << QStringLiteral("ред 1\r\nред 2\tкрай");
        QTest::newRow("control characters") << QString::fromLatin1("a\x01b\x1f\x7f");
        // The face lies beyond U+FFFF and takes two UTF-16 units, which must stay together through
        // the trigger, SQLite and the writer. The slash may stand plain or escaped in JSON, so it
        // has to match Qt's choice.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("Усмивка \xF0\x9F\x98\x80 / наклонена");
    }
    void detailsAsTheJsonWriterWritesThem()
    {
        QFETCH(QString, name);
        db->exec(QStringLiteral("INSERT INTO partners (id, name, country) VALUES (7, ?, 'BG')"), {name});
        // The change as the trigger caught it, read and written again by Qt.
        QSqlQuery q = db->exec(QStringLiteral("SELECT entity, entity_key, op, change FROM audit_pending"));
        // The pending row has to be read before takePending runs, because that call removes it.
        QVERIFY(q.next());
        const QJsonObject fields = QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
        // Each field is a pair of old and new value, so index 1 is the name just inserted.
        QCOMPARE(fields.value(QStringLiteral("name")).toArray().at(1).toString(), name);
        const QJsonObject change{{QStringLiteral("table"), q.value(0).toString()},
                                 {QStringLiteral("op"), q.value(2).toString()},
                                 {QStringLiteral("key"), q.value(1).toString()},
                                 {QStringLiteral("fields"), fields}};
        // One insert must leave exactly one pending row.
        QVERIFY(!q.next());
        // Ends the read on audit_pending before takePending deletes from the same table.
        q.finish();
        // QJsonObject sorts its members by name, so the text comes out as fields, key, op, table
        // however the initialiser above lists them.
        const QJsonObject details{{QStringLiteral("changes"), QJsonArray{change}}};
        QCOMPARE(audit::takePending(*db, 20),
                 QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact)));
    }

    // A change the capture did not write (spaces, a nested object, escapes
    // the writer writes otherwise, numbers it writes otherwise, a name twice)
    // reads as the JSON reader reads it and is written as the writer writes
    // it; one that is no object, or an empty one, records nothing.
    void changesOfOtherMakingAsTheJsonWriterWritesThem_data()
    {
        QTest::addColumn<QString>("change");
        // False means that the row must leave no trace in the details; it is drained all the same.
        QTest::addColumn<bool>("recorded");
        QTest::newRow("spaces") << QStringLiteral("{ \"name\" : [ 1 , \"x\" ] }") << true;
        QTest::newRow("nested object") << QStringLiteral("{\"b\":{\"y\":1,\"x\":[false]},\"a\":[2]}") << true;
        // Forms a writer need not use: an escaped slash, a letter that could stand plain, and a
        // backspace and a line feed given by number. Read and written again they take Qt's own
        // form.
        QTest::newRow("escapes") << QStringLiteral("{\"a\":[\"\\/\\u00e9\\u0008\\u000A\"]}") << true;
        QTest::newRow("numbers") << QStringLiteral("{\"a\":[-0,1e3,0.5,100000000000000000000]}") << true;
        // The expected text comes from Qt's reader, so whichever of the two values that reader
        // keeps is the one takePending must keep.
        QTest::newRow("a name twice") << QStringLiteral("{\"a\":[1],\"a\":[2]}") << true;
        // Members are ordered by character code and not by alphabet: B, then _, then a, then é.
        QTest::newRow("names of every kind") << QStringLiteral("{\"é\":[1],\"a\":[2],\"B\":[3],\"_\":[4]}") << true;
        QTest::newRow("an array") << QStringLiteral("[1,2]") << false;
        QTest::newRow("empty") << QStringLiteral("{}") << false;
        // The brackets are balanced and only the word inside is wrong, so a check that just counts
        // brackets would let it pass.
        QTest::newRow("not JSON") << QStringLiteral("{\"a\":[tru]}") << false;
        QTest::newRow("cut short") << QStringLiteral("{\"a\":[1,2]") << false;
    }
    void changesOfOtherMakingAsTheJsonWriterWritesThem()
    {
        QFETCH(QString, change);
        QFETCH(bool, recorded);
        // The table name has quotes and Cyrillic letters, so the text around the change is tested
        // for escaping as well as the change itself.
        db->exec(QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) VALUES (?, ?, 'update', ?)"),
                 {QStringLiteral("таблица \"x\""), QStringLiteral("7"), change});
        // Beside it, a change as the capture writes it, its fields out of order.
        db->exec(QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) VALUES "
                                "('settings', 'k', 'insert', '{\"value\":[null,\"b\"],\"key\":[null,\"k\"]}')"));
        // Expected in the order the rows went in: the odd change first, if it counts, then the
        // regular one.
        QJsonArray changes;
        if (recorded)
            changes.append(QJsonObject{{QStringLiteral("table"), QStringLiteral("таблица \"x\"")},
                                       {QStringLiteral("key"), QStringLiteral("7")},
                                       {QStringLiteral("op"), QStringLiteral("update")},
                                       {QStringLiteral("fields"), QJsonDocument::fromJson(change.toUtf8()).object()}});
        // Present in all rows of the test, which shows that an unusable change does not take its
        // neighbour with it.
        changes.append(QJsonObject{
            {QStringLiteral("table"), QStringLiteral("settings")},
            {QStringLiteral("key"), QStringLiteral("k")},
            {QStringLiteral("op"), QStringLiteral("insert")},
            {QStringLiteral("fields"), QJsonObject{{QStringLiteral("value"), QJsonArray{QJsonValue(), QStringLiteral("b")}},
                                                   {QStringLiteral("key"), QJsonArray{QJsonValue(), QStringLiteral("k")}}}}});
        QCOMPARE(audit::takePending(*db, 20),
                 QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("changes"), changes}}).toJson(QJsonDocument::Compact)));
        // Changes that recorded nothing are removed too, or they would come up again with the next
        // entry.
        QCOMPARE(pending(), 0);
    }

    // An upsert with the same value still runs as an UPDATE in SQLite; the trigger has to compare
    // the values and leave no row.
    void sameValuesRecordNothing()
    {
        set(QStringLiteral("mail.host"), QStringLiteral("a"));
        audit::takePending(*db, 20);
        set(QStringLiteral("mail.host"), QStringLiteral("a"));
        QCOMPARE(pending(), 0);
        set(QStringLiteral("mail.host"), QStringLiteral("b"));
        // An update lists just the fields that differ. The key column did not change, so it
        // appears as the key of the change but not among the fields.
        QCOMPARE(audit::takePending(*db, 20),
                 QStringLiteral("{\"changes\":[{\"fields\":{\"value\":[\"a\",\"b\"]},\"key\":\"mail.host\","
                                "\"op\":\"update\",\"table\":\"settings\"}]}"));
    }

    void limitAndMore()
    {
        // Five over the limit of 20: the first 20 are listed, and the remaining 5 survive only as
        // the number in "more".
        for (int i = 0; i < 25; ++i)
            set(QStringLiteral("k.%1").arg(i), QStringLiteral("v"));
        const QJsonObject details = QJsonDocument::fromJson(audit::takePending(*db, 20).toUtf8()).object();
        QCOMPARE(details.value(QStringLiteral("changes")).toArray().size(), 20);
        QCOMPARE(details.value(QStringLiteral("more")).toInt(), 5);
        // The changes beyond the limit are dropped, not kept for the next entry, which would
        // otherwise be charged with them.
        QCOMPARE(pending(), 0);
    }

    void writeAuditWithoutAnything()
    {
        // An empty entity and an id of 0 are stored as NULL; the call after it shows that a
        // negative id is as well, even when the entity is given.
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Действие"), QString(), 0);
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Действие"), QStringLiteral("document"), -5);
        QSqlQuery q = db->exec(QStringLiteral("SELECT entity, entity_id, details, ts FROM audit_log ORDER BY id"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).isNull());
        QVERIFY(q.value(1).isNull());
        // Nothing pending and no note leaves the details NULL and not an empty object.
        QVERIFY(q.value(2).isNull());
        // The time is text to the second with no zone.
        QVERIFY(QDateTime::fromString(q.value(3).toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("document"));
        QVERIFY(q.value(1).isNull());
    }

    void emptyUserNameIsKept()
    {
        writeAudit(*db, QString(), QStringLiteral("Действие"));
        // quote() tells the two cases apart: it gives '' for an empty text and the word NULL for a
        // missing one. A null QString must end up as the empty text here, unlike the entity in the
        // test above.
        QCOMPARE(db->scalar(QStringLiteral("SELECT quote(user_name) FROM audit_log")).toString(), QStringLiteral("''"));
    }

    void noteAloneAndWithChanges()
    {
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Бележка"), QString(), 0, QStringLiteral("само"));
        // Without pending changes the "changes" member is left out altogether.
        QCOMPARE(db->scalar(QStringLiteral("SELECT details FROM audit_log")).toString(),
                 QStringLiteral("{\"note\":\"само\"}"));

        // 21 is one more than writeAudit lists, so "more" must be 1; this pins the limit of 20
        // that the direct calls of takePending pass themselves.
        for (int i = 0; i < 21; ++i)
            set(QStringLiteral("k.%1").arg(i), QStringLiteral("v"));
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Настройки"), QStringLiteral("settings"), 7,
                   QStringLiteral("бележка"));
        const QString text =
            db->scalar(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")).toString();
        QVERIFY(text.startsWith(QStringLiteral("{\"changes\":[")));
        // The members stand in name order, changes, more, note, so the note closes the text.
        QVERIFY(text.endsWith(QStringLiteral("],\"more\":1,\"note\":\"бележка\"}")));
    }

    void twoEntriesSplitTheChanges()
    {
        // Both entries are written before the commit, so what separates them is the moment of each
        // writeAudit call: it claims what is pending then, and the next call finds only what came
        // after.
        Transaction tx(*db);
        set(QStringLiteral("a.one"), QStringLiteral("1"));
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Първо"));
        set(QStringLiteral("a.two"), QStringLiteral("2"));
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Второ"));
        tx.commit();
        QSqlQuery q = db->exec(QStringLiteral("SELECT details FROM audit_log ORDER BY id"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().contains(QStringLiteral("a.one")));
        QVERIFY(!q.value(0).toString().contains(QStringLiteral("a.two")));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().contains(QStringLiteral("a.two")));
        QVERIFY(!q.next());
    }

    void rollbackLeavesNothingPending()
    {
        {
            // Never committed, so the end of the block rolls it back. The captured row was written
            // in the same transaction and goes with the setting.
            Transaction tx(*db);
            set(QStringLiteral("mail.host"), QStringLiteral("x"));
            QCOMPARE(pending(), 1);
        }
        QCOMPARE(pending(), 0);
        QCOMPARE(entries(), 0);
    }

    void unclaimedChangesGoToSystem()
    {
        {
            // No writeAudit is called before the commit, so the commit itself has to log the
            // change; otherwise it would stay pending and end up in somebody else's entry.
            Transaction tx(*db);
            set(QStringLiteral("mail.host"), QStringLiteral("x"));
            tx.commit();
        }
        QCOMPARE(entries(), 1);
        // The entry is charged to the system, with an action saying that the data changed without
        // an entry of its own.
        QCOMPARE(db->scalar(QStringLiteral("SELECT user_name || ' / ' || action FROM audit_log")).toString(),
                 QStringLiteral("Система / Промяна на данни без отделен запис"));
        QCOMPARE(lastDetails().value(QStringLiteral("changes")).toArray().size(), 1);
        QCOMPARE(pending(), 0);
    }

    void userSecretsMaskedAndBookkeepingSkipped()
    {
        // The insert is captured as well, so it is drained to leave just the updates below.
        db->exec(QStringLiteral("INSERT INTO users (id, login, full_name) VALUES (1, 'ivan', 'Иван Петров')"));
        audit::takePending(*db, 20);
        // These columns change with signing in, not with an edit of the user, so the trigger
        // passes over them.
        db->exec(QStringLiteral("UPDATE users SET last_login = '2026-01-01T10:00:00', failed_count = 2 WHERE id = 1"));
        QCOMPARE(pending(), 0);
        // The hash is masked but listed, so a password change can be seen. The salt changes in the
        // same statement and is not mentioned at all. The old value was NULL and stays null, which
        // shows that there was no password before.
        db->exec(QStringLiteral("UPDATE users SET password_hash = 'h1', password_salt = 's' WHERE id = 1"));
        QCOMPARE(audit::takePending(*db, 20),
                 QStringLiteral("{\"changes\":[{\"fields\":{\"password_hash\":[null,\"***\"]},\"key\":\"1\","
                                "\"op\":\"update\",\"table\":\"users\"}]}"));
        db->exec(QStringLiteral("UPDATE users SET password_hash = 'h2' WHERE id = 1"));
        // Both sides read the same once masked, yet the change is recorded: the trigger has to
        // compare the real values, h1 with h2, and mask afterwards.
        QVERIFY(audit::takePending(*db, 20).contains(QStringLiteral("\"password_hash\":[\"***\",\"***\"]")));
    }

    void deletedDraftListsItsEntries()
    {
        // Accounts are captured on insert, which is why the pending rows are drained before the
        // documents are made.
        db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('411', 'Клиенти', 'active'), "
                                "('702', 'Приходи от продажби на стоки', 'income'), "
                                "('4532', 'ДДС за начисляване', 'passive')"));
        audit::takePending(*db, 20);
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date) VALUES (5, 'МО', 'order', '2026-03-05')"));
        db->exec(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date) VALUES (6, 'МО', 'order', '2026-03-06')"));
        // Amounts are in cents: 10000 is to appear as 100.00 and 2050 as 20.50, with the trailing
        // zero kept.
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (5, 1, '411', '702', 10000), (5, 2, '411', '4532', 2050)"));
        // Inserts of documents and their lines are not captured.
        QCOMPARE(pending(), 0);
        // One statement deletes both drafts, and each gets a change of its own. Document 6 has no
        // entries and covers the empty case.
        db->exec(QStringLiteral("DELETE FROM documents WHERE id IN (5, 6)"));
        const QJsonArray changes =
            QJsonDocument::fromJson(audit::takePending(*db, 20).toUtf8()).object().value(QStringLiteral("changes")).toArray();
        QCOMPARE(changes.size(), 2);
        const QJsonObject withLines = changes.at(0).toObject().value(QStringLiteral("fields")).toObject();
        // The lines of the deleted document are folded into one text as the old value; the new
        // value is null.
        const QJsonArray lines = withLines.value(QStringLiteral("entries")).toArray();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).isNull());
        // The order of the lines within the text is not promised, so they are sorted before
        // comparing. As text "411 / 4532" comes before "411 / 702", because 4 sorts before 7.
        QStringList listed = lines.at(0).toString().split(QStringLiteral("; "));
        listed.sort();
        QCOMPARE(listed, QStringList({QStringLiteral("411 / 4532 20.50"), QStringLiteral("411 / 702 100.00")}));
        QCOMPARE(withLines.value(QStringLiteral("doc_date")).toArray(), QJsonArray({QStringLiteral("2026-03-05"), QJsonValue()}));
        const QJsonObject withoutLines = changes.at(1).toObject().value(QStringLiteral("fields")).toObject();
        // Without lines the old value is null and not an empty text.
        QCOMPARE(withoutLines.value(QStringLiteral("entries")).toArray(), QJsonArray({QJsonValue(), QJsonValue()}));
    }

    void auditLogIsAppendOnly()
    {
        writeAudit(*db, QStringLiteral("Иван"), QStringLiteral("Действие"));
        // Plain SQL is refused by the database itself, so the rule holds for code that goes round
        // writeAudit too.
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("UPDATE audit_log SET details = 'x'")));
        QVERIFY_THROWS_EXCEPTION(DbError, db->exec(QStringLiteral("DELETE FROM audit_log")));
        QCOMPARE(entries(), 1);
    }

    // The capture follows the live columns: a file upgraded past the
    // migration that gave fixed assets their VAT credit is captured with the
    // new column, and a capture trigger lost by hand comes back.
    void triggersFollowTheColumns()
    {
        QTemporaryDir dir;
        const QString older = dir.filePath(QStringLiteral("older.bmk"));
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        // Version 69 comes before the column vat_credit_cents. The file is copied because opening
        // it upgrades it, and the end of the test needs one that is still old.
        test::buildFileAtVersion(older, 69);
        QVERIFY(QFile::copy(older, path));
        int count = 0;
        {
            auto file = Database::open(path);
            count = file->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'audit_cap_%'")).toInt();
            // As many triggers in the file as statements made for its columns, so none is missing
            // and none is left over.
            QCOMPARE(count, audit::captureStatements(*file).size());
            file->exec(QStringLiteral("DROP TRIGGER audit_cap_settings_u"));
        }
        // Opening the file again must restore the dropped trigger and bring the count back to what
        // it was.
        auto file = Database::open(path);
        QCOMPARE(file->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'audit_cap_%'")).toInt(),
                 count);
        const QString sql = file->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'audit_cap_fixed_assets_u'"))
                                .toString();
        // IS NOT also sees a change from or to NULL; with <> such a comparison yields NULL and the
        // change would go unnoticed.
        QVERIFY(sql.contains(QStringLiteral("OLD.\"vat_credit_cents\" IS NOT NEW.\"vat_credit_cents\"")));
        // The setting holds the SHA-256, in hex, of the capture statements joined by line feeds,
        // so it changes with the columns.
        QVERIFY(file->scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'audit.capture'")).toString()
                == QString::fromLatin1(QCryptographicHash::hash(audit::captureStatements(*file).join(QLatin1Char('\n')).toUtf8(),
                                                                QCryptographicHash::Sha256)
                                           .toHex()));

        // The older file, read as it stands in the same process, has its own
        // capture without the column; the first keeps its own.
        auto other = Database::openReadOnly(older);
        // The statements are made from the columns of the file at hand. Kept once per process,
        // they would name a column that this file lacks.
        QVERIFY(!audit::captureStatements(*other).join(QLatin1Char('\n')).contains(QStringLiteral("vat_credit_cents")));
        // Reading the older file must not have changed what the first one is measured against.
        QVERIFY(audit::captureInPlace(*file));
        // SQLite compiles the triggers along with the statement, so a trigger that does not fit
        // the table fails here even if no row is updated.
        file->exec(QStringLiteral("UPDATE fixed_assets SET vat_credit_cents = 1"));
    }

    // Mend: SQLite takes at most 127 arguments to a function, and the
    // capture wrote every column of a table into one JSON object: partners
    // with 45 plain columns another tool added (68 in all) no longer
    // opened, "too many arguments on function json_object". The pairs go
    // into objects of 63 each; a change of a column past the first 63 is
    // captured beside one before them.
    void aTableWiderThanAFunctionTakesIsCapturedWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        {
            auto file = Database::open(path);
            file->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Алфа')"));
            // Takes the file back to a rollback journal, so the plain connection below finds the
            // whole database in the one file.
            file->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        {
            // A bare Qt connection stands for the other tool: it changes the table without any of
            // the steps of Database::open.
            QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain-wide"));
            plain.setDatabaseName(path);
            QVERIFY(plain.open());
            // With the 23 columns of the table itself this makes 68, which is 136 arguments as
            // name and value pairs. 63 pairs are 126 and still fit under 127. zz_44 is the last
            // column and falls into the second object.
            for (int c = 0; c < 45; ++c)
                QVERIFY(QSqlQuery(plain).exec(QStringLiteral("ALTER TABLE partners ADD COLUMN zz_%1 TEXT").arg(c)));
            plain.close();
        }
        // The handle has to be gone before the connection is removed, or Qt warns that it is still
        // in use; hence the block above.
        QSqlDatabase::removeDatabase(QStringLiteral("plain-wide"));
        auto file = Database::open(path);
        QVERIFY(audit::captureInPlace(*file));
        // Clears what the earlier insert left, so the query below finds the update alone.
        file->exec(QStringLiteral("DELETE FROM audit_pending"));
        file->exec(QStringLiteral("UPDATE partners SET name = 'Бета', zz_44 = 'нов' WHERE id = 1"));
        const QJsonObject change =
            QJsonDocument::fromJson(file->scalar(QStringLiteral("SELECT change FROM audit_pending")).toString().toUtf8())
                .object();
        // One column from each object, merged into one change, and none of the 66 columns that
        // kept their value.
        QCOMPARE(change, (QJsonObject{{QStringLiteral("name"), QJsonArray{QStringLiteral("Алфа"), QStringLiteral("Бета")}},
                                      {QStringLiteral("zz_44"), QJsonArray{QJsonValue(), QStringLiteral("нов")}}}));
    }

    // Names read from an edited file are quoted: a column name with quotes
    // of both kinds is captured like any other, and a stray capture trigger
    // with a quote in its name is dropped, not run as part of the SQL.
    void namesFromTheFileAreQuoted_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("single quote") << "it's";
        QTest::newRow("double quote") << "say \"hi\"";
        // If the name were pasted in unquoted, the quote and bracket would end the trigger's text
        // early and the rest would run as a statement that drops the table.
        QTest::newRow("both and a statement") << "x'); DROP TABLE partners; --\"";
    }
    void namesFromTheFileAreQuoted()
    {
        QFETCH(QString, column);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        // SQL quotes an identifier by doubling the double quotes inside it: say "hi" becomes "say
        // ""hi""". Single quotes need no change there.
        const QString quoted = QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                               + QLatin1Char('"');
        {
            auto file = Database::open(path);
            file->exec(QStringLiteral("ALTER TABLE partners ADD COLUMN %1 TEXT").arg(quoted));
            // Its name begins like a capture trigger and contains both kinds of quotes.
            file->exec(QStringLiteral("CREATE TRIGGER \"audit_cap_it's \"\"odd\"\"\" AFTER INSERT ON company "
                                      "BEGIN SELECT 1; END"));
            // This row is updated and counted at the end of the test.
            file->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (1, 'Алфа')"));
        }
        // A column that is no column of ours: the file is refused as it is.
        const QByteArray digest = test::fileDigest(path);
        try {
            Database::open(path);
            // Reached only if the file opened, which fails the test.
            QFAIL("a file with a column of its own opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message,
                     QStringLiteral("Файлът не е във вида, в който програмата пази фирмите: променена е таблица partners."));
        }
        // The refusal must come before anything is written: the file has to be the same to the
        // byte.
        QCOMPARE(test::fileDigest(path), digest);
        // What the capture would make of the file's columns quotes the name:
        // run on the file by another tool, it captures that column like any
        // other and drops nothing.
        QStringList statements;
        {
            // Opening to read does not refuse the file, which makes it possible to get the
            // statements for its columns.
            auto ro = Database::openReadOnly(path);
            statements = audit::captureStatements(*ro);
        }
        const QString name = QStringLiteral("raw-quoted");
        {
            // Database::open would refuse this file, so the object is built directly. It works
            // through the connection registered under the same name just below.
            Database raw(name, path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            // The trigger in the file dates from before the new column, so the one made for the
            // present columns takes its place.
            raw.exec(QStringLiteral("DROP TRIGGER audit_cap_partners_u"));
            for (const QString &statement : statements) {
                // Only the trigger for updates of partners is needed; the rest of the capture
                // stays as the file has it.
                if (statement.contains(QStringLiteral("audit_cap_partners_u")))
                    raw.exec(statement);
            }
            raw.exec(QStringLiteral("DELETE FROM audit_pending"));
            raw.exec(QStringLiteral("UPDATE partners SET %1 = 'нов' WHERE id = 1").arg(quoted));
            const QJsonObject change =
                QJsonDocument::fromJson(raw.scalar(QStringLiteral("SELECT change FROM audit_pending")).toString().toUtf8())
                    .object();
            // Looked up by the plain name: the quoting belongs to the SQL and must not show in the
            // recorded change.
            QCOMPARE(change.value(column).toArray(), (QJsonArray{QJsonValue(), QStringLiteral("нов")}));
            // The table still exists with its row, so the statement hidden in the third name was
            // not run.
            QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toInt(), 1);
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The check goes by the triggers the file holds, not by the note of what
    // was once installed: one rewritten under its own name is put right.
    void rewrittenCaptureTriggerIsPutRight()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        QString original;
        {
            auto file = Database::open(path);
            // Kept to compare the restored trigger with, word for word.
            original =
                file->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'audit_cap_partners_u'")).toString();
            file->exec(QStringLiteral("DROP TRIGGER audit_cap_partners_u"));
            // Same name and same number of triggers, and the setting audit.capture is left as it
            // was; only the trigger's text gives it away.
            file->exec(QStringLiteral("CREATE TRIGGER audit_cap_partners_u AFTER UPDATE ON partners BEGIN "
                                      "SELECT 1; END"));
        }
        auto file = Database::open(path);
        QCOMPARE(file->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'audit_cap_partners_u'")).toString(),
                 original);
        file->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Тест')"));
        file->exec(QStringLiteral("UPDATE partners SET name = 'Друг' WHERE name = 'Тест'"));
        // Beyond matching the text, the restored trigger must work: the substitute above would
        // have recorded nothing.
        QVERIFY(file->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending WHERE entity = 'partners' AND op = 'update'"))
                    .toInt()
                > 0);
    }

    // A file whose capture was taken out elsewhere, with a trigger of its
    // own under the capture's names: the file is opened with the table and
    // the capture made anew and the foreign trigger gone, so a partner saved
    // keeps the IBAN typed and the change is captured.
    void captureTakenOutIsMadeAnew()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        {
            auto file = Database::open(path);
            QStringList names;
            // In GLOB the underscore stands for itself, while LIKE would take it for any one
            // character.
            QSqlQuery query = file->exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                                        "AND name GLOB 'audit_cap_*'"));
            while (query.next())
                names << query.value(0).toString();
            QVERIFY(!names.isEmpty());
            // The names are gathered first and dropped in a second loop, so the schema does not
            // change while it is being read.
            for (const QString &name : names)
                file->exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(name));
            file->exec(QStringLiteral("DROP TABLE audit_pending"));
            // Carries the capture's prefix but overwrites the IBAN of each partner inserted. Left
            // in place, it would alter the partner saved below.
            file->exec(QStringLiteral("CREATE TRIGGER audit_cap_zz_evil AFTER INSERT ON partners BEGIN "
                                      "UPDATE partners SET iban = 'BG80BNBG96611020345678' WHERE id = NEW.id; END"));
        }
        auto file = Database::open(path);
        QCOMPARE(file->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'audit_cap_zz_evil'")).toInt(), 0);
        // An empty text means that the schema has no problem after the repair.
        QCOMPARE(files::schemaProblem(*file, true), QString());
        // The setting belongs to the connection and not to the file; it has to be on in the one
        // that open() returns.
        QCOMPARE(file->scalar(QStringLiteral("PRAGMA trusted_schema")).toInt(), 1);
        file->exec(QStringLiteral("INSERT INTO partners (name, iban) VALUES ('Доставчик', 'BG18RZBB91550123456789')"));
        // The IBAN as typed shows that the foreign trigger did not run, beyond its name being gone
        // from the schema.
        QCOMPARE(file->scalar(QStringLiteral("SELECT iban FROM partners WHERE name = 'Доставчик'")).toString(),
                 QStringLiteral("BG18RZBB91550123456789"));
        QVERIFY(file->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending WHERE entity = 'partners' AND op = 'insert'"))
                    .toInt()
                > 0);
    }

    // A file of the schema before the audit's table of pending rows was made
    // anew: a row a change left there is kept through the upgrade and goes
    // into the log with the first save, and a file whose table was taken out
    // elsewhere is upgraded and gets it back, as a file of today's schema does.
    void pendingRowsOutliveTheUpgrade_data()
    {
        QTest::addColumn<bool>("tableTakenOut");
        QTest::newRow("a row pending") << false;
        QTest::newRow("table taken out") << true;
    }
    void pendingRowsOutliveTheUpgrade()
    {
        QFETCH(bool, tableTakenOut);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("older.bmk"));
        // A file of schema version 77, which Database::open has to upgrade.
        test::buildFileAtVersion(path, 77);
        {
            // Works on the file without Database::open, which would upgrade it before the change
            // below is made.
            Database raw(QStringLiteral("older-raw"), path);
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), raw.connectionName);
            conn.setDatabaseName(path);
            QVERIFY(conn.open());
            // Either the table goes, or it gets a row of the kind the trigger writes, with old and
            // new name as a pair.
            raw.exec(tableTakenOut ? QStringLiteral("DROP TABLE audit_pending")
                                   : QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) "
                                                    "VALUES ('partners', '7', 'update', '{\"name\":[\"Алфа\",\"Бета\"]}')"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older-raw"));
        std::unique_ptr<Database> file;
        // Caught so that a failed upgrade reports the database's own message.
        try {
            file = Database::open(path);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message));
        }
        QCOMPARE(files::schemaProblem(*file, true), QString());
        // Opening must neither lose the old row nor claim it for an entry of its own; a table made
        // anew starts empty.
        QCOMPARE(file->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), tableTakenOut ? 0 : 1);
        file->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Доставчик')"));
        // Filtered by table and operation, so the old row, which is an update, does not count.
        // Exactly one shows that the new capture does not record the insert twice.
        QCOMPARE(file->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending WHERE entity = 'partners' AND op = 'insert'"))
                     .toInt(),
                 1);
        // The first entry after the upgrade claims both the old row and the new insert and leaves
        // nothing pending.
        writeAudit(*file, QStringLiteral("Иван"), QStringLiteral("Нов партньор"));
        QCOMPARE(file->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), 0);
        const QString details =
            file->scalar(QStringLiteral("SELECT details FROM audit_log WHERE action = 'Нов партньор'")).toString();
        QVERIFY2(details.contains(QStringLiteral("Доставчик")), qPrintable(details));
        // "Бета" occurs only in the row left from before the upgrade, so it shows whether that row
        // reached the log.
        QCOMPARE(details.contains(QStringLiteral("Бета")), !tableTakenOut);
    }

    void readOnlyTakesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("acme.bmk"));
        {
            // A single statement with no Transaction around it: no commit claims the change, so
            // the row is still pending when the file closes.
            auto file = Database::open(path);
            // Left pending outside any transaction.
            file->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('mail.host', 'x')"));
        }
        auto ro = Database::openReadOnly(path);
        // The rows cannot be removed from a file opened to read. Returning them would hand out the
        // same changes at each call, so the result is empty and the row stays for a connection
        // that can write.
        QCOMPARE(audit::takePending(*ro, 20), QString());
        QCOMPARE(ro->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_pending")).toInt(), 1);
    }
};

} // namespace

BRINMARK_TEST(TestAudit)
#include "tst_audit.moc"
