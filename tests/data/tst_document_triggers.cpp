/*
 * Runs single SQL statements against a freshly seeded in-memory database and checks whether the
 * database itself accepts or refuses them. The init slot builds a small set of posted and draft
 * documents, then closes January 2026, and stores their row ids under one-letter names. The data
 * table pairs a statement with the names to bind and the expected outcome; the test body executes
 * it in a transaction and compares snapshots taken before and after. A refusal must carry the
 * expected text and leave the guarded tables as they were, while an accepted statement must
 * visibly change them. One further test reopens the month and writes to it again.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

using namespace tolmo;

namespace {

// The rows below depend on these codes and ids: '4' is the one group account, used to provoke the
// group account refusal, 501, 503 and 702 are used by the document lines, and dimension 1 with
// value 1 is attached to an entry of P.
void seedTriggerCompany(const Database &db)
{
    db.execScript(QStringLiteral(
        "INSERT INTO accounts (code, parent_code, name, kind) VALUES\n"
        " ('4', NULL, 'Разчети', 'group'), ('411', '4', 'Клиенти', 'active'), ('501', NULL, 'Каса', 'active'),\n"
        " ('503', NULL, 'Банка', 'active'), ('702', NULL, 'Приходи', 'income');\n"
        "INSERT INTO dimensions (id, code, name) VALUES (1, 'obj', 'Обект');\n"
        "INSERT INTO dimension_values (id, dimension_id, code, name) VALUES (1, 1, 'S', 'София');\n"));
}

// Builds an unsaved document whose entries all debit 501 and credit 503. With lines = 2 the
// amounts are 1000 and 2000; with lines = 0 the document has no entries at all, which is how E is
// made.
Document memoOf(const QDate &date, int lines = 1)
{
    Document doc;
    doc.typeCode = QStringLiteral("МО");
    doc.date = date;
    for (int i = 0; i < lines; ++i) {
        EntryLine l;
        l.debit = QStringLiteral("501");
        l.credit = QStringLiteral("503");
        l.amount = Money{1000 * (i + 1)};
        doc.lines.append(l);
    }
    return doc;
}

// One item line on account 702, separate from the debit and credit entries of memoOf. P and D get
// it so that the item line statements have a row to update, move or delete.
QList<DocLine> oneItemLine()
{
    DocLine l;
    l.description = QStringLiteral("Услуга");
    l.base = Money{1000};
    l.vat = Money{200};
    l.dealCode = QStringLiteral("20");
    l.accountCode = QStringLiteral("702");
    return {l};
}

} // namespace

// The database guards posted documents and closed months by itself, whoever
// writes: these statements bypass every service on purpose.
class TestDocumentTriggers : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QHash<QString, qint64> ids; // P posted, D draft, E draft without lines, J posted and K draft in a closed month

    // Every row of the tables the triggers guard, to prove a refusal changed nothing.
    QString snapshot() const
    {
        // Concatenates the cells of each table in column order, with a fixed sort on the first two
        // columns so that two snapshots of unchanged data compare equal. Values pass through
        // toString, so NULL and empty text look the same here; a statement expected to succeed
        // must therefore make some other kind of change.
        QString text;
        for (const char *table : {"documents", "entries", "document_lines", "entry_dims", "periods"}) {
            QSqlQuery q = db->exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    text += q.value(i).toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
        return text;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so a statement
    // that succeeds in one row cannot affect the next. The order inside matters: documents are
    // filled before they are posted, and January is closed last.
    void init()
    {
        db = Database::openInMemory();
        seedTriggerCompany(*db);
        const DocumentRepository repo(*db);
        // Saves a draft, optionally gives it an item line, then posts it and returns its id. The
        // one seq argument supplies both the number text and the numeric sequence, so P gets "1"
        // and 1.
        const auto post = [&](const Document &doc, qint64 seq, bool withItems) {
            const qint64 id = repo.insertDraft(doc);
            if (withItems)
                repo.replaceDocLines(id, oneItemLine());
            // Posting comes after the lines are in place, because the statements below expect
            // inserts into a posted document's entries or item lines to be refused.
            repo.markPosted(id, QString::number(seq), seq, QStringLiteral("Мария"));
            return id;
        };
        Document withDims = memoOf(QDate(2026, 2, 10), 2);
        withDims.lines[0].dims = {{1, 1}};
        ids[QStringLiteral("P")] = post(withDims, 1, true);
        ids[QStringLiteral("D")] = repo.insertDraft(memoOf(QDate(2026, 2, 11)));
        repo.replaceDocLines(ids[QStringLiteral("D")], oneItemLine());
        ids[QStringLiteral("E")] = repo.insertDraft(memoOf(QDate(2026, 2, 12), 0));
        ids[QStringLiteral("J")] = post(memoOf(QDate(2026, 1, 20)), 2, false);
        ids[QStringLiteral("K")] = repo.insertDraft(memoOf(QDate(2026, 1, 21)));
        // P already has its storno after this, which is what makes the "second storno" row a
        // duplicate. The document is not in ids because no statement addresses it.
        Document storno = memoOf(QDate(2026, 2, 13));
        storno.typeCode = QStringLiteral("СТ");
        storno.stornoOf = ids[QStringLiteral("P")];
        repo.insertDraft(storno);
        // E now refers to D. This makes deleting D a foreign key violation, while E, which nothing
        // refers to, can still be deleted.
        db->exec(QStringLiteral("UPDATE documents SET related_doc_id = ? WHERE id = ?"),
                 {ids[QStringLiteral("D")], ids[QStringLiteral("E")]});
        // Must stay the last step: J and K are dated in January, and the "closed: insert" row
        // expects new documents in that month to be refused. February gets no periods row and is
        // expected to behave as open.
        db->exec(QStringLiteral("INSERT INTO periods (year, month, status) VALUES (2026, 1, 'closed')"));
    }
    // Drops the in-memory database with its contents. The ids map needs no clearing, since init
    // assigns all five names again.
    void cleanup() { db.reset(); }

    void statements_data()
    {
        // Each row streams its values in this column order. Qt Test converts plain string literals
        // to QString as UTF-8, so the Cyrillic messages can be written directly.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values"); // document names, bound in order
        QTest::addColumn<QString>("message");    // empty = allowed; "!..." = the database's own text contains it

        const QString changed = QStringLiteral("Осчетоводен документ не може да бъде променян.");
        const QString entries = QStringLiteral("Статиите на осчетоводен документ не могат да се променят.");
        const QString lines = QStringLiteral("Редовете на осчетоводен документ не могат да се променят.");
        const QString closed = QStringLiteral("Периодът е приключен.");

        QTest::newRow("posted: basis") << "UPDATE documents SET basis = 'x' WHERE id = ?" << QStringList{"P"} << changed;
        // 99 is not used by any seeded document, so a duplicate number cannot be the cause of the
        // refusal.
        QTest::newRow("posted: number_seq") << "UPDATE documents SET number_seq = 99 WHERE id = ?" << QStringList{"P"}
                                            << changed;
        QTest::newRow("posted: vat rate") << "UPDATE documents SET vat_rate_micros = 9000000 WHERE id = ?"
                                          << QStringList{"P"} << changed;
        QTest::newRow("posted: back to draft") << "UPDATE documents SET status = 'draft' WHERE id = ?"
                                               << QStringList{"P"} << changed;
        QTest::newRow("posted: requisite place") << "UPDATE documents SET place = 'Русе' WHERE id = ?"
                                                 << QStringList{"P"} << changed;
        // Names bind to the question marks from left to right: D becomes related_doc_id and P
        // selects the row.
        QTest::newRow("posted: related document") << "UPDATE documents SET related_doc_id = ? WHERE id = ?"
                                                  << QStringList{"D", "P"} << changed;
        QTest::newRow("posted: delete") << "DELETE FROM documents WHERE id = ?" << QStringList{"P"}
                                        << "Осчетоводен документ не може да бъде изтрит.";
        // The exception among the updates to a posted document: paid may change while the month is
        // open. The same update on J, in the closed month, is expected to fail further down.
        QTest::newRow("posted: paid mark is free") << "UPDATE documents SET paid = 1 WHERE id = ?"
                                                   << QStringList{"P"} << "";
        QTest::newRow("posted: due date") << "UPDATE documents SET due_date = '2026-03-01' WHERE id = ?"
                                          << QStringList{"P"} << changed;
        QTest::newRow("posted: currency") << "UPDATE documents SET currency = 'USD' WHERE id = ?"
                                          << QStringList{"P"} << changed;
        QTest::newRow("posted: poster") << "UPDATE documents SET posted_by = 'x' WHERE id = ?" << QStringList{"P"}
                                        << changed;

        QTest::newRow("entries: insert") << "INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                            "amount_cents) VALUES (?, 9, '501', '503', 1)"
                                         << QStringList{"P"} << entries;
        QTest::newRow("entries: update") << "UPDATE entries SET amount_cents = 1 WHERE document_id = ?"
                                         << QStringList{"P"} << entries;
        QTest::newRow("entries: line leaves a posted document")
            << "UPDATE entries SET document_id = ?, line_no = 9 WHERE document_id = ? AND line_no = 2"
            << QStringList{"D", "P"} << entries;
        // The reverse direction, from D into P. Together the two rows require the guard to look at
        // the document a line leaves as well as the one it joins.
        QTest::newRow("entries: line joins a posted document")
            << "UPDATE entries SET document_id = ?, line_no = 9 WHERE document_id = ?" << QStringList{"P", "D"}
            << entries;
        QTest::newRow("entries: delete") << "DELETE FROM entries WHERE document_id = ?" << QStringList{"P"} << entries;
        QTest::newRow("entries: draft line is free") << "UPDATE entries SET note = 'x' WHERE document_id = ?"
                                                     << QStringList{"D"} << "";
        // The SELECT finds the entry id from the document and line number, since ids holds only
        // document ids. It must match a row, because an insert of nothing would raise no error and
        // fail the expectation.
        QTest::newRow("entry values: insert") << "INSERT INTO entry_dims (entry_id, dimension_id, value_id) "
                                                 "SELECT id, 1, 1 FROM entries WHERE document_id = ? AND line_no = 2"
                                              << QStringList{"P"} << entries;
        QTest::newRow("entry values: delete") << "DELETE FROM entry_dims WHERE entry_id IN "
                                                 "(SELECT id FROM entries WHERE document_id = ?)"
                                              << QStringList{"P"} << entries;

        QTest::newRow("item lines: insert") << "INSERT INTO document_lines (document_id, line_no, description, "
                                               "quantity_micros, price_micros, base_cents, vat_rate_micros, vat_cents, "
                                               "deal_code, account_code) VALUES (?, 9, 'x', 1, 1, 1, 0, 0, '20', '702')"
                                            << QStringList{"P"} << lines;
        QTest::newRow("item lines: update") << "UPDATE document_lines SET base_cents = 1 WHERE document_id = ?"
                                            << QStringList{"P"} << lines;
        // No line filter is needed here, unlike for the entries, because P has a single item line.
        QTest::newRow("item lines: line leaves a posted document")
            << "UPDATE document_lines SET document_id = ?, line_no = 9 WHERE document_id = ?" << QStringList{"D", "P"}
            << lines;
        QTest::newRow("item lines: line joins a posted document")
            << "UPDATE document_lines SET document_id = ?, line_no = 9 WHERE document_id = ?" << QStringList{"P", "D"}
            << lines;
        QTest::newRow("item lines: delete") << "DELETE FROM document_lines WHERE document_id = ?" << QStringList{"P"}
                                            << lines;

        // January 31 is the last day of the closed month; the "open month after it" row uses
        // February 1, so the pair pins down the boundary.
        QTest::newRow("closed: insert") << "INSERT INTO documents (type_code, kind, doc_date) "
                                           "VALUES ('МО', 'order', '2026-01-31')"
                                        << QStringList{} << closed;
        QTest::newRow("closed: paid flag") << "UPDATE documents SET paid = 1 WHERE id = ?" << QStringList{"J"} << closed;
        QTest::newRow("closed: draft edit") << "UPDATE documents SET basis = 'x' WHERE id = ?" << QStringList{"K"}
                                            << closed;
        // K moves from January 21 to February 1, so only its old date is in the closed month. The
        // next row moves D from February 11 to January 31, where only the new date is. Both must
        // be refused, so checking one of the two dates would not be enough.
        QTest::newRow("closed: draft moved out") << "UPDATE documents SET doc_date = '2026-02-01' WHERE id = ?"
                                                 << QStringList{"K"} << closed;
        QTest::newRow("closed: draft moved in") << "UPDATE documents SET doc_date = '2026-01-31' WHERE id = ?"
                                                << QStringList{"D"} << closed;
        QTest::newRow("closed: draft delete") << "DELETE FROM documents WHERE id = ?" << QStringList{"K"} << closed;
        QTest::newRow("open month after it") << "INSERT INTO documents (type_code, kind, doc_date) "
                                                "VALUES ('МО', 'order', '2026-02-01')"
                                             << QStringList{} << "";

        // A number is supplied so that the missing entries of E are what stops the posting. The
        // "posted without number" row is the counterpart: D has an entry but its number is NULL.
        QTest::newRow("post without entry lines") << "UPDATE documents SET status = 'posted', number = '5' WHERE id = ?"
                                                  << QStringList{"E"}
                                                  << "Документ без статии не може да бъде осчетоводен.";
        // Targets draft D, whose entries may be edited, so that the account kind decides the
        // outcome and not the guard on posted documents.
        QTest::newRow("group account") << "INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                          "amount_cents) VALUES (?, 9, '4', '503', 1)"
                                       << QStringList{"D"} << "Не може да се осчетоводява по групова сметка.";
        QTest::newRow("group account on the credit side")
            << "INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
               "amount_cents) VALUES (?, 9, '503', '4', 1)"
            << QStringList{"D"} << "Не може да се осчетоводява по групова сметка.";
        // From here some refusals come from table constraints, whose wording belongs to SQLite, so
        // the leading "!" asks for a partial match.
        QTest::newRow("debit equals credit") << "INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                                "amount_cents) VALUES (?, 9, '501', '501', 1)"
                                             << QStringList{"D"} << "!CHECK constraint failed";
        QTest::newRow("amount 0") << "INSERT INTO entries (document_id, line_no, debit_code, credit_code, "
                                     "amount_cents) VALUES (?, 9, '501', '503', 0)"
                                  << QStringList{"D"} << "!CHECK constraint failed";
        QTest::newRow("posted without number") << "UPDATE documents SET status = 'posted', number = NULL WHERE id = ?"
                                               << QStringList{"D"} << "!CHECK constraint failed";
        QTest::newRow("second storno") << "INSERT INTO documents (type_code, kind, doc_date, storno_of) "
                                          "VALUES ('СТ', 'storno', '2026-02-14', ?)"
                                       << QStringList{"P"} << "!UNIQUE constraint failed";
        // The number belongs to a posted document, which a REPLACE would delete.
        QTest::newRow("number twice in a type") << "UPDATE documents SET number_seq = 1 WHERE id = ?"
                                                << QStringList{"D"}
                                                << "Осчетоводен документ не може да бъде изтрит или заменен.";
        // D is a draft in an open month, so neither of those guards applies; the reference from E
        // set up in init is what blocks the delete.
        QTest::newRow("draft named by another document") << "DELETE FROM documents WHERE id = ?" << QStringList{"D"}
                                                         << "!FOREIGN KEY constraint failed";
        QTest::newRow("plain draft delete") << "DELETE FROM documents WHERE id = ?" << QStringList{"E"} << "";
    }
    void statements()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        QFETCH(QString, message);

        QVariantList bound;
        // A name missing from ids would yield 0, so a misspelled one would bind an id that matches
        // no seeded document.
        for (const QString &name : values)
            bound << ids.value(name);
        const QString before = snapshot();
        QString got;
        try {
            // The commit is inside the try block so that a DbError thrown at that point is also
            // recorded in got. When one is thrown, tx is destroyed during unwinding, before the
            // catch body and therefore before the second snapshot.
            Transaction tx(*db);
            db->exec(sql, bound);
            tx.commit();
        } catch (const DbError &e) {
            got = e.message;
        }
        if (message.isEmpty()) {
            QCOMPARE(got, QString());
            // Absence of an error is not enough: an UPDATE or DELETE that matches no rows also
            // succeeds, and this check exposes it.
            QVERIFY(snapshot() != before);
        } else {
            if (message.startsWith(QLatin1Char('!')))
                QVERIFY2(got.contains(message.mid(1)), qPrintable(got));
            else
                QCOMPARE(got, message); // the trigger's sentence itself, nothing of the driver around it
            // Reached after the text has matched, this shows that the refused statement left no
            // partial effect in the five tables.
            QCOMPARE(snapshot(), before);
        }
    }

    // Shows that the refusals follow the current status of the period. The paid update on J and
    // the delete of K are both refused while January is closed; here a DbError from either would
    // fail the test.
    void reopenedMonthTakesWritesAgain()
    {
        db->exec(QStringLiteral("UPDATE periods SET status = 'open' WHERE year = 2026 AND month = 1"));
        db->exec(QStringLiteral("UPDATE documents SET paid = 1 WHERE id = ?"), {ids.value(QStringLiteral("J"))});
        db->exec(QStringLiteral("DELETE FROM documents WHERE id = ?"), {ids.value(QStringLiteral("K"))});
        // J and K were the two January documents, so deleting K leaves 1. The LIKE pattern works
        // on dates stored as year-month-day text.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE doc_date LIKE '2026-01-%'")).toInt(), 1);
    }
};

} // namespace

// The .moc include that follows has to stay in this source file, since the Q_OBJECT class is
// defined here and not in a header.
BRINMARK_TEST(TestDocumentTriggers)
#include "tst_document_triggers.moc"
