// The journal of the operations tab without its window: rows, expansion,
// selection and the search text over loaded documents; the T-account and
// reconciliation figures; the five journal actions with their rights,
// messages and undo memory.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "LedgerFixture.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/JournalReader.h"
#include "services/common/Access.h"
#include "services/documents/DocumentQuery.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "views/documents/Journal.h"
#include "views/documents/JournalActions.h"
#include "views/documents/JournalSearch.h"
#include "views/documents/TAccounts.h"

#include <QMutex>
#include <QTest>
#include <QThread>

#include <limits>

namespace {

using namespace tolmo;
using namespace tolmo::test;
using tolmo::views::Journal;
using tolmo::views::JournalRole;

namespace {

const QChar nbsp(0x00A0);

Document doc(qint64 id, const QString &type, const QString &number, int lines, bool posted = true)
{
    Document d;
    d.id = id;
    d.typeCode = type;
    d.number = number;
    d.date = QDate(2026, 3, int(id % 28) + 1);
    d.partnerName = QStringLiteral("Партньор %1").arg(id);
    d.basis = QStringLiteral("Основание %1").arg(id);
    if (id == 2)
        d.partnerName = QStringLiteral("Name Ltd");
    d.posted = posted;
    for (int i = 0; i < lines; ++i) {
        EntryLine l;
        l.debit = QStringLiteral("60%1").arg(i + 1);
        l.credit = QStringLiteral("401");
        l.amount = Money{(id * 100 + i + 1) * 100};
        l.note = QStringLiteral("Статия %1.%2").arg(id).arg(i + 1);
        d.lines.append(l);
    }
    return d;
}

// The rows as "id" for a document row and "id.line" for an entry line.
QStringList rowsOf(const Journal &j)
{
    QStringList out;
    for (int r = 0; r < j.rowCount(); ++r) {
        const auto [id, line] = j.keyOf(r);
        out << (line < 0 ? QString::number(id) : QStringLiteral("%1.%2").arg(id).arg(line));
    }
    return out;
}

QString text(const Journal &j, int row, JournalRole role)
{
    return j.value(row, role).toString();
}

// A few months of documents for the journal's pages: invoices of four
// partners, rents with notes and bases, a payment, and drafts that carry
// VAT, one of them an acquisition abroad, one of an earlier year.
void pagedMonths(const Database &db)
{
    QString text;
    for (int i = 0; i < 14; ++i) {
        text += QStringLiteral("2026-0%1-%2 МО 411/702 %3,00 Клиент %4 ООД\n+ 411/4532 %5,00\n")
                    .arg(2 + i % 3)
                    .arg(10 + i % 5)
                    .arg(100 + 10 * i)
                    .arg(i % 4)
                    .arg(20 + i);
        if (i % 3 == 0)
            text += QStringLiteral("2026-03-%1 МО 602/401 120,00 Acme Ltd\n~ Наем за месеца\n: Аванс %2\n")
                        .arg(10 + i)
                        .arg(i);
    }
    text += QStringLiteral("2026-03-20 МО 501/411 1000,00 Клиент 2 ООД\n");
    loadLedger(db, text);
    // Two invoices whose totals are their VAT base and VAT, one of them
    // an acquisition abroad that counts its base alone; drafts, so that
    // they may still be changed here.
    const qint64 invoice = insertDraft(db, QDate(2026, 3, 6));
    const qint64 abroad = insertDraft(db, QDate(2026, 2, 11));
    insertDraft(db, QDate(2025, 1, 12));
    db.exec(QStringLiteral("UPDATE documents SET vat_base_cents = 20000, vat_amount_cents = 4000, "
                           "created_by = 'иван' WHERE id = ?"),
            {invoice});
    db.exec(QStringLiteral("UPDATE documents SET kind = 'vop', vat_base_cents = 20000, vat_amount_cents = 4000 "
                           "WHERE id = ?"),
            {abroad});
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- rows, expansion and selection ----
    void firstLoadExpandsEverything()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("0000000001"), 2), doc(2, QStringLiteral("МО"), QString(), 1),
                   doc(3, QStringLiteral("ФА"), QStringLiteral("0000001203"), 0)},
                  {{QStringLiteral("601"), QStringLiteral("Разходи за материали")}});
        QCOMPARE(rowsOf(j), (QStringList{"1", "1.0", "1.1", "2", "2.0", "3"}));
        QVERIFY(j.allExpanded());
        QCOMPARE(j.documentCount(), 3);
        QCOMPARE(text(j, 0, JournalRole::DocNumber), QStringLiteral("№ 0000000001"));
        QCOMPARE(text(j, 3, JournalRole::DocNumber), QStringLiteral("без номер"));
        QCOMPARE(text(j, 5, JournalRole::DocNumber), QStringLiteral("№ 0000001203"));
        QCOMPARE(text(j, 1, JournalRole::DebitName), QStringLiteral("Разходи за материали"));
        QCOMPARE(text(j, 1, JournalRole::CreditName), QString());
        QCOMPARE(text(j, 2, JournalRole::NumberLabel), QStringLiteral("1.2"));
        QVERIFY(!j.value(j.rowCount(), JournalRole::IsDocument).isValid());
        QVERIFY(!j.value(0, JournalRole::Note).isValid());
        QVERIFY(!j.value(1, JournalRole::Date).isValid());
        QCOMPARE(j.firstDocumentId(), qint64(1));
    }

    void collapseSurvivesReloadsAndNewDocumentsFollowExpandAll()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("МО"), QStringLiteral("2"), 1)}, {});
        j.toggle(2);
        QCOMPARE(rowsOf(j), (QStringList{"1", "1.0", "2"}));
        QVERIFY(!j.allExpanded());
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("МО"), QStringLiteral("2"), 1)}, {});
        QCOMPARE(rowsOf(j), (QStringList{"1", "1.0", "2"}));

        j.setAllExpanded(false);
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(4, QStringLiteral("МО"), QStringLiteral("4"), 1)}, {});
        QCOMPARE(rowsOf(j), (QStringList{"1", "4"}));
        j.setAllExpanded(true);
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(4, QStringLiteral("МО"), QStringLiteral("4"), 1),
                   doc(5, QStringLiteral("МО"), QStringLiteral("5"), 1)},
                  {});
        QCOMPARE(rowsOf(j), (QStringList{"1", "1.0", "4", "4.0", "5", "5.0"}));
    }

    void selectionOfRowsAndLines()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 2), doc(2, QStringLiteral("МО"), QStringLiteral("2"), 0)}, {});
        j.select(1, 1);
        QVERIFY(!j.value(0, JournalRole::Selected).toBool());
        QVERIFY(j.value(2, JournalRole::Selected).toBool());
        QCOMPARE(j.selectedDebit(), QStringLiteral("602"));
        j.toggle(1); // collapses and selects the document row
        QCOMPARE(j.selectedLine(), -1);
        QCOMPARE(rowsOf(j), (QStringList{"1", "2"}));
        QVERIFY(j.value(0, JournalRole::Selected).toBool());
        QCOMPARE(j.selectedDebit(), QStringLiteral("601")); // the first line of the document
        j.select(1, 5);
        QCOMPARE(j.selectedDebit(), QStringLiteral("601"));
        QCOMPARE(j.selectedCredit(), QStringLiteral("401"));
        j.select(2);
        QCOMPARE(j.selectedDebit(), QString());
        QVERIFY(j.selectionIsDraft() == false);

        // A search that hides the selection drops it, and the selection
        // does not come back when the search is cleared; a reload without
        // the document clears it too.
        QVERIFY(!j.setFilter(QStringLiteral("Партньор 1")));
        QCOMPARE(j.selectedId(), qint64(0));
        QVERIFY(!j.selectedDocument());
        QVERIFY(!j.selectionCanClone());
        j.select(2);
        QCOMPARE(j.selectedId(), qint64(0));
        QVERIFY(!j.setFilter(QString()));
        QCOMPARE(j.selectedId(), qint64(0));
        j.select(2);
        QVERIFY(!j.setFilter(QStringLiteral("Основание")));
        QCOMPARE(j.selectedId(), qint64(2)); // still shown, still selected
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 2)}, {});
        QCOMPARE(j.selectedId(), qint64(0));
        QVERIFY(!j.selectedDocument());
        j.select(77);
        QVERIFY(!j.selectedDocument());
        QCOMPARE(j.selectionReference(), QString());
    }

    void statusAndCommandsOfTheSelection_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<qint64>("stornoOf");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("canStorno");
        QTest::addColumn<bool>("canClone");
        QTest::newRow("draft") << "МО" << false << false << qint64(0) << "Чернова" << "draft" << false << true;
        QTest::newRow("draft of type СТ") << "СТ" << false << false << qint64(0) << "Чернова" << "draft" << false << true;
        QTest::newRow("reversed") << "ФА" << true << true << qint64(0) << "Сторниран" << "reversed" << false << true;
        QTest::newRow("the storno") << "СТ" << true << false << qint64(9) << "Сторно" << "storno" << false << false;
        QTest::newRow("posted") << "ФА" << true << false << qint64(0) << "Осчетоводен" << "posted" << true << true;
    }

    void statusAndCommandsOfTheSelection()
    {
        QFETCH(QString, type);
        QFETCH(bool, posted);
        QFETCH(bool, reversed);
        QFETCH(qint64, stornoOf);
        Document d = doc(1, type, QStringLiteral("0000000123"), 1, posted);
        d.reversed = reversed;
        d.stornoOf = stornoOf;
        Journal j;
        j.replace({d}, {});
        j.select(1);
        QTEST(text(j, 0, JournalRole::Status), "status");
        QTEST(text(j, 0, JournalRole::StatusKey), "key");
        QTEST(j.selectionCanStorno(), "canStorno");
        QTEST(j.selectionCanClone(), "canClone");
        QCOMPARE(j.selectionIsDraft(), !posted);
        QCOMPARE(j.selectionReference(), type + QStringLiteral(" 123"));
    }

    // ---- the search text ----
    void searchFiltersInMemoryUntilTheDatesChange()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("МО"), QStringLiteral("2"), 2),
                   doc(3, QStringLiteral("МО"), QStringLiteral("3"), 1), doc(4, QStringLiteral("МО"), QStringLiteral("4"), 2)},
                  {});
        QCOMPARE(text(j, j.rowOf(4, 1), JournalRole::NumberLabel), QStringLiteral("4.2"));
        QVERIFY(!j.setFilter(QStringLiteral("статия")));
        QCOMPARE(j.documentCount(), 4);
        // Totals 101,00, 403,00, 301,00 and 803,00.
        QVERIFY(!j.setFilter(QStringLiteral("<400,00")));
        QCOMPARE(j.documentCount(), 2);
        QCOMPARE(rowsOf(j), (QStringList{"1", "1.0", "3", "3.0"}));
        QVERIFY(!j.setFilter(QStringLiteral("401 основание")));
        QCOMPARE(j.documentCount(), 4);
        QVERIFY(j.setFilter(QStringLiteral("3.2026")));
        QVERIFY(!j.setFilter(QStringLiteral("3.2026 Партньор")));
        QVERIFY(j.setFilter(QString()));
        const views::JournalRange range = views::journalRange(DocumentQuery::parse(QStringLiteral("3.2025")), QDate(2026, 12, 1));
        QCOMPARE(range.from, QDate(2025, 3, 1));
        QCOMPARE(range.to, QDate(2025, 3, 31));
        const views::JournalRange open = views::journalRange(DocumentQuery::parse(QStringLiteral("Фирма")), QDate(2026, 12, 1));
        QCOMPARE(open.from, QDate(2026, 12, 1));
        QVERIFY(!open.to.isValid());
    }

    // "чернови" reads the drafts alone, of every date unless the text names
    // some; the other words filter them in memory, and leaving the word out
    // reads the period again.
    void draftsWordReadsTheDrafts_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("drafts");
        QTest::newRow("every date") << "чернови" << QDate() << QDate() << true;
        QTest::newRow("of a month") << "чернови 3.2025" << QDate(2025, 3, 1) << QDate(2025, 3, 31) << true;
        QTest::newRow("without the word") << "Фирма" << QDate(2026, 12, 1) << QDate() << false;
    }

    void draftsWordReadsTheDrafts()
    {
        QFETCH(QString, search);
        const views::JournalRange range = views::journalRange(DocumentQuery::parse(search), QDate(2026, 12, 1));
        QTEST(range.from, "from");
        QTEST(range.to, "to");
        QTEST(range.drafts, "drafts");
    }

    void draftsWordFiltersTheDrafts()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("МО"), QString(), 1, false),
                   doc(3, QStringLiteral("МО"), QString(), 1, false)},
                  {});
        QVERIFY(j.setFilter(QStringLiteral("чернови")));
        j.replace(j.documents(), {});
        QCOMPARE(rowsOf(j), (QStringList{"2", "2.0", "3", "3.0"}));
        QVERIFY(!j.setFilter(QStringLiteral("чернови партньор 3")));
        QCOMPARE(rowsOf(j), (QStringList{"3", "3.0"}));
        QVERIFY(j.setFilter(QStringLiteral("партньор")));
    }

    // Typing letter by letter filters only the documents still shown; the
    // rows are always those of the same text typed at once.
    void typingGivesTheRowsOfTheWholeText()
    {
        QList<Document> docs;
        for (int i = 1; i <= 30; ++i)
            docs.append(doc(i, i % 3 ? QStringLiteral("МО") : QStringLiteral("ФА"), QString::number(i), i % 4));
        Journal typing;
        typing.replace(docs, {});
        const QStringList steps = {"П", "Па", "Пар", "Партньор 1", "Партньор 12", "Партньор 1", "Партньор 1 6",
                                   "Партньор 1 60", "Партньор 1 602", "2", "20", "201", "Статия", "Статия >300",
                                   "статия >300 2", "@мария", "", "фактура", "фактура 1", "ст"};
        for (const QString &text : steps) {
            typing.setFilter(text);
            Journal fresh;
            fresh.replace(docs, {});
            fresh.setFilter(text);
            QVERIFY2(rowsOf(typing) == rowsOf(fresh), qPrintable(text));
        }
    }

    void numberLabelsCountVisibleDocuments()
    {
        Journal j;
        j.replace({doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("МО"), QStringLiteral("2"), 1),
                   doc(3, QStringLiteral("МО"), QStringLiteral("3"), 1), doc(4, QStringLiteral("МО"), QStringLiteral("4"), 2)},
                  {});
        QCOMPARE(text(j, j.rowOf(4, 1), JournalRole::NumberLabel), QStringLiteral("4.2"));
        j.setFilter(QStringLiteral("няма-такава-дума"));
        QCOMPARE(j.rowCount(), 0);
        j.setFilter(QStringLiteral(">200,00")); // totals 101, 201, 301 and 803: the first is hidden
        QCOMPARE(j.documentCount(), 3);
        QCOMPARE(text(j, j.rowOf(4, 1), JournalRole::NumberLabel), QStringLiteral("3.2"));
        QCOMPARE(j.rowOf(1, -1), -1);
    }

    // The prepared texts of the journal answer as the plain match does.
    void preparedMatchingEqualsPlainMatching_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("word any case") << "ПАРТНЬОР";
        QTest::newRow("latin case") << "мо 1";
        QTest::newRow("account") << "602";
        QTest::newRow("whole euros") << "201";
        QTest::newRow("amount and word") << ">=300 статия";
        QTest::newRow("title") << "фактура";
        QTest::newRow("nothing") << "няма-такова";
        QTest::newRow("latin capitals") << "NAME";
        QTest::newRow("across two parts") << "1основание";
    }

    void preparedMatchingEqualsPlainMatching()
    {
        QFETCH(QString, search);
        const DocumentQuery query = DocumentQuery::parse(search);
        const QStringList folded = query.foldedWords();
        for (const Document &d : {doc(1, QStringLiteral("МО"), QStringLiteral("1"), 1), doc(2, QStringLiteral("ФА"), QStringLiteral("2"), 2),
                                  doc(3, QStringLiteral("МО"), QString(), 0)})
        {
            QCOMPARE(query.matches(d, DocumentQuery::foldedSearchText(d), folded), query.matches(d));
            SearchTextFolder fold;
            QCOMPARE(query.matches(d, fold(d), folded), query.matches(d));
        }
    }

    // The journal's own reader gives what the document repository gives,
    // of every header and of the lines' accounts, amounts and notes, over
    // closed and open ranges, of every document or of the drafts alone, and
    // of the first page of them.
    void journalReaderReadsWhatTheRepositoryReads_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("drafts");
        QTest::addColumn<int>("limit");
        QTest::newRow("March") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << false << -1;
        QTest::newRow("from March on") << QDate(2026, 3, 1) << QDate() << false << -1;
        QTest::newRow("everything") << QDate() << QDate() << false << -1;
        QTest::newRow("nothing") << QDate(2030, 1, 1) << QDate(2030, 1, 31) << false << -1;
        QTest::newRow("first page from March on") << QDate(2026, 3, 1) << QDate() << false << 2;
        QTest::newRow("drafts of every date") << QDate() << QDate() << true << -1;
        QTest::newRow("drafts of March") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << true << -1;
        QTest::newRow("first page of the drafts") << QDate() << QDate() << true << 1;
    }

    void journalReaderReadsWhatTheRepositoryReads()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, drafts);
        QFETCH(int, limit);
        DocumentCompany c;
        const Database &db = *c.db;
        const QList<qint64> ids = loadLedger(db, QStringLiteral("2026-02-27 МО 411/702 10,00 Клиент ООД\n"
                                                                "2026-03-05 МО 501/702 1000,00\n+ 501/4532 200,00\n"
                                                                "2026-03-05 МО 401/501 5,00 Доставчик ЕООД\n"
                                                                "2026-04-01 МО 602/401 7,00\n"));
        insertDraft(db, QDate(2026, 3, 6));
        insertDraft(db, QDate(2026, 1, 12));
        const IdResult storno = c.service().storno(ids.at(2), QDate(2026, 3, 20));
        QVERIFY2(storno.ok(), qPrintable(storno.error));
        QList<Document> expected = DocumentRepository(db).list(from, to);
        if (drafts)
            expected.removeIf([](const Document &d) { return d.posted; });
        if (limit >= 0 && expected.size() > limit)
            expected.resize(limit);
        const QList<Document> actual =
            readJournalDocuments(db, from, to, drafts ? JournalDocuments::drafts : JournalDocuments::all, limit);
        QVERIFY(!expected.isEmpty() || from.year() == 2030);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            const Document &a = actual.at(i);
            const Document &e = expected.at(i);
            QCOMPARE(a.id, e.id);
            QCOMPARE(a.typeCode, e.typeCode);
            QCOMPARE(a.kind, e.kind);
            QCOMPARE(a.number, e.number);
            QCOMPARE(a.date, e.date);
            QCOMPARE(a.partnerName, e.partnerName);
            QCOMPARE(a.basis, e.basis);
            QCOMPARE(a.posted, e.posted);
            QCOMPARE(a.stornoOf, e.stornoOf);
            QCOMPARE(a.reversed, e.reversed);
            QCOMPARE(a.createdBy, e.createdBy);
            QCOMPARE(a.postedBy, e.postedBy);
            QCOMPARE(a.total(), e.total());
            QCOMPARE(describe(a.lines), describe(e.lines));
            for (qsizetype l = 0; l < a.lines.size(); ++l) {
                QCOMPARE(a.lines.at(l).note, e.lines.at(l).note);
            }
        }
    }

    // ---- reading a page at a time ----
    // A busy year is read a page at a time, each page by one statement with
    // the search in it. Read to its end, page by page, it gives the rows,
    // numbers, totals and counts that the whole range read at once and
    // filtered in memory gives; and every row already shown stays the same
    // row as the pages follow.
    void pagesGiveTheRowsOfTheWholeReading_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("page");
        QTest::newRow("everything, pages of 3") << "" << 3;
        QTest::newRow("everything, page of 1") << "" << 1;
        QTest::newRow("partner word") << "клиент" << 2;
        QTest::newRow("partner in capitals") << "КЛИЕНТ 3" << 2;
        QTest::newRow("latin partner") << "acme" << 2;
        QTest::newRow("account code") << "4532" << 2;
        QTest::newRow("account or whole euros") << "411" << 3;
        QTest::newRow("whole euros of a line") << "120" << 2;
        QTest::newRow("note") << "наем" << 2;
        QTest::newRow("basis") << "АВАНС" << 2;
        QTest::newRow("title") << "мемориален" << 4;
        QTest::newRow("number") << "17" << 2;
        QTest::newRow("who posted") << "@FixT" << 3;
        QTest::newRow("bare amount") << "1000,00" << 2;
        QTest::newRow("amount of a VAT invoice") << "=240,00" << 2;
        QTest::newRow("amount of a VAT invoice abroad") << "=200,00" << 2;
        QTest::newRow("at least") << ">=150" << 2;
        QTest::newRow("range and word") << "100..500 клиент" << 2;
        QTest::newRow("less") << "<125,00" << 2;
        QTest::newRow("user") << "@ИВАН" << 2;
        QTest::newRow("two words") << "клиент 702" << 1;
        QTest::newRow("month") << "3.2026" << 2;
        QTest::newRow("month and word") << "3.2026 клиент" << 1;
        QTest::newRow("drafts") << "чернови" << 1;
        QTest::newRow("nothing found") << "няма-такава" << 2;
        QTest::newRow("like and percent are plain letters") << "%_" << 2;
    }

    void pagesGiveTheRowsOfTheWholeReading()
    {
        QFETCH(QString, search);
        QFETCH(int, page);
        DocumentCompany c;
        const Database &db = *c.db;
        pagedMonths(db);
        QVERIFY(addJournalSearchFunctions(db));

        const views::JournalRange range = views::journalRange(DocumentQuery::parse(search), QDate(2026, 1, 1));
        Journal whole;
        whole.setFilter(search);
        whole.replace(views::readJournal(db, range));
        QVERIFY(whole.documentCount() > 0 || search == QStringLiteral("няма-такава") || search == QStringLiteral("%_"));

        // The statement alone finds those documents, none more.
        QStringList bySql;
        for (const Document &d : readJournalDocuments(db, range.from, range.to,
                                                      range.drafts ? JournalDocuments::drafts : JournalDocuments::all,
                                                      -1, nullptr, {},
                                                      views::journalCondition(DocumentQuery::parse(search), true)))
            bySql << QString::number(d.id);
        QStringList shown;
        for (const QString &row : rowsOf(whole)) {
            if (!row.contains(QLatin1Char('.')))
                shown << row;
        }
        QCOMPARE(bySql, shown);

        Journal paged;
        paged.setFilter(search);
        QCOMPARE(paged.load(db, range, page), QString());
        QVERIFY(paged.documentCount() <= page);
        const auto sameRows = [&](int rows) {
            for (int r = 0; r < rows; ++r) {
                for (int role = 0; role < int(JournalRole::Count); ++role) {
                    if (paged.value(r, JournalRole(role)) != whole.value(r, JournalRole(role)))
                        return false;
                }
            }
            return true;
        };
        int fetches = 0;
        while (paged.canFetchMore()) {
            QVERIFY(paged.rowCount() < whole.rowCount() || paged.documentCount() == whole.documentCount());
            QVERIFY(sameRows(paged.rowCount()));
            QString error;
            views::JournalRead more = paged.readMore(db, page, &error);
            QCOMPARE(error, QString());
            const int before = paged.rowCount();
            const int added = paged.rowsAdded(more);
            paged.append(std::move(more));
            QCOMPARE(paged.rowCount(), before + added);
            QVERIFY(++fetches < 100);
        }
        QCOMPARE(rowsOf(paged), rowsOf(whole));
        QVERIFY(sameRows(whole.rowCount()));
        QCOMPARE(paged.documentCount(), whole.documentCount());
        QCOMPARE(paged.firstDocumentId(), whole.firstDocumentId());
        if (search.isEmpty())
            QVERIFY(fetches >= 3);
    }

    // A window of two pages read down to the end and back up to the top,
    // a page at a time, holds at each step the rows, values and places of
    // the whole reading there, and reads no page twice on the way down.
    void aWindowOfPagesDownAndBackUp_data() { pagesGiveTheRowsOfTheWholeReading_data(); }

    void aWindowOfPagesDownAndBackUp()
    {
        QFETCH(QString, search);
        QFETCH(int, page);
        DocumentCompany c;
        const Database &db = *c.db;
        pagedMonths(db);
        QVERIFY(addJournalSearchFunctions(db));
        const views::JournalRange range = views::journalRange(DocumentQuery::parse(search), QDate(2026, 1, 1));
        Journal whole;
        whole.setFilter(search);
        whole.replace(views::readJournal(db, range));
        // The rows of the whole reading, each with its values.
        QList<QVariantList> wholeRows;
        for (int r = 0; r < whole.rowCount(); ++r) {
            QVariantList values;
            for (int role = 0; role < int(JournalRole::Count); ++role)
                values << whole.value(r, JournalRole(role));
            wholeRows << values;
        }
        const int keep = 2 * page;
        Journal paged;
        paged.setFilter(search);
        QCOMPARE(paged.load(db, range, page), QString());
        QVERIFY(!paged.canFetchAbove());
        // The window's rows are the whole reading's from its first row on.
        const auto sameAsWhole = [&]() -> QString {
            if (paged.rowCount() == 0)
                return whole.rowCount() == 0 ? QString() : QStringLiteral("no rows");
            const auto [firstId, firstLine] = paged.keyOf(0);
            const int at = whole.rowOf(firstId, firstLine);
            if (at < 0 || at + paged.rowCount() > whole.rowCount())
                return QStringLiteral("rows from %1 not in the whole reading").arg(firstId);
            for (int r = 0; r < paged.rowCount(); ++r) {
                for (int role = 0; role < int(JournalRole::Count); ++role) {
                    if (paged.value(r, JournalRole(role)) != wholeRows.at(at + r).at(role))
                        return QStringLiteral("row %1, role %2: %3 against %4")
                            .arg(at + r)
                            .arg(role)
                            .arg(paged.value(r, JournalRole(role)).toString(),
                                 wholeRows.at(at + r).at(role).toString());
                }
            }
            // The window starts at the top exactly when nothing is left above.
            if ((at == 0) == paged.canFetchAbove())
                return QStringLiteral("above: %1 at row %2").arg(paged.canFetchAbove()).arg(at);
            return {};
        };
        QString problem;
        QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
        int steps = 0;
        bool dropped = false;
        while (paged.canFetchMore()) {
            QString error;
            views::JournalRead more = paged.readMore(db, page, &error);
            QCOMPARE(error, QString());
            const int before = paged.rowCount();
            const int added = paged.rowsAdded(more);
            paged.append(std::move(more));
            QCOMPARE(paged.rowCount(), before + added);
            const int over = int(paged.documents().size()) - keep;
            if (over > 0) {
                const int rows = paged.rowsAbove(over);
                paged.dropAbove(over);
                QCOMPARE(paged.rowCount(), before + added - rows);
                dropped = true;
            }
            QVERIFY(int(paged.documents().size()) <= keep);
            QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
            QVERIFY(++steps < 100);
        }
        // At the end: the last rows of the whole reading.
        if (whole.rowCount() > 0)
            QCOMPARE(paged.keyOf(paged.rowCount() - 1), whole.keyOf(whole.rowCount() - 1));
        // A reload in place reads the same window again.
        const JournalCursor start = paged.windowStart();
        const QStringList held = rowsOf(paged);
        QCOMPARE(paged.load(db, range, qMax(page, int(paged.documents().size())), start), QString());
        QCOMPARE(rowsOf(paged), held);
        QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
        while (paged.canFetchAbove()) {
            QString error;
            views::JournalRead above = paged.readAbove(db, page, &error);
            QCOMPARE(error, QString());
            const int before = paged.rowCount();
            const int added = paged.rowsAdded(above);
            paged.prepend(std::move(above));
            QCOMPARE(paged.rowCount(), before + added);
            const int over = int(paged.documents().size()) - keep;
            if (over > 0) {
                const int rows = paged.rowsBelow(over);
                paged.dropBelow(over);
                QCOMPARE(paged.rowCount(), before + added - rows);
                QVERIFY(paged.canFetchMore());
            }
            QVERIFY(int(paged.documents().size()) <= keep);
            QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
            QVERIFY(++steps < 200);
        }
        // Back at the top: the first rows of the whole reading.
        QCOMPARE(paged.firstDocumentId(), whole.firstDocumentId());
        QVERIFY(!paged.canFetchAbove());
        if (search.isEmpty())
            QVERIFY(dropped);
    }

    // A window of three pages of 3, scrolled down until a draft of
    // February is its first document, the pages above dropped, with a
    // change made then and read again in place as a reload after it does:
    // the window holds, row for row with their values, totals and places,
    // what a whole reading after the change holds there; read down to the
    // end and back up to the top it still does at each page, and the
    // document selected stays at hand by its id.
    void aChangeWhileScrolledDown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("search");
        for (const QString &search : {QString(), QStringLiteral("клиент")}) {
            for (const char *change :
                 {"post the draft above", "delete the draft above", "storno one held", "delete the first held",
                  "post the first held", "the first held moved up", "the first held moved down",
                  "the draft above moved to the first held's day", "the draft above moved down", "a new draft above"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(change),
                                                                      search.isEmpty() ? QStringLiteral("all") : search)))
                    << QString::fromLatin1(change) << search;
        }
    }

    void aChangeWhileScrolledDown()
    {
        QFETCH(QString, change);
        QFETCH(QString, search);
        DocumentCompany c;
        const Database &db = *c.db;
        QVERIFY(addJournalSearchFunctions(db));
        // 30 posted documents, up to four a day.
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("2026-0%1-%2 МО 411/702 %3,00 Клиент %4 ООД\n")
                        .arg(1 + i / 10)
                        .arg(10 + (i % 10) / 4)
                        .arg(100 + i)
                        .arg(i % 3);
        loadLedger(db, text);
        DocumentService service = c.service();
        const auto draft = [&](const QDate &date, qint64 id = 0) {
            DocumentInput in;
            in.id = id;
            in.typeCode = QStringLiteral("МО");
            in.date = date;
            in.basis = QStringLiteral("Клиент, чернова");
            EntryLine line;
            line.debit = QStringLiteral("501");
            line.credit = QStringLiteral("411");
            line.amount = Money{7777};
            return service.saveLines(in, {line}, false);
        };
        const IdResult above = draft(QDate(2026, 1, 10));
        QVERIFY2(above.ok(), qPrintable(above.error));
        // After the four documents of 11.02, before those of 12.02.
        const IdResult mid = draft(QDate(2026, 2, 11));
        QVERIFY2(mid.ok(), qPrintable(mid.error));

        const views::JournalRange range = views::journalRange(DocumentQuery::parse(search), QDate(2026, 1, 1));
        const int page = 3;
        const int keep = Journal::windowPages * page;
        Journal paged;
        paged.setFilter(search);
        QCOMPARE(paged.load(db, range, page), QString());
        // A page read below (or above), the pages on the other side that the
        // window no longer holds dropped, as the list model does.
        const auto fetch = [&](bool above) {
            QString error;
            if (above)
                paged.prepend(paged.readAbove(db, page, &error));
            else
                paged.append(paged.readMore(db, page, &error));
            const int over = int(paged.documents().size()) - keep;
            if (over > 0 && above)
                paged.dropBelow(over);
            else if (over > 0)
                paged.dropAbove(over);
            paged.findSelection(db);
            return error;
        };
        const auto down = [&] { return fetch(false); };
        const auto up = [&] { return fetch(true); };
        // The rows and values of a whole reading, and the window's against
        // them from its first row on.
        Journal whole;
        const auto readWhole = [&] {
            whole = Journal();
            whole.setFilter(search);
            whole.replace(views::readJournal(db, range));
        };
        const auto sameAsWhole = [&]() -> QString {
            if (paged.rowCount() == 0)
                return whole.rowCount() == 0 ? QString() : QStringLiteral("no rows");
            const auto [firstId, firstLine] = paged.keyOf(0);
            const int at = whole.rowOf(firstId, firstLine);
            if (at < 0 || at + paged.rowCount() > whole.rowCount())
                return QStringLiteral("rows from %1 not in the whole reading").arg(firstId);
            for (int r = 0; r < paged.rowCount(); ++r)
                for (int role = 0; role < int(JournalRole::Count); ++role)
                    if (role != int(JournalRole::Selected)
                        && paged.value(r, JournalRole(role)) != whole.value(at + r, JournalRole(role)))
                        return QStringLiteral("row %1, role %2: %3 against %4")
                            .arg(at + r)
                            .arg(role)
                            .arg(paged.value(r, JournalRole(role)).toString(),
                                 whole.value(at + r, JournalRole(role)).toString());
            if ((at == 0) == paged.canFetchAbove())
                return QStringLiteral("above: %1 at row %2").arg(paged.canFetchAbove()).arg(at);
            return {};
        };
        // Down until the February draft is held, then the window starts at it.
        int steps = 0;
        const auto indexOfMid = [&] {
            for (qsizetype i = 0; i < paged.documents().size(); ++i)
                if (paged.documents().at(i).id == mid.id)
                    return int(i);
            return -1;
        };
        while (indexOfMid() < 0 || int(paged.documents().size()) < indexOfMid() + 4) {
            QVERIFY(paged.canFetchMore());
            QCOMPARE(down(), QString());
            QVERIFY(++steps < 50);
        }
        paged.dropAbove(indexOfMid());
        QCOMPARE(paged.documents().constFirst().id, mid.id);
        QVERIFY(paged.canFetchAbove());
        QVERIFY(paged.canFetchMore());
        const qint64 chosen = paged.documents().at(2).id;
        QVERIFY(paged.documents().at(2).posted);
        paged.select(chosen);
        QVERIFY(paged.selectedDocument());

        IdResult done;
        if (change == QLatin1String("post the draft above"))
            done = service.post(above.id);
        else if (change == QLatin1String("delete the draft above"))
            done = service.deleteDraft(above.id);
        else if (change == QLatin1String("storno one held"))
            done = service.storno(chosen, QDate(2026, 3, 12));
        else if (change == QLatin1String("delete the first held"))
            done = service.deleteDraft(mid.id);
        else if (change == QLatin1String("post the first held"))
            done = service.post(mid.id);
        else if (change == QLatin1String("the first held moved up"))
            done = draft(QDate(2026, 1, 2), mid.id);
        else if (change == QLatin1String("the first held moved down"))
            done = draft(QDate(2026, 3, 31), mid.id);
        else if (change == QLatin1String("the draft above moved to the first held's day"))
            done = draft(QDate(2026, 2, 11), above.id);
        else if (change == QLatin1String("the draft above moved down"))
            done = draft(QDate(2026, 3, 31), above.id);
        else
            done = draft(QDate(2026, 2, 1));
        QVERIFY2(done.ok(), qPrintable(done.error));
        readWhole();
        QCOMPARE(paged.load(db, range, qMax(page, int(paged.documents().size())), paged.windowStart()), QString());
        QString problem;
        QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
        // The window starts where it stood: at the February draft, or at
        // what follows its place once it is gone from there.
        qint64 expectedFirst = 0;
        for (const Document &d : whole.documents())
            if (d.date > QDate(2026, 2, 11) || (d.date == QDate(2026, 2, 11) && d.id >= mid.id)) {
                expectedFirst = d.id;
                break;
            }
        QCOMPARE(paged.documents().constFirst().id, expectedFirst);
        QCOMPARE(paged.selectedId(), chosen);
        QVERIFY(paged.selectedDocument());
        // Every document of the whole reading is held on the way down and up.
        QSet<qint64> seen;
        const auto note = [&] {
            for (const Document &d : paged.documents())
                seen.insert(d.id);
        };
        note();
        while (paged.canFetchMore()) {
            QCOMPARE(down(), QString());
            QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
            note();
            QVERIFY(++steps < 100);
        }
        QCOMPARE(paged.keyOf(paged.rowCount() - 1), whole.keyOf(whole.rowCount() - 1));
        while (paged.canFetchAbove()) {
            QCOMPARE(up(), QString());
            QVERIFY(int(paged.documents().size()) <= keep);
            QVERIFY2((problem = sameAsWhole()).isEmpty(), qPrintable(problem));
            note();
            QVERIFY(++steps < 150);
        }
        QSet<qint64> all;
        for (const Document &d : whole.documents())
            all.insert(d.id);
        QCOMPARE(seen, all);
        QCOMPARE(paged.firstDocumentId(), whole.firstDocumentId());
        QCOMPARE(paged.selectedId(), chosen);
        QVERIFY(paged.selectedDocument());
    }

    // Texts typed one after another, each searched beside the window on a
    // connection of its own: the last one's reading is handed on last and
    // gives the rows a reading of it here gives; a search after a posting
    // finds the new document.
    void searchesBesideTheWindow_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("a word letter by letter")
            << QStringList{QStringLiteral("к"), QStringLiteral("кл"), QStringLiteral("клие"), QStringLiteral("клиент 2")};
        QTest::newRow("a word, then an amount") << QStringList{QStringLiteral("наем"), QStringLiteral(">150")};
        QTest::newRow("dates, then the drafts")
            << QStringList{QStringLiteral("3.2026"), QStringLiteral("чернови"), QStringLiteral("чернови @иван")};
    }

    void searchesBesideTheWindow()
    {
        QFETCH(QStringList, typed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("company.bmk"));
        const std::unique_ptr<Database> db = Database::open(path);
        seedChart(*db);
        pagedMonths(*db);
        QMutex mutex;
        QList<views::JournalSearchFound> found;
        views::JournalSearch search([&](views::JournalSearchFound f) {
            const QMutexLocker lock(&mutex);
            found.append(std::move(f));
        });
        const QDate periodStart(2026, 1, 1);
        const auto asked = [&](const QString &text) {
            views::JournalSearchAsked a;
            a.path = path;
            a.text = text;
            a.query = DocumentQuery::parse(text);
            a.range = views::journalRange(a.query, periodStart);
            a.documents = 3;
            return a;
        };
        quint64 last = 0;
        for (const QString &text : typed)
            last = search.start(asked(text));
        search.wait();
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.constLast().generation, last);
        QCOMPARE(found.constLast().error, QString());
        Journal beside;
        beside.setFilter(typed.last());
        beside.takeWindow(found.constLast().range, {}, found.constLast().read);
        Journal here;
        here.setFilter(typed.last());
        QCOMPARE(here.load(*db, views::journalRange(DocumentQuery::parse(typed.last()), periodStart), 3), QString());
        QVERIFY(here.documentCount() > 0);
        QCOMPARE(rowsOf(beside), rowsOf(here));
        QCOMPARE(beside.canFetchMore(), here.canFetchMore());

        const qint64 posted = loadLedger(*db, QStringLiteral("2026-03-25 МО 411/702 5,00 Нов Партньор ЕООД\n")).constLast();
        found.clear();
        last = search.start(asked(QStringLiteral("нов партньор")));
        search.wait();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.constFirst().generation, last);
        QCOMPARE(found.constFirst().read.documents.size(), 1);
        QCOMPARE(found.constFirst().read.documents.constFirst().id, posted);
    }

    // The company closes after the search's connection, told to close
    // first: the window's connection is then the file's last and takes the
    // log and its index away with it. Left open, the search's read-only
    // connection would close last and leave both beside the file. A search
    // after it opens a connection again.
    void theSearchClosesBeforeTheCompany()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("company.bmk"));
        auto db = Database::open(path);
        seedChart(*db);
        loadLedger(*db, QStringLiteral("2026-03-01 МО 411/702 10,00 Клиент ООД\n"));
        QMutex mutex;
        QList<views::JournalSearchFound> found;
        views::JournalSearch search([&](views::JournalSearchFound f) {
            const QMutexLocker lock(&mutex);
            found.append(std::move(f));
        });
        const auto asked = [&](const QString &text) {
            views::JournalSearchAsked a;
            a.path = path;
            a.text = text;
            a.query = DocumentQuery::parse(text);
            a.range = views::journalRange(a.query, QDate(2026, 1, 1));
            a.documents = 3;
            return a;
        };
        search.start(asked(QStringLiteral("клиент")));
        search.wait();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.constFirst().read.documents.size(), 1);
        QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        search.close();
        db.reset();
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));

        db = Database::open(path);
        search.start(asked(QStringLiteral("клиент")));
        search.wait();
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.constLast().error, QString());
        QCOMPARE(found.constLast().read.documents.size(), 1);
        // Closed while no connection is open: nothing to wait for.
        search.close();
        search.close();
    }

    // A reading on a connection of its own is called off from another
    // thread: a statement under way is interrupted, and a reading called
    // off before it began reads nothing.
    void aReadingCalledOffStops()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("company.bmk"));
        const std::unique_ptr<Database> db = Database::open(path);
        seedChart(*db);
        loadLedger(*db, QStringLiteral("2026-03-01 МО 411/702 10,00 Клиент ООД\n"));
        ReadingStop stop;
        std::atomic<bool> attached{false};
        std::atomic<bool> again{false};
        QString failure;
        QThread *thread = QThread::create([&] {
            const std::unique_ptr<Database> reader = Database::openReadOnly(path);
            stop.attach(*reader);
            attached = true;
            try {
                // Minutes of work unless interrupted.
                reader->scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                              "WHERE i < 4000000000) SELECT COUNT(*) FROM n"));
            } catch (const DbError &e) {
                failure = e.message;
            }
            // And so is any statement started after it.
            try {
                reader->scalar(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                              "WHERE i < 100000) SELECT COUNT(*) FROM n"));
            } catch (const DbError &) {
                again = true;
            }
            stop.detach();
        });
        thread->start();
        QTRY_VERIFY(attached);
        QTest::qWait(20);
        stop.stop();
        QVERIFY(thread->wait(30000));
        delete thread;
        QVERIFY(!failure.isEmpty());
        QVERIFY(again);

        const std::unique_ptr<Database> reader = Database::openReadOnly(path);
        ReadingStop early;
        early.stop();
        early.attach(*reader);
        QString error;
        const views::JournalRead read =
            Journal::readWindow(*reader, {QDate(2026, 1, 1), QDate(), false}, DocumentQuery::parse(QString()), 10, {},
                                early.flag(), &error);
        early.detach();
        QVERIFY(read.documents.isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // The search text asks the database again while the range is not all
    // read; read whole, a narrower text filters in memory.
    void aSearchOverPagesAsksTheDatabase()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        loadLedger(db, QStringLiteral("2026-03-01 МО 411/702 10,00 Клиент ООД\n2026-03-02 МО 411/702 20,00 Клиент ООД\n"
                                      "2026-03-03 МО 602/401 30,00 Доставчик ЕООД\n"));
        const views::JournalRange range{QDate(2026, 1, 1), QDate(), false};
        Journal j;
        QCOMPARE(j.load(db, range, 2), QString());
        QVERIFY(j.canFetchMore());
        QVERIFY(j.setFilter(QStringLiteral("клиент")));
        QCOMPARE(j.load(db, range, 5), QString());
        QVERIFY(!j.canFetchMore());
        QCOMPARE(j.documentCount(), 2);
        QVERIFY(!j.setFilter(QStringLiteral("клиент оод")));
        QCOMPARE(j.documentCount(), 2);
        QVERIFY(!j.setFilter(QStringLiteral("клиент >15")));
        QCOMPARE(j.documentCount(), 1);
        // Wider than what was read: the database again.
        QVERIFY(j.setFilter(QStringLiteral("оод")));
        QCOMPARE(j.load(db, range, 5), QString());
        QCOMPARE(j.documentCount(), 3);
    }

    // A search read from the database that does not find the selected
    // invoice leaves nothing selected: no preview, storno or copy of a
    // document the journal does not show. One it finds stays selected.
    void aSearchReadFromTheDatabaseDropsTheHiddenSelection()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        const QList<qint64> ids = loadLedger(db, QStringLiteral("2026-03-01 МО 411/702 10,00 Клиент 1204 ООД\n"
                                                                "2026-03-02 МО 411/702 20,00 Клиент 1205 ООД\n"
                                                                "2026-03-03 МО 602/401 30,00 Доставчик ЕООД\n"));
        const views::JournalRange range{QDate(2026, 1, 1), QDate(), false};
        Journal j;
        QCOMPARE(j.load(db, range, 1), QString());
        j.select(ids.at(1));
        j.findSelection(db);
        QVERIFY(j.selectionCanStorno());
        QVERIFY(j.setFilter(QStringLiteral("1204")));
        QCOMPARE(j.load(db, range, 1), QString());
        QCOMPARE(rowsOf(j).first(), QString::number(ids.at(0)));
        QCOMPARE(j.selectedId(), qint64(0));
        QVERIFY(!j.selectedDocument());
        QVERIFY(!j.selectionCanStorno());
        QVERIFY(!j.selectionCanClone());

        // The selection asked for while the search hides it is refused too.
        j.select(ids.at(2));
        j.findSelection(db);
        QCOMPARE(j.selectedId(), qint64(0));
        j.select(ids.at(0));
        j.findSelection(db);
        QCOMPARE(j.selectedDocument()->id, ids.at(0));
    }

    // A document further down than the rows read (a new one, chosen from
    // elsewhere) stays selected, with its commands; one gone from the
    // range is not.
    void aSelectionBeyondThePagesReadStays()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        const QList<qint64> ids = loadLedger(db, QStringLiteral("2026-03-01 МО 411/702 10,00\n2026-03-02 МО 411/702 20,00\n"
                                                                "2026-03-03 МО 602/401 30,00\n"));
        const qint64 draft = insertDraft(db, QDate(2026, 3, 9));
        const views::JournalRange range{QDate(2026, 1, 1), QDate(), false};
        Journal j;
        QCOMPARE(j.load(db, range, 1), QString());
        j.select(draft, 0);
        j.findSelection(db);
        QVERIFY(j.selectedDocument());
        QVERIFY(j.selectionIsDraft());
        QCOMPARE(j.selectedDebit(), QStringLiteral("501"));
        QCOMPARE(j.rowOf(draft, -1), -1);
        // Still selected after the journal is read again, and the same
        // document once its page arrives.
        QCOMPARE(j.load(db, range, 1), QString());
        QCOMPARE(j.selectedId(), draft);
        while (j.canFetchMore()) {
            QString error;
            j.append(j.readMore(db, 1, &error));
        }
        QVERIFY(j.rowOf(draft, 0) >= 0);
        QVERIFY(j.value(j.rowOf(draft, 0), JournalRole::Selected).toBool());
        QCOMPARE(j.selectedDocument()->id, draft);

        QCOMPARE(j.load(db, range, 1), QString());
        j.select(ids.at(2));
        DocumentRepository(db).deleteDraft(draft);
        j.select(draft);
        j.findSelection(db);
        QCOMPARE(j.selectedId(), qint64(0));
        QVERIFY(!j.selectedDocument());
    }

    // ---- T-accounts and reconciliation ----
    void tAccountOfTheRange()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        db.exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES "
                               "('501', 2026, 100000)"));
        loadLedger(db, QStringLiteral("2026-01-10 МО 501/411 200,00\n"   // before the range: in the opening
                                      "2026-03-05 МО 501/702 1000,00\n"
                                      "2026-03-06 МО 401/501 123456,00\n"
                                      "2026-11-30 МО 501/411 5,00\n"
                                      "2027-01-02 МО 501/702 7,00\n"));   // after the range
        insertDraft(db, QDate(2026, 3, 7)); // a draft 501/503: never counts
        const QVariantMap t = views::tAccountData(db, QStringLiteral("501"), QDate(2026, 3, 1), QDate(2026, 12, 31));
        QCOMPARE(t.value("code").toString(), QStringLiteral("501"));
        QVERIFY(!t.value("name").toString().isEmpty());
        QCOMPARE(t.value("opening").toString(), QStringLiteral("1") + nbsp + QStringLiteral("200,00 Дт"));
        const QVariantList debit = t.value("debit").toList();
        const QVariantList credit = t.value("credit").toList();
        QCOMPARE(debit.size(), 2);
        QCOMPARE(debit.at(0).toMap().value("ref").toString(), QStringLiteral("МО 2"));
        QCOMPARE(debit.at(0).toMap().value("amount").toString(), QStringLiteral("1") + nbsp + QStringLiteral("000,00"));
        QCOMPARE(debit.at(1).toMap().value("amount").toString(), QStringLiteral("5,00"));
        QCOMPARE(credit.size(), 1);
        QCOMPARE(credit.at(0).toMap().value("ref").toString(), QStringLiteral("МО 3"));
        QCOMPARE(t.value("debitTotal").toString(), QStringLiteral("1") + nbsp + QStringLiteral("005,00"));
        QCOMPARE(t.value("creditTotal").toString(), QStringLiteral("123") + nbsp + QStringLiteral("456,00"));
        // 1 200 + 1 005 − 123 456 = −121 251: a credit balance.
        QCOMPARE(t.value("closing").toString(), QStringLiteral("121") + nbsp + QStringLiteral("251,00 Кт"));
        QCOMPARE(t.value("debitCapNote").toString(), QString());
    }

    void tAccountOfAnUnknownAccount()
    {
        DocumentCompany c;
        const QVariantMap t = views::tAccountData(*c.db, QStringLiteral("999"), QDate(2026, 3, 1), QDate(2026, 12, 31));
        QCOMPARE(t.value("name").toString(), QString());
        QCOMPARE(t.value("opening").toString(), QStringLiteral("0,00"));
        QCOMPARE(t.value("closing").toString(), QStringLiteral("0,00"));
        QVERIFY(t.value("debit").toList().isEmpty());
        QVERIFY(t.value("credit").toList().isEmpty());
        QCOMPARE(t.value("debitTotal").toString(), QStringLiteral("0,00"));
    }

    void tAccountListsTheLatestMovementsAndSaysHowManyAreLeftOut()
    {
        DocumentCompany c;
        loadLedger(*c.db, QStringLiteral("2026-03-01 МО 411/702 1,00\n2026-03-02 МО 411/702 2,00\n"
                                         "2026-03-03 МО 411/702 3,00\n2026-03-04 МО 411/702 4,00\n"
                                         "2026-03-05 МО 411/702 5,00\n"));
        const QVariantMap t = views::tAccountData(*c.db, QStringLiteral("411"), QDate(2026, 3, 1), QDate(2026, 12, 31), 2);
        const QVariantList debit = t.value("debit").toList();
        QCOMPARE(debit.size(), 2);
        QCOMPARE(debit.at(0).toMap().value("amount").toString(), QStringLiteral("4,00"));
        QCOMPARE(debit.at(1).toMap().value("amount").toString(), QStringLiteral("5,00"));
        QCOMPARE(t.value("debitCount").toLongLong(), qint64(5));
        QCOMPARE(t.value("debitHidden").toLongLong(), qint64(3));
        QCOMPARE(t.value("debitCapNote").toString(), QStringLiteral("Показани са последните 2 от 5 движения."));
        QCOMPARE(t.value("debitTotal").toString(), QStringLiteral("15,00")); // the totals count every movement
    }

    // A busy account's latest lines are found by walking its documents back
    // from the range's end: the same lines, in ledger order (date, document,
    // line), as a quiet account's sorted ones, drafts and the days after the
    // range left out.
    void tAccountOfABusyAccountListsTheSameLatestLines()
    {
        DocumentCompany c;
        QString journal;
        for (int n = 1; n <= 60; ++n) {
            journal += QStringLiteral("2026-03-%1 МО 411/702 %2,00\n").arg(1 + n / 3, 2, 10, QLatin1Char('0')).arg(n);
            if (n % 7 == 0 || n == 60)
                journal += QStringLiteral("+ 411/4532 %1,50\n").arg(n);
        }
        journal += QStringLiteral("2026-04-02 МО 411/702 999,00\n");
        loadLedger(*c.db, journal);
        insertDraft(*c.db, QDate(2026, 3, 25));
        const QDate from(2026, 3, 1);
        const QDate to(2026, 3, 31);
        // 69 lines: more than twenty times 3 lines is the busy road, under
        // twenty times 10 the quiet one.
        const QVariantMap busy = views::tAccountData(*c.db, QStringLiteral("411"), from, to, 3);
        const QVariantMap quiet = views::tAccountData(*c.db, QStringLiteral("411"), from, to, 10);
        QCOMPARE(busy.value("debitCount").toLongLong(), qint64(69));
        QCOMPARE(quiet.value("debitCount").toLongLong(), qint64(69));
        const QVariantList latest = busy.value("debit").toList();
        QCOMPARE(latest, quiet.value("debit").toList().mid(7));
        QCOMPARE(latest.at(0).toMap().value("amount").toString(), QStringLiteral("59,00"));
        QCOMPARE(latest.at(1).toMap().value("amount").toString(), QStringLiteral("60,00"));
        QCOMPARE(latest.at(2).toMap().value("amount").toString(), QStringLiteral("60,50"));
    }

    void balanceTexts()
    {
        QCOMPARE(views::balanceText(Money{0}), QStringLiteral("0,00"));
        QCOMPARE(views::balanceText(Money{150000}), QStringLiteral("1") + nbsp + QStringLiteral("500,00 Дт"));
        QCOMPARE(views::balanceText(Money{-123450}), QStringLiteral("1") + nbsp + QStringLiteral("234,50 Кт"));
        QVERIFY(views::balanceText(Money{std::numeric_limits<qint64>::min()}).endsWith(QStringLiteral(" Кт")));
    }

    void reconciliation()
    {
        DocumentCompany c;
        loadLedger(*c.db, QStringLiteral("2026-03-05 МО 411/702 1000,00\n+ 411/4532 500,00\n"));
        insertDraft(*c.db, QDate(2026, 3, 6)); // drafts are not in the sum
        QCOMPARE(views::reconciliationText(*c.db),
                 QStringLiteral("Дебит = Кредит = 1") + nbsp + QStringLiteral("500,00. Разлика 0,00."));
    }

    // ---- the journal actions ----
    // A storno from the window asked for on 28.12.2026 is dated in the
    // document's month while that month is open, so that the month's books
    // show the document and its reversal together: a September payroll
    // dated 30.09 is reversed on 30.09; a document of this month today; a
    // month closed leaves today. The question and the message name the day.
    void stornoDatedInTheDocumentsMonth_data()
    {
        QTest::addColumn<QDate>("dated");
        QTest::addColumn<bool>("monthClosed");
        QTest::addColumn<QDate>("stornoDay");
        QTest::addColumn<QString>("why");
        QTest::newRow("September, open") << QDate(2026, 9, 30) << false << QDate(2026, 9, 30) << ", в месеца на документа";
        QTest::newRow("mid-September, open") << QDate(2026, 9, 10) << false << QDate(2026, 9, 30) << ", в месеца на документа";
        QTest::newRow("this month") << QDate(2026, 12, 3) << false << QDate(2026, 12, 28) << "";
        QTest::newRow("September, closed") << QDate(2026, 9, 30) << true << QDate(2026, 12, 28) << "";
    }
    void stornoDatedInTheDocumentsMonth()
    {
        QFETCH(QDate, dated);
        QFETCH(bool, monthClosed);
        QFETCH(QDate, stornoDay);
        QFETCH(QString, why);
        DocumentCompany c;
        const Database &db = *c.db;
        const QDate today(2026, 12, 28);
        const qint64 id = insertDraft(db, dated);
        QVERIFY(views::postDocument(db, QStringLiteral("Иван"), id).error.isEmpty());
        if (monthClosed)
            QVERIFY(PeriodService(db, QStringLiteral("Иван")).close(dated.year(), dated.month()).ok());
        const QString reference = DocumentRepository(db).load(id)->reference();
        const QString day = stornoDay.toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(views::stornoQuestion(db, QStringLiteral("Иван"), id, today),
                 QStringLiteral("%1 ще бъде сторниран с червено сторно с дата %2%3: обратна статия, свързана с оригинала. "
                                "Осчетоводеният документ не се изтрива.")
                     .arg(reference, day, why));
        const views::JournalOutcome storno = views::stornoDocument(db, QStringLiteral("Иван"), id, today);
        QVERIFY2(storno.error.isEmpty(), qPrintable(storno.error));
        QCOMPARE(storno.message, QStringLiteral("Сторниран документ %1 с червено сторно с дата %2%3").arg(reference, day, why));
        QCOMPARE(DocumentRepository(db).load(storno.id)->date, stornoDay);
    }

    void actionsReportWhatTheyDid()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        const QDate today = QDate::currentDate();
        const qint64 draft = insertDraft(db, today);
        views::JournalOutcome posted = views::postDocument(db, QStringLiteral("Иван"), draft);
        QVERIFY2(posted.error.isEmpty(), qPrintable(posted.error));
        QCOMPARE(posted.id, draft);
        const QString reference = db.scalar(QStringLiteral("SELECT type_code || ' ' || CAST(number AS INTEGER) "
                                                           "FROM documents WHERE id = ?"),
                                            {draft})
                                      .toString();
        QCOMPARE(posted.message, QStringLiteral("Осчетоводен документ ") + reference);
        QCOMPARE(posted.undoKind, QStringLiteral("posted"));
        QCOMPARE(posted.undoReference, reference);
        QVERIFY(posted.changed);

        const views::JournalOutcome again = views::postDocument(db, QStringLiteral("Иван"), draft);
        QCOMPARE(again.error, QStringLiteral("Документът вече е осчетоводен."));
        QCOMPARE(again.id, qint64(0));
        QVERIFY(!again.changed);
        QVERIFY(again.undoKind.isEmpty());

        const views::JournalOutcome storno = views::stornoDocument(db, QStringLiteral("Иван"), draft, today);
        QVERIFY2(storno.error.isEmpty(), qPrintable(storno.error));
        QVERIFY(storno.id != draft && storno.id > 0);
        // It names the day the storno is dated.
        QCOMPARE(storno.message, QStringLiteral("Сторниран документ %1 с червено сторно с дата %2")
                                     .arg(reference, today.toString(QStringLiteral("dd.MM.yyyy"))));
        // The message names the way the company reverses.
        db.exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'storno_reverse'"));
        const qint64 second = insertDraft(db, today);
        QVERIFY(views::postDocument(db, QStringLiteral("Иван"), second).error.isEmpty());
        const views::JournalOutcome reversed = views::stornoDocument(db, QStringLiteral("Иван"), second, today);
        QVERIFY2(reversed.error.isEmpty(), qPrintable(reversed.error));
        QVERIFY2(reversed.message.contains(QStringLiteral(" с обратна статия с дата ")), qPrintable(reversed.message));

        const views::JournalOutcome cloneOfStorno = views::cloneDocument(db, QStringLiteral("Иван"), storno.id, today);
        QCOMPARE(cloneOfStorno.id, qint64(0));
        QVERIFY(!cloneOfStorno.error.isEmpty());

        const views::JournalOutcome clone = views::cloneDocument(db, QStringLiteral("Иван"), draft, today);
        QVERIFY2(clone.error.isEmpty(), qPrintable(clone.error));
        QCOMPARE(clone.message, QStringLiteral("Клониран %1 като чернова").arg(reference));
        const views::JournalOutcome removed = views::deleteDraftDocument(db, QStringLiteral("Иван"), clone.id);
        QCOMPARE(removed.id, clone.id);
        QCOMPARE(removed.message, QStringLiteral("Изтрита чернова МО")); // a draft has no number yet
    }

    void creditNoteCarriesTheStoredNumber()
    {
        DocumentCompany c;
        const Database &db = *c.db;
        DocumentRepository(db).setNextNumber(QStringLiteral("ФА"), 42);
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate::currentDate();
        in.partnerId = c.vatClient();
        in.posting.base = Money{10000};
        in.posting.account = QStringLiteral("702");
        const IdResult sale = c.service().save(in, true);
        QVERIFY2(sale.ok(), qPrintable(sale.error));
        const views::JournalOutcome note = views::creditNoteDocument(db, QStringLiteral("Иван"), sale.id, QDate::currentDate());
        QVERIFY2(note.error.isEmpty(), qPrintable(note.error));
        const QString number = db.scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {note.id}).toString();
        QVERIFY(number.startsWith(QLatin1Char('0')));
        QCOMPARE(note.message, QStringLiteral("Издадено кредитно известие ") + number);
    }

    // Every action asks the rights of the document's module before it reads
    // or changes anything; a refusal changes nothing.
    void actionsCheckTheModuleRightFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("right");
        QTest::newRow("post memorial order") << "post" << "МО" << "ops.post";
        QTest::newRow("storno sales invoice") << "storno" << "ФА" << "sales.post";
        QTest::newRow("clone sales invoice") << "clone" << "ФА" << "sales.enter";
        QTest::newRow("delete memorial order") << "delete" << "МО" << "ops.delete";
        QTest::newRow("credit note") << "creditNote" << "ФА" << "sales.post";
    }

    void actionsCheckTheModuleRightFirst()
    {
        QFETCH(QString, action);
        QFETCH(QString, type);
        QFETCH(QString, right);
        DocumentCompany c;
        const Database &db = *c.db;
        db.exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'), "
                               "('audit', 'Одит Одитов', 'auditor')"));
        qint64 id = 0;
        if (type == QStringLiteral("ФА")) {
            DocumentInput in;
            in.typeCode = type;
            in.date = QDate::currentDate();
            in.partnerId = c.vatClient();
            in.posting.base = Money{10000};
            in.posting.account = QStringLiteral("702");
            const IdResult sale = c.service(QStringLiteral("chief")).save(in, true);
            QVERIFY2(sale.ok(), qPrintable(sale.error));
            id = sale.id;
        } else {
            id = insertDraft(db, QDate::currentDate());
        }
        const qint64 before = c.count(QStringLiteral("documents"));
        const QString status = db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {id}).toString();
        const QString user = QStringLiteral("audit");
        const QDate today = QDate::currentDate();
        views::JournalOutcome outcome;
        if (action == QLatin1String("post"))
            outcome = views::postDocument(db, user, id);
        else if (action == QLatin1String("storno"))
            outcome = views::stornoDocument(db, user, id, today);
        else if (action == QLatin1String("clone"))
            outcome = views::cloneDocument(db, user, id, today);
        else if (action == QLatin1String("delete"))
            outcome = views::deleteDraftDocument(db, user, id);
        else
            outcome = views::creditNoteDocument(db, user, id, today);
        QCOMPARE(outcome.id, qint64(0));
        QVERIFY(!outcome.changed);
        QCOMPARE(outcome.error, access::denied(db, user, right));
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(c.count(QStringLiteral("documents")), before);
        QCOMPARE(db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {id}).toString(), status);
        QCOMPARE(views::documentRefusal(db, user, 999999, QStringLiteral("post")), QStringLiteral("Документът не съществува."));
    }
};

} // namespace

BRINMARK_TEST(TestJournal)
#include "tst_journal.moc"
