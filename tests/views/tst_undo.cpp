#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/DocumentRepository.h"
#include "services/documents/DocumentService.h"
#include "views/Undo.h"

#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

namespace {

UndoMemory remembered(const QString &kind, qint64 id, const QString &label)
{
    UndoMemory memory;
    memory.remember(kind, id, label);
    return memory;
}

} // namespace

class TestUndo : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    const QDate today{2026, 3, 20};

    qint64 postedDocument() const
    {
        const qint64 id = test::insertDraft(*db, QDate(2026, 3, 10));
        const IdResult posted = DocumentService(*db, test::chief, PostingAccounts::standard()).post(id);
        if (!posted.ok())
            qFatal("cannot post the test document: %s", qPrintable(posted.error));
        return id;
    }
    int stornoCount(qint64 id) const
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM documents WHERE storno_of = ?"), {id}).toInt();
    }
    bool exists(qint64 id) const
    {
        return DocumentRepository(*db).load(id).has_value();
    }

private Q_SLOTS:
    void init() { db = test::openCompany(); }
    void cleanup() { db.reset(); }

    void memory()
    {
        UndoMemory memory = remembered(QStringLiteral("draft"), 0, QStringLiteral("X"));
        QVERIFY(memory.label.isEmpty());
        QVERIFY(memory.isEmpty());

        memory.remember(QStringLiteral("posted"), 7, QStringLiteral("ФА 7"));
        QCOMPARE(memory.label, QStringLiteral("ФА 7"));
        QCOMPARE(memory.documentId, qint64(7));
        QVERIFY(!memory.isEmpty());

        // Only the last action is remembered.
        memory.remember(QStringLiteral("draft"), 8, QStringLiteral("МО"));
        QCOMPARE(memory.kind, QStringLiteral("draft"));
        QCOMPARE(memory.label, QStringLiteral("МО"));

        memory.clear();
        QVERIFY(memory.isEmpty());
        QVERIFY(memory.kind.isEmpty() && memory.label.isEmpty());
    }

    void question()
    {
        // The question names the storno the company's setting makes and its
        // day: today in the document's month, else the month's last day.
        const qint64 id = postedDocument();
        const UndoMemory posted = remembered(QStringLiteral("posted"), id, QStringLiteral("МО 1"));
        QCOMPARE(undoQuestion(*db, test::chief, posted, today),
                 QStringLiteral("МО 1 е осчетоводен и не се изтрива. Ще бъде сторниран с червено сторно с дата 20.03.2026."));
        QCOMPARE(undoQuestion(*db, test::chief, posted, QDate(2026, 5, 4)),
                 QStringLiteral("МО 1 е осчетоводен и не се изтрива. Ще бъде сторниран с червено сторно с дата 31.03.2026."));
        db->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('storno_reverse', '1')"));
        QCOMPARE(undoQuestion(*db, test::chief, posted, today),
                 QStringLiteral("МО 1 е осчетоводен и не се изтрива. Ще бъде сторниран с обратна статия с дата 20.03.2026."));
        QCOMPARE(undoQuestion(*db, test::chief, remembered(QStringLiteral("draft"), id, QStringLiteral("МО")), today), QString());
        QCOMPARE(undoQuestion(*db, test::chief, UndoMemory(), today), QString());
    }

    void nothingRemembered()
    {
        const UndoOutcome outcome = undoDocument(*db, test::chief, UndoMemory(), today);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.text.isEmpty());
    }

    void documentGone()
    {
        const qint64 id = test::insertDraft(*db, QDate(2026, 3, 10));
        DocumentRepository(*db).deleteDraft(id);
        const UndoOutcome outcome = undoDocument(*db, test::chief, remembered(QStringLiteral("draft"), id, QStringLiteral("МО")), today);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.text, QStringLiteral("МО вече не съществува."));
    }

    // A draft that was posted from the journal after it was saved is not
    // reversed by the undo of its saving.
    void draftPostedMeanwhile()
    {
        const qint64 id = postedDocument();
        const UndoOutcome outcome =
            undoDocument(*db, test::chief, remembered(QStringLiteral("draft"), id, QStringLiteral("МО 1")), today);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.text, QStringLiteral("МО 1 междувременно е осчетоводен: сторнирайте го от „Операции“."));
        QVERIFY(DocumentRepository(*db).load(id)->posted);
        QCOMPARE(stornoCount(id), 0);
    }

    void undoDraft()
    {
        const qint64 id = test::insertDraft(*db, QDate(2026, 3, 10));
        const UndoOutcome outcome =
            undoDocument(*db, test::chief, remembered(QStringLiteral("draft"), id, QStringLiteral("МО")), today);
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QCOMPARE(outcome.text, QStringLiteral("Отменено: черновата МО е изтрита."));
        QVERIFY(!exists(id));
    }

    void undoPosted()
    {
        const qint64 id = postedDocument();
        const UndoOutcome outcome =
            undoDocument(*db, test::chief, remembered(QStringLiteral("posted"), id, QStringLiteral("МО 1")), today);
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QCOMPARE(outcome.text, QStringLiteral("Отменено: МО 1 е сторниран."));
        QCOMPARE(stornoCount(id), 1);
        const qint64 storno =
            db->scalar(QStringLiteral("SELECT id FROM documents WHERE storno_of = ?"), {id}).toLongLong();
        const std::optional<Document> reversal = DocumentRepository(*db).load(storno);
        QVERIFY(reversal && reversal->posted);
        QCOMPARE(reversal->date, today);
        QVERIFY(DocumentRepository(*db).load(id)->reversed);

        // The same memory again: the service refuses a second storno.
        const UndoOutcome again =
            undoDocument(*db, test::chief, remembered(QStringLiteral("posted"), id, QStringLiteral("МО 1")), today);
        QVERIFY(!again.ok);
        QCOMPARE(stornoCount(id), 1);
    }

    void stornoRefusedByRights()
    {
        const qint64 id = postedDocument();
        const UndoOutcome outcome =
            undoDocument(*db, test::auditor, remembered(QStringLiteral("posted"), id, QStringLiteral("МО 1")), today);
        QVERIFY(!outcome.ok);
        QCOMPARE(stornoCount(id), 0);
        QVERIFY2(outcome.text.startsWith(QStringLiteral("Нямате право за това действие: ")), qPrintable(outcome.text));
    }
};

} // namespace

BRINMARK_TEST(TestUndo)
#include "tst_undo.moc"
