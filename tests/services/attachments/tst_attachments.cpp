/*
 * Exercises the attachment service and its content store against throwaway company databases,
 * following a file from being added, linked and versioned to being searched, kept for its period
 * and destroyed. The service writes records in the company database while the store keeps contents
 * by SHA-256 in a file beside it, so many tests check both sides after one call. Tests that look
 * at the raw store file, lock it or reopen it use a database in a temporary folder; the others
 * mostly stay in memory. Rows from the `_data` methods feed the test of the same name. The
 * service's date arguments stand in for today, which makes retention periods of decades testable
 * at once.
 */
#include "BrinmarkTest.h"
#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/SqlRows.h"
#include "services/attachments/AttachmentService.h"
#include "services/admin/GdprService.h"
#include "services/attachments/AttachmentStore.h"
#include "services/common/Access.h"
#include "services/formats/ZipWriter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {

using namespace tolmo;

// Ends the run with qFatal because a QVERIFY in a helper would return from the helper alone and
// let the test go on. The QFile closes as the function returns, so the bytes are on the file
// system before the caller scans the folder or sets the file's time.
void writeWatched(const QString &path, const QByteArray &content, bool append = false)
{
    QFile f(path);
    // WriteOnly truncates an existing file, while Append keeps what is there and writes after it.
    // The slow writer test needs the second form to add its second part to the first.
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

// The file that `growWatched` makes larger than any memory: a sparse 8 TiB,
// which takes no room on the disk.
QString grownPath;

// Runs as an SQL function inside the statement that records another file, which puts the growth
// between the listing of the folder and the reading of this file. It takes no arguments and sets
// no result, so SQL sees NULL; the change on disk is its whole effect.
void growWatched(sqlite3_context *, int, sqlite3_value **)
{
    QFile grown(grownPath);
    // The time has to be read before the resize, which would change it. Putting it back leaves the
    // size as the difference a scan can notice, so the file isn't passed over as one still being
    // written. The qint64 cast matters too: 8 << 40 doesn't fit an int.
    const QDateTime modified = QFileInfo(grownPath).lastModified();
    if (grown.open(QIODevice::ReadWrite) && grown.resize(qint64(8) << 40))
        grown.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Lets a statement of the company file call `growWatched` as grow_watched(),
// through the SQLite the driver runs on.
bool registerGrowWatched(const Database &db)
{
    sqlite3 *connection = linkedSqliteOf(db);
    // RTLD_NOLOAD gives a handle only if the library is already in the process and null otherwise.
    // A freshly loaded second copy of SQLite must not be used on a connection that belongs to the
    // first one.
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !library)
        return false;
    const auto create = reinterpret_cast<decltype(&sqlite3_create_function)>(dlsym(library, "sqlite3_create_function"));
    // The leading `create` covers a failed dlsym, which would otherwise mean a call through a null
    // pointer. The function is registered for this one connection, with zero arguments, so a
    // trigger that calls it works there and not on other connections to the same file.
    const bool made = create
                      && create(connection, "grow_watched", 0, SQLITE_UTF8, nullptr, growWatched, nullptr, nullptr)
                             == SQLITE_OK;
    dlclose(library);
    return made;
}

// Qt Test runs the private slots as tests, and a slot named like a test with `_data` added
// supplies its rows. Tests open their own databases, so they don't depend on running order;
// `grownPath` is the one variable outside them, and its single user sets it before use.
class TestAttachments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Follows one chain of three versions, then a file in the inbox. The draft is dated 15.03.2025
    // and the file's keepFrom becomes 31.12.2025, because keeping is counted from the end of the
    // document's year and not from its date.
    void recordsLinksAndVersions()
    {
        auto db = Database::openInMemory();
        test::seedChart(*db);
        const qint64 doc = test::insertDraft(*db, QDate(2025, 3, 15));
        const AttachmentService service(*db, access::System);
        // The name arrives as a Windows path, and the record must keep just the part after the
        // last backslash. This has to hold on systems where a backslash is an ordinary character
        // in a file name.
        const IdResult first = service.add(QStringLiteral("C:\\скан\\фактура.txt"), "първа", QStringLiteral("document"),
                                           doc, 0, QString());
        QVERIFY2(first.ok(), qPrintable(first.error));
        std::optional<Attachment> a = service.attachment(first.id);
        QVERIFY(a);
        QCOMPARE(a->fileName, QStringLiteral("фактура.txt"));
        QCOMPARE(a->keepFrom, QDate(2025, 12, 31));
        QCOMPARE(a->links.size(), 1);
        QVERIFY(a->links.first().label.endsWith(QStringLiteral(" (чернова)")));

        // A new version passes an empty entity and record 0, with the predecessor's id as the
        // fifth argument. The third version names the second as its predecessor, not the first, so
        // the chain grows at its end.
        const IdResult second = service.add(QStringLiteral("фактура.txt"), "втора", QString(), 0, first.id, QString());
        QVERIFY2(second.ok(), qPrintable(second.error));
        const IdResult third = service.add(QStringLiteral("фактура.txt"), "трета", QString(), 0, second.id, QString());
        QVERIFY2(third.ok(), qPrintable(third.error));
        // The first file already has a successor, so a second one is refused. Without this rule
        // the chain could fork and there would be no single latest version.
        QCOMPARE(service.add(QStringLiteral("x.txt"), "x", QString(), 0, first.id, QString()).error,
                 QStringLiteral("Файлът вече има по-нова версия. Добавете версията към нея."));
        a = service.attachment(third.id);
        QCOMPARE(a->version, 3);
        QCOMPARE(a->links.size(), 1); // inherited from its predecessor
        QCOMPARE(a->keepFrom, QDate(2025, 12, 31));
        QList<qint64> chain;
        // Asking with the middle id must still give the whole chain, oldest first, so a caller may
        // hold the id of any version in it.
        for (const Attachment &v : service.versions(second.id))
            chain.append(v.id);
        QCOMPARE(chain, (QList<qint64>{first.id, second.id, third.id}));
        // The same document gives 1 and 3: the count takes the chain as one attachment, while the
        // list, with its last argument true, returns the earlier versions as well.
        QCOMPARE(service.count(QStringLiteral("document"), doc), 1);
        QCOMPARE(service.list(QStringLiteral("document"), doc, QString(), true).size(), 3);
        QCOMPARE(*service.content(third.id), QByteArray("трета"));

        // The inbox: unlinked files; linking takes one out, unlinking puts it back.
        const IdResult loose = service.addToInbox(QStringLiteral("скан.txt"), "скан", QString());
        QCOMPARE(service.list(QStringLiteral("inbox"), 0, QString(), false).size(), 1);
        const qint64 partner = test::partnerId(*db, QStringLiteral("Доставчик ООД"));
        // partner + 100 is an id with no partner behind it in this small database. The refusal
        // must leave the file unlinked, or the valid link after it would not be what takes the
        // file out of the inbox.
        QCOMPARE(service.link(loose.id, QStringLiteral("partner"), partner + 100).error,
                 QStringLiteral("Изберете към какво да се прикачи файлът."));
        QVERIFY(service.link(loose.id, QStringLiteral("partner"), partner).ok());
        QVERIFY(service.list(QStringLiteral("inbox"), 0, QString(), false).isEmpty());
        QVERIFY(service.unlink(loose.id, QStringLiteral("partner"), partner).ok());
        QCOMPARE(service.list(QStringLiteral("inbox"), 0, QString(), false).size(), 1);
    }

    // The limit is inclusive: 50 * 1024 * 1024 = 52428800 bytes are accepted and 52428801 are
    // refused. An empty error column means that the file must be added.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("error");
        QTest::newRow("exactly 50 MB") << "a.bin" << qint64(52428800) << "" << "";
        QTest::newRow("one byte more") << "a.bin" << qint64(52428801) << "" << "Файлът „a.bin“ е по-голям от 50 MB.";
        QTest::newRow("empty") << "a.bin" << qint64(0) << "" << "Файлът „a.bin“ е празен.";
        // Nothing follows the last slash, so no name is left. The size is 1 and not 0, which keeps
        // the refusal for empty files from answering first.
        QTest::newRow("only a folder") << "папка/" << qint64(1) << "" << "Файлът няма име.";
        // This row and the next reach the same message in two ways: "invoice" is not a kind of
        // record that files attach to, while "partner" is one, but the new database has no partner
        // 999.
        QTest::newRow("unknown entity") << "a.bin" << qint64(1) << "invoice"
                                        << "Няма такъв запис, към който да се прикачи файлът.";
        QTest::newRow("missing record") << "a.bin" << qint64(1) << "partner"
                                        << "Няма такъв запис, към който да се прикачи файлът.";
    }

    void addRefusals()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, entity);
        QFETCH(QString, error);
        auto db = Database::openInMemory();
        // Record 999 is passed in all rows. With an empty entity it is ignored, which is why the
        // 50 MB file goes in although no such record exists.
        const IdResult added =
            AttachmentService(*db, access::System).add(name, QByteArray(size, 'a'), entity, 999, 0, QString());
        QCOMPARE(added.error, error);
        // The message alone would not show that a refusal came before the write, so the rows are
        // counted: 0 after a refusal, 1 after success.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), error.isEmpty() ? 1 : 0);
    }

    // Covers three ways of getting text out of a file: markup, a zipped Word document and plain
    // bytes in an older encoding. The three files go to the inbox, so the searches run with no
    // entity and cover everything.
    void searchReadsTheFilesText()
    {
        auto db = Database::openInMemory();
        const AttachmentService service(*db, access::System);
        // The page sets three traps for a plain substring search: a tag inside the phrase, a
        // no-break space entity between words, and a word in capitals that is later searched for
        // in small letters.
        const QByteArray page = "<html><body><p>Договор&nbsp;за <b>НАЕМ</b> на склад</p></body></html>";
        QVERIFY(service.addToInbox(QStringLiteral("d.html"), page, QString()).ok());
        ZipWriter zip;
        // One part, word/document.xml, is enough for the text to be found. The first paragraph has
        // a run around its text and the second has none, and the file's suffix is in capitals, so
        // neither detail may matter to the reader.
        zip.add(QStringLiteral("word/document.xml"),
                "<w:document><w:body><w:p><w:r><w:t>Протокол</w:t></w:r></w:p><w:p><w:t>за брак</w:t></w:p>"
                "</w:body></w:document>");
        QVERIFY(service.addToInbox(QStringLiteral("p.DOCX"), zip.finish(), QString()).ok());
        // The bytes are not valid UTF-8 (0xC0 cannot occur in it), so the reader has to notice
        // that and read them as Windows-1251. Otherwise the word searched for below would not
        // exist in the stored text.
        QByteArray windows1251("\xc0\xea\xf2 \xee\xf2 \xf0\xe5\xe2\xe8\xe7\xe8\xff"); // "Акт от ревизия"
        QVERIFY(service.addToInbox(QStringLiteral("r.txt"), windows1251, QString()).ok());

        // Sorts the names before joining them, so the comparisons depend on which files were found
        // and not on the order in which the list returns them.
        const auto names = [&](const QString &search) {
            QStringList found;
            for (const Attachment &a : service.list(QString(), 0, search, false))
                found.append(a.fileName);
            found.sort();
            return found.join(QLatin1Char(','));
        };
        QCOMPARE(names(QStringLiteral("наем склад")), QStringLiteral("d.html"));
        QCOMPARE(names(QStringLiteral("ПРОТОКОЛ брак")), QStringLiteral("p.DOCX"));
        QCOMPARE(names(QStringLiteral("ревизия")), QStringLiteral("r.txt"));
        // The words must occur in the same file. "наем" is in d.html alone and "брак" in p.DOCX
        // alone, so together they find nothing.
        QCOMPARE(names(QStringLiteral("наем брак")), QString());
        // Runs of line breaks shrink to one space and the end is trimmed. The next check shows
        // that the suffix decides whether a file is read at all: .gz gives no text even though its
        // bytes are readable.
        QCOMPARE(fileText(QStringLiteral("a.txt"), "a\r\n\r\nb\r\n"), QStringLiteral("a b"));
        QCOMPARE(fileText(QStringLiteral("archive.tar.gz"), "text"), QString());
    }

    // Entities are read once each: what one gives is text, never the start
    // of another.
    void markupEntities_data()
    {
        // In the first row "&amp;lt;" becomes "&lt;" and stops there. Replacing one entity after
        // another over the whole string, with &amp; first, would turn it into "<".
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("text");
        QTest::newRow("an escaped entity") << "&amp;lt;b&amp;gt;" << "&lt;b&gt;";
        // The decoded "<b>" stays in the result. Removing tags after decoding the entities would
        // take it for markup and lose it.
        QTest::newRow("a tag written as text") << "&lt;b&gt;" << "<b>";
        QTest::newRow("an escaped ampersand") << "&amp;amp; 12&amp;3" << "&amp; 12&3";
        // The no-break space comes out as an ordinary space, so a search typed with the space bar
        // can match across it.
        QTest::newRow("quotes and a no-break space") << "&quot;Бета&quot;&nbsp;&apos;26" << "\"Бета\" '26";
        // Names are matched by exact case, so "&AMP;" is not "&amp;", and numeric references are
        // left as written.
        QTest::newRow("other entities stay") << "&copy; &#169; &AMP;" << "&copy; &#169; &AMP;";
        QTest::newRow("inside tags") << "<p>Общо:&nbsp;<b>12&amp;3</b></p>" << "Общо: 12&3";
    }

    void markupEntities()
    {
        QFETCH(QString, markup);
        QTEST(markupText(markup), "text");
    }

    // A Word file whose text would inflate far beyond what search needs is
    // left without text, quickly and without holding it all in memory.
    void wordBombIsCut()
    {
        // The part holds 20 MiB of one letter. The expected result is no text at all, not a
        // shortened text, so an oversized document is found by its name and not by some arbitrary
        // beginning.
        ZipWriter zip;
        zip.add(QStringLiteral("word/document.xml"), QByteArray(20 * 1024 * 1024, 'a'));
        // The span timed includes zip.finish(), which is evaluated inside the comparison. The
        // limit of 10 seconds is wide so that a slow machine doesn't fail a reader that stops
        // early.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fileText(QStringLiteral("bomb.docx"), zip.finish()), QString());
        QVERIFY(clock.elapsed() < 10000);
    }

    // The trail writes a keeping period as a count: one year alone is
    // "1 година".
    void categoryAudited_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("action");
        QTest::newRow("one") << 1 << "Срок за съхранение „Фактури“: 1 година";
        QTest::newRow("five") << 5 << "Срок за съхранение „Фактури“: 5 години";
    }
    void categoryAudited()
    {
        // The category is saved as a new one, which is what the second argument true means; false
        // changes an existing one. The newest audit row by id is then the one this save wrote,
        // whatever the seeding left before it.
        QFETCH(int, years);
        QFETCH(QString, action);
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        test::seedChart(*db);
        const RetentionCategory cat{QStringLiteral("ФАКТ"), QStringLiteral("Фактури"), years, QString()};
        QVERIFY(AttachmentService(*db, access::System).saveCategory(cat, true).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(), action);
    }

    // Takes one file through its whole period. The database is on disk because the last check
    // reads the store file byte by byte, which an in-memory store could not offer.
    void categoriesAndDestruction()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        test::seedChart(*db);
        const AttachmentService service(*db, access::System);
        RetentionCategory cat{QStringLiteral("ФАКТ-10"), QStringLiteral("Фактури"), 5, QStringLiteral("ЗСч, чл. 12")};
        QVERIFY(service.saveCategory(cat, true).ok());
        QCOMPARE(service.saveCategory(cat, true).error, QStringLiteral("Вече има срок с код ФАКТ-10."));
        // "ДВЕ ЧАСТИ" has 9 characters and so is within the limit of 12; the space is what makes
        // it wrong. The hyphen in ФАКТ-10 was accepted above.
        cat.code = QStringLiteral("ДВЕ ЧАСТИ");
        QCOMPARE(service.saveCategory(cat, true).error, QStringLiteral("Кодът е до 12 букви и цифри."));
        // The code is made valid again before the years are spoiled, so the message can come from
        // the years alone: 201 is one above the range of 1 to 200.
        cat.code = QStringLiteral("X");
        cat.years = 201;
        QCOMPARE(service.saveCategory(cat, true).error, QStringLiteral("Срокът е в години, от 1 до 200."));

        const qint64 doc = test::insertDraft(*db, QDate(2020, 5, 10));
        // The readable prefix can be searched for in the raw store file later. The 4000 letters
        // after it make the content large enough to spread beyond a few bytes of a database page.
        const QByteArray marker = "UNIQUE-MARKER-7f3c9a-" + QByteArray(4000, 'z');
        const IdResult file = service.add(QStringLiteral("скан.bin"), marker, QStringLiteral("document"), doc, 0, QString());
        QVERIFY2(file.ok(), qPrintable(file.error));
        const IdResult loose = service.addToInbox(QStringLiteral("без срок.bin"), "loose", QString());

        QVERIFY(loose.ok());
        // Five years from 31.12.2020 give 31.12.2025, and that last day still belongs to the
        // period: the file is neither listed nor destroyed on it, and is listed on 01.01.2026. The
        // file without a category isn't in that list, so the size is 1 and not 2.
        QVERIFY(service.update(file.id, QStringLiteral("  оригинал  "), QStringLiteral("ФАКТ-10"), QDate(2020, 12, 31)).ok());
        QCOMPARE(service.attachment(file.id)->keepUntil, QDate(2025, 12, 31));
        QVERIFY(service.expired(QDate(2025, 12, 31)).isEmpty());
        QCOMPARE(service.destroy(file.id, QDate(2025, 12, 31)).error,
                 QStringLiteral("Срокът за съхранение на „скан.bin“ изтича на 31.12.2025. Дотогава файлът не се унищожава."));
        QCOMPARE(service.expired(QDate(2026, 1, 1)).size(), 1);

        // Nobody but the settings' keeper destroys.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('op', 'Оператор', 'accountant')"));
        // The service knows its user by full name, the one inserted above. The date is one on
        // which the system user succeeds just below, so this refusal comes from the user's role
        // and not from the period.
        QVERIFY(!AttachmentService(*db, QStringLiteral("Оператор")).destroy(file.id, QDate(2026, 1, 1)).ok());

        // Destruction removes the content and keeps the record: the attachment can still be looked
        // up and says it is destroyed, its content comes back empty, and changes to it are
        // refused.
        const IdResult destroyed = service.destroy(file.id, QDate(2026, 1, 1));
        QVERIFY2(destroyed.ok(), qPrintable(destroyed.error));
        QVERIFY(service.attachment(file.id)->destroyed());
        QVERIFY(!service.content(file.id));
        QVERIFY(!AttachmentStore(*db).has(AttachmentStore::sha256(marker)));
        QCOMPARE(service.update(file.id, QString(), QString(), QDate(2020, 12, 31)).error,
                 QStringLiteral("Унищожен файл не се променя."));
        // The bytes are gone from the store file itself, not only from its table.
        QFile store(AttachmentStore::pathFor(db->path));
        // SQLite normally leaves the bytes of a deleted row in free space of the file until
        // something overwrites them. A query would miss that, so the whole file is read and
        // searched for the marker.
        QVERIFY(store.open(QIODevice::ReadOnly));
        QVERIFY(!store.readAll().contains("UNIQUE-MARKER-7f3c9a"));
    }

    // A file is kept as long as the latest document it belongs to, and
    // never less than the law keeps that document's kind once posted.
    void keepingFollowsTheDocuments_data()
    {
        // The end date is the later of two: the category's years and the law's years, both counted
        // from the end of the year of the document. In these rows the law gives 10 years to an
        // order and 50 to a payroll. An empty `law` means that the category's own period already
        // reaches as far.
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<int>("years"); // 0: no category
        QTest::addColumn<QDate>("keepUntil");
        QTest::addColumn<QString>("law");
        QTest::addColumn<int>("floor"); // the law's years the category falls short of; 0: none
        // Counted from the 2016 document alone, ten years would end on 31.12.2026. The link to the
        // 2024 document moves the start to 31.12.2024 and the end to 31.12.2034.
        QTest::newRow("documents of 2016 and 2024, ten years")
            << "2016-05-10 МО 501/503 100,00\n2024-03-01 МО 501/503 100,00\n" << 10 << QDate(2034, 12, 31) << "" << 0;
        QTest::newRow("no category, a posted order of 2024")
            << "2024-03-01 МО 501/503 100,00\n" << 0 << QDate(2034, 12, 31) << "ЗСч, чл. 12, ал. 1, т. 2" << 0;
        // Three years would end on 31.12.2027, but the law keeps an order until 31.12.2034, so the
        // category is refused with a floor of 10 and the law's date holds.
        QTest::newRow("three years, a posted order of 2024")
            << "2024-03-01 МО 501/503 100,00\n" << 3 << QDate(2034, 12, 31) << "ЗСч, чл. 12, ал. 1, т. 2" << 10;
        QTest::newRow("ten years, a payroll of 2024")
            << "2024-03-31 ВЗ 604/421 1000,00\n" << 10 << QDate(2074, 12, 31) << "ЗСч, чл. 12, ал. 1, т. 1" << 50;
        // The floor is 0 although a payroll needs 50 years, because the category is set while the
        // file belongs to the order alone, where ten years suffice. Linking the payroll afterwards
        // raises the end to 2025 + 50 = 2075, not to 2035.
        QTest::newRow("an order of 2016, then a payroll of 2025, ten years")
            << "2016-05-10 МО 501/503 100,00\n2025-03-31 ВЗ 604/421 1000,00\n" << 10 << QDate(2075, 12, 31)
            << "ЗСч, чл. 12, ал. 1, т. 1" << 0;
        QTest::newRow("an order of 2016, then a payroll of 2025, no category")
            << "2016-05-10 МО 501/503 100,00\n2025-03-31 ВЗ 604/421 1000,00\n" << 0 << QDate(2075, 12, 31)
            << "ЗСч, чл. 12, ал. 1, т. 1" << 0;
    }
    void keepingFollowsTheDocuments()
    {
        QFETCH(QString, ledger);
        QFETCH(int, years);
        QFETCH(QDate, keepUntil);
        QFETCH(QString, law);
        QFETCH(int, floor);
        auto db = Database::openInMemory();
        test::seedChart(*db);
        const AttachmentService service(*db, access::System);
        const QList<qint64> documents = test::loadLedger(*db, ledger);
        // Attached to the first document, then to the later one too; the
        // category comes before the later link, as it does at the desk.
        const IdResult file =
            service.add(QStringLiteral("договор.pdf"), "договор", QStringLiteral("document"), documents.first(), 0, QString());
        QVERIFY2(file.ok(), qPrintable(file.error));
        if (years > 0) {
            QVERIFY(service.saveCategory({QStringLiteral("К"), QStringLiteral("Договори"), years, QString()}, true).ok());
            // Passes the file's present keepFrom back, so the category is the one thing this
            // update is meant to change and the start stays as derived from the document.
            const IdResult categorised = service.update(file.id, QString(), QStringLiteral("К"),
                                                        service.attachment(file.id)->keepFrom);
            QCOMPARE(categorised.error,
                     floor == 0 ? QString()
                                : QStringLiteral("Срокът не може да е по-кратък от %1 години: толкова законът пази "
                                                 "осчетоводените документи, към които са прикачени файловете (%2).")
                                      .arg(QString::number(floor), law));
            // Where the service refuses the short category, it is written straight into the table.
            // The checks below then show that the law's period wins even for a record that already
            // carries a category that is too short.
            if (!categorised.ok())
                db->exec(QStringLiteral("UPDATE attachments SET category = 'К' WHERE id = ?"), {file.id});
        }
        // Starts at 1 because the first document was linked when the file was added. Rows with a
        // single document skip the loop.
        for (qsizetype i = 1; i < documents.size(); ++i)
            QVERIFY(service.link(file.id, QStringLiteral("document"), documents.at(i)).ok());

        const std::optional<Attachment> kept = service.attachment(file.id);
        QCOMPARE(kept->keepUntil, keepUntil);
        QCOMPARE(kept->keptByLaw, law);
        // By 15.01.2027 a period counted from the 2016 order would have run out, on 31.12.2026, so
        // this date catches a later link that was ignored. The check after it holds the last day
        // itself inside the period.
        QVERIFY(service.expired(QDate(2027, 1, 15)).isEmpty());
        QVERIFY(service.expired(keepUntil).isEmpty());
        // The refusal names the end date and, when the law set it, the legal ground in brackets.
        // Both come from the row, so the message must agree with keepUntil and keptByLaw.
        QCOMPARE(service.destroy(file.id, QDate(2027, 1, 15)).error,
                 QStringLiteral("Срокът за съхранение на „договор.pdf“ изтича на %1%2. Дотогава файлът не се унищожава.")
                     .arg(keepUntil.toString(QStringLiteral("dd.MM.yyyy")),
                          law.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(law)));
        // A file without a category isn't offered in the expired list even after the law's period
        // has ended, yet it can be destroyed on request. That is why the size depends on `years`
        // while the destruction succeeds in all rows.
        QCOMPARE(service.expired(keepUntil.addDays(1)).size(), years > 0 ? 1 : 0);
        QVERIFY(service.destroy(file.id, keepUntil.addDays(1)).ok());
    }

    // A category that files of posted documents carry cannot be cut below
    // the law's period for those documents.
    void categoryBelowTheLawIsRefused()
    {
        // The file of a posted 2024 order carries the category, so its ten years are exactly the
        // law's minimum. The order matters: the category is saved and assigned first, and the cut
        // to 1 year comes as a change of an existing category.
        auto db = Database::openInMemory();
        test::seedChart(*db);
        const AttachmentService service(*db, access::System);
        const QList<qint64> documents = test::loadLedger(*db, QStringLiteral("2024-03-01 МО 501/503 100,00\n"));
        RetentionCategory category{QStringLiteral("СЧ"), QStringLiteral("Счетоводни документи"), 10, QString()};
        QVERIFY(service.saveCategory(category, true).ok());
        const IdResult file =
            service.add(QStringLiteral("ордер.pdf"), "ордер", QStringLiteral("document"), documents.first(), 0, QString());
        QVERIFY(service.update(file.id, QString(), category.code, QDate(2024, 12, 31)).ok());
        category.years = 1;
        QCOMPARE(service.saveCategory(category, false).error,
                 QStringLiteral("Срокът не може да е по-кратък от 10 години: толкова законът пази осчетоводените "
                                "документи, към които са прикачени файловете (ЗСч, чл. 12, ал. 1, т. 2)."));
        // The refused change must not have been stored. first() is enough here because the
        // database holds just this one category so far.
        QCOMPARE(service.categories().first().years, 10);
        // A category no file of a posted document carries may be short.
        QVERIFY(service.saveCategory({QStringLiteral("ОФ"), QStringLiteral("Оферти"), 1, QString()}, true).ok());
        // Even the short category may be changed freely, because the check looks at the files that
        // carry a category and not at its number of years alone.
        QVERIFY(service.saveCategory({QStringLiteral("ОФ"), QStringLiteral("Оферти"), 2, QString()}, false).ok());
    }

    // A category cut short while its file's document was a draft does not
    // cut the file's keeping once the document is posted, and the next cut
    // is refused.
    void aCategoryCutBeforeThePostingKeepsTheLaw()
    {
        auto db = Database::openInMemory();
        test::seedChart(*db);
        const AttachmentService service(*db, access::System);
        test::ensureAccount(*db, QStringLiteral("604"));
        test::ensureAccount(*db, QStringLiteral("421"));
        // The payroll is inserted by hand so that it starts unposted, with no number; the update
        // further down posts it. The accounts are created before the entry that names them.
        const qint64 payroll =
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date) VALUES ('ВЗ', 'payroll', '2025-03-31')"))
                .lastInsertId()
                .toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                                "VALUES (?, 1, '604', '421', 100000)"),
                 {payroll});
        const QList<qint64> documents{payroll};
        RetentionCategory category{QStringLiteral("ВД"), QStringLiteral("Ведомости"), 50, QString()};
        QVERIFY(service.saveCategory(category, true).ok());
        const IdResult file = service.add(QStringLiteral("ведомост.pdf"), "ведомост", QStringLiteral("document"),
                                          documents.first(), 0, QString());
        QVERIFY(service.update(file.id, QString(), category.code, QDate(2025, 12, 31)).ok());
        category.years = 3;
        // Cutting from 50 years to 3 passes because no posted document is involved yet. The file's
        // end follows at once: 2025 + 3 gives 31.12.2028.
        QCOMPARE(service.saveCategory(category, false).error, QString());
        QCOMPARE(service.attachment(file.id)->keepUntil, QDate(2028, 12, 31));
        // Posting is done directly in the table, without any call to the attachment service. The
        // next check therefore proves that the end date is worked out from the documents when it
        // is read: it moves from 2028 to 2025 + 50 = 2075.
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted', number = '1', number_seq = 1 WHERE id = ?"),
                 {documents.first()});
        QCOMPARE(service.attachment(file.id)->keepUntil, QDate(2075, 12, 31));
        // 01.01.2030 lies between the category's end in 2028 and the law's in 2075, so the file
        // would be listed and destroyed here if the category decided alone.
        QVERIFY(service.expired(QDate(2030, 1, 1)).isEmpty());
        QVERIFY(!service.destroy(file.id, QDate(2030, 1, 1)).ok());
        // Ten years is more than the three now stored, and still it is refused: the new value is
        // measured against the law's 50 years and not against the old value.
        category.years = 10;
        QCOMPARE(service.saveCategory(category, false).error,
                 QStringLiteral("Срокът не може да е по-кратък от 50 години: толкова законът пази осчетоводените "
                                "документи, към които са прикачени файловете (ЗСч, чл. 12, ал. 1, т. 1)."));
    }

    // A file goes either when its keeping period has run out or, having
    // none (attached by mistake), whenever it is asked; the audit says which.
    void destructionSaysItsPeriod_data()
    {
        // The category's single year counts from 31.12.2020, so it ends on 31.12.2021 and the
        // destruction on 01.01.2022 is the first one allowed. An empty category leaves the file
        // with no period at all.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("ending");
        QTest::newRow("no keeping period") << "" << ", без срок за съхранение";
        QTest::newRow("period run out") << "ФАКТ" << ", срокът изтече на 31.12.2021";
    }

    void destructionSaysItsPeriod()
    {
        QFETCH(QString, category);
        QFETCH(QString, ending);
        auto db = Database::openInMemory();
        const AttachmentService service(*db, access::System);
        QVERIFY(service.saveCategory({QStringLiteral("ФАКТ"), QStringLiteral("Фактури"), 1, QString()}, true).ok());
        const IdResult file = service.addToInbox(QStringLiteral("грешка.pdf"), "by mistake", QString());
        QVERIFY(service.update(file.id, QString(), category, QDate(2020, 12, 31)).ok());
        const IdResult destroyed = service.destroy(file.id, QDate(2022, 1, 1));
        QVERIFY2(destroyed.ok(), qPrintable(destroyed.error));
        QVERIFY(service.attachment(file.id)->destroyed());
        // Takes the newest row for this attachment, since earlier actions on the same file may
        // have left rows of their own.
        const QString audit = db->scalar(QStringLiteral("SELECT action FROM audit_log WHERE entity = 'attachment' "
                                                        "AND entity_id = ? ORDER BY id DESC LIMIT 1"),
                                         {file.id})
                                  .toString();
        // "by mistake" is 10 bytes long. The audit keeps the size and the hash, so a copy that
        // turns up later can still be recognised after the content is gone.
        QCOMPARE(audit, QStringLiteral("Унищожен прикачен файл „грешка.pdf“ (10 байта, SHA-256 %1)%2")
                            .arg(AttachmentStore::sha256("by mistake"), ending));
    }

    // A destruction whose own transaction fails keeps the content, with or
    // without a keeping period: the store gives it up only once the record
    // says the file is destroyed.
    void failedDestructionKeepsTheContent_data()
    {
        QTest::addColumn<QString>("category");
        QTest::newRow("period run out") << "ФАКТ";
        QTest::newRow("no keeping period") << "";
    }

    void failedDestructionKeepsTheContent()
    {
        // Both rows must reach the store in the same order, record first and content second,
        // although one file has a period that ended on 31.12.2021 and the other has none.
        QFETCH(QString, category);
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        const AttachmentService service(*db, access::System);
        QVERIFY(service.saveCategory({QStringLiteral("ФАКТ"), QStringLiteral("Фактури"), 1, QString()}, true).ok());
        const IdResult file = service.addToInbox(QStringLiteral("фактура.txt"), "фактура 17", QString());
        QVERIFY(service.update(file.id, QString(), category, QDate(2020, 12, 31)).ok());
        // The commit itself fails: a constraint checked only then.
        db->exec(QStringLiteral("CREATE TEMP TABLE commit_gate (id INTEGER PRIMARY KEY)"));
        // A deferred foreign key is checked at COMMIT, so the statements of the destruction
        // succeed and the commit is what fails. That is the last moment at which the content could
        // already have been given up.
        db->exec(QStringLiteral("CREATE TEMP TABLE commit_blocker (gate INTEGER REFERENCES commit_gate (id) "
                                "DEFERRABLE INITIALLY DEFERRED)"));
        // Setting destroyed_at inserts a reference to gate 1, a row that commit_gate doesn't have.
        // The trigger and both tables are temporary, so they exist for this connection alone and
        // leave nothing in the company file.
        db->exec(QStringLiteral("CREATE TEMP TRIGGER destruction_fails AFTER UPDATE OF destroyed_at ON main.attachments "
                                "BEGIN INSERT INTO commit_blocker VALUES (1); END"));
        QVERIFY(!service.destroy(file.id, QDate(2026, 1, 1)).ok());
        QVERIFY(!service.attachment(file.id)->destroyed());
        // Reading the content back proves more than the flag in the record: a store emptied before
        // the commit would fail here, with the record still claiming a whole file.
        QCOMPARE(service.content(file.id).value_or(QByteArray()), QByteArray("фактура 17"));

        // With the trigger gone, the same call on the same file succeeds, which shows that the
        // failed attempt left nothing behind that blocks a later one.
        db->exec(QStringLiteral("DROP TRIGGER temp.destruction_fails"));
        const IdResult destroyed = service.destroy(file.id, QDate(2026, 1, 1));
        QVERIFY2(destroyed.ok(), qPrintable(destroyed.error));
        QVERIFY(!AttachmentStore(*db).exists(AttachmentStore::sha256("фактура 17")));
    }

    // A store that cannot delete (another process holds it locked) is
    // reported: the file is destroyed in its record and no longer opens, and
    // asking again removes the content once the store is free.
    void destructionNeedsTheContentGone()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        const AttachmentService service(*db, access::System);
        const IdResult saved = service.saveCategory({QStringLiteral("K"), QStringLiteral("Кратък"), 1, QString()}, true);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const IdResult file = service.addToInbox(QStringLiteral("a.txt"), "locked content", QString());
        QVERIFY(service.update(file.id, QString(), QStringLiteral("K"), QDate(2020, 12, 31)).ok());
        {
            // A second connection under its own name plays the other process. It lives in a block
            // of its own because removeDatabase needs the connection object and its query to be
            // gone first.
            QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("store-lock"));
            lock.setDatabaseName(AttachmentStore::pathFor(db->path));
            QVERIFY(lock.open());
            QSqlQuery q(lock);
            // An exclusive transaction on the store file keeps other connections from writing to
            // it, while the company database stays free. So the record can be marked destroyed and
            // the deletion of the content is the part that fails.
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            const IdResult refused = service.destroy(file.id, QDate(2026, 1, 1));
            QVERIFY(!refused.ok());
            QVERIFY(refused.error.startsWith(QStringLiteral("Съдържанието не може да бъде изтрито от хранилището")));
            QVERIFY(service.attachment(file.id)->destroyed());
            // The bytes are still in the store at this point, as the check after the block
            // confirms, so the content is withheld because of the record and not because it is
            // missing.
            QVERIFY(!service.content(file.id));
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            lock.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("store-lock"));
        QVERIFY(AttachmentStore(*db).exists(AttachmentStore::sha256("locked content")));
        // The record already says destroyed, but the content is still there, so the call finishes
        // the deletion. The third call finds nothing left to do and is refused, which separates a
        // repeat from a retry.
        QVERIFY(service.destroy(file.id, QDate(2026, 1, 1)).ok());
        QVERIFY(!AttachmentStore(*db).exists(AttachmentStore::sha256("locked content")));
        QCOMPARE(service.destroy(file.id, QDate(2026, 1, 1)).error, QStringLiteral("Файлът вече е унищожен."));
    }

    // The last suffix decides, in either case of letters: "фактура.PDF" opens and
    // "invoice.pdf.exe" does not. Web pages are refused here although search reads their text, and
    // a name with no suffix is refused too, so what isn't known to be passive stays closed.
    void onlyPassiveFilesOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("pdf") << "фактура.PDF" << true;
        QTest::newRow("image") << "скан.jpeg" << true;
        QTest::newRow("text") << "бележка.txt" << true;
        QTest::newRow("office") << "справка.xlsx" << true;
        QTest::newRow("script") << "run.sh" << false;
        QTest::newRow("desktop entry") << "x.desktop" << false;
        QTest::newRow("java") << "tool.jar" << false;
        QTest::newRow("web page") << "page.html" << false;
        QTest::newRow("mac command") << "a.command" << false;
        QTest::newRow("double suffix") << "invoice.pdf.exe" << false;
        QTest::newRow("no suffix") << "README" << false;
    }
    void onlyPassiveFilesOpen()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        QCOMPARE(AttachmentService::opensWithDesktop(name), opens);
    }

    // Reading a file needs the view right of what it is attached to.
    void readingNeedsTheViewRight()
    {
        auto db = Database::openInMemory();
        // The role may view and enter operations but has no right over partners, and the file
        // hangs on a partner. Rights to the documents must not be enough to read it.
        db->execScript(QStringLiteral(
            "INSERT INTO roles (code, name) VALUES ('docs', 'Само документи');\n"
            "INSERT INTO role_rights (role_code, right_key) VALUES ('docs', 'ops.view'), ('docs', 'ops.enter');\n"
            "INSERT INTO users (login, full_name, role) VALUES ('d', 'Документалист', 'docs');\n"));
        const qint64 partner = test::partnerId(*db, QStringLiteral("Клиент ООД"));
        const AttachmentService system(*db, access::System);
        const IdResult file = system.add(QStringLiteral("договор.pdf"), "договор", QStringLiteral("partner"), partner, 0,
                                         QString());
        QVERIFY(file.ok());
        const AttachmentService clerk(*db, QStringLiteral("Документалист"));
        QString error;
        QVERIFY(!clerk.contentToRead(file.id, &error));
        QVERIFY(error.startsWith(QStringLiteral("Нямате право")));
        // The same file opens for the system user, so the refusal above came from the clerk's
        // rights and not from a missing content.
        QCOMPARE(*system.contentToRead(file.id, &error), QByteArray("договор"));
    }

    // Mend: a file of a document is read, listed and found by its text only
    // with the right to see that document: a role of the operations reads
    // no payroll sheet's or sales invoice's file, a role of reports finds no
    // personal number in them; a memorial order's file stays readable.
    void filesFollowTheirDocumentsRights()
    {
        auto db = Database::openInMemory();
        // The documents get fixed ids 1 to 3 so that the files can be attached to them by number.
        // The two roles split the rights: one has operations without payroll or sales, the other
        // has reports alone.
        db->execScript(QStringLiteral(
            "INSERT INTO roles (code, name) VALUES ('docs', 'Само документи'), ('reports', 'Само справки');\n"
            "INSERT INTO role_rights (role_code, right_key) VALUES ('docs', 'ops.view'), ('docs', 'ops.enter'), "
            "('reports', 'rep.view');\n"
            "INSERT INTO users (login, full_name, role) VALUES ('d', 'Документалист', 'docs'), "
            "('r', 'Справочник', 'reports');\n"
            "INSERT INTO documents (id, type_code, kind, number, doc_date) VALUES "
            "(1, 'ВЗ', 'payroll', '1', '2026-03-31'), (2, 'ФА', 'sell', '0000000001', '2026-03-05'), "
            "(3, 'МО', 'order', '1', '2026-03-05');\n"));
        const AttachmentService system(*db, access::System);
        // Returns the new id, so a QVERIFY cannot be used inside: it returns with no value on
        // failure. A failed attachment ends the run instead of passing 0 on as an id.
        const auto attach = [&](const QString &name, const QByteArray &text, qint64 document) {
            const IdResult file = system.add(name, text, QStringLiteral("document"), document, 0, QString());
            if (!file.ok())
                qFatal("cannot attach %s: %s", qPrintable(name), qPrintable(file.error));
            return file.id;
        };
        const qint64 payroll = attach(QStringLiteral("ведомост.txt"), "Иван Петров ЕГН 8001011234 заплата", 1);
        const qint64 invoice = attach(QStringLiteral("фактура.txt"), "фактура 8001011234", 2);
        const qint64 order = attach(QStringLiteral("ордер.txt"), "ордер за такса", 3);
        const qint64 inbox = system.add(QStringLiteral("входящ.txt"), "входящ 8001011234", QString(), 0, 0, QString()).id;

        const AttachmentService clerk(*db, QStringLiteral("Документалист"));
        QString error;
        QVERIFY(!clerk.contentToRead(payroll, &error));
        // The message names the missing area, payroll in this case and sales in the next, which
        // shows that the right is chosen by the kind of document and not by a general one for
        // attachments.
        QVERIFY2(error.startsWith(QStringLiteral("Нямате право за това действие: ТРЗ")), qPrintable(error));
        QVERIFY(!clerk.contentToRead(invoice, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Нямате право за това действие: Продажби")), qPrintable(error));
        QCOMPARE(*clerk.contentToRead(order, &error), QByteArray("ордер за такса"));
        // Lists and versions leave a forbidden file out silently, where reading it gives an error.
        // The order's file is still listed, so the filter works file by file.
        QVERIFY(clerk.list(QStringLiteral("document"), 1, QString(), false).isEmpty());
        QCOMPARE(clerk.versions(payroll).size(), 0);
        QCOMPARE(clerk.list(QStringLiteral("document"), 3, QString(), false).size(), 1);

        const auto ids = [](const QList<Attachment> &files) {
            QList<qint64> list;
            for (const Attachment &a : files)
                list.append(a.id);
            std::sort(list.begin(), list.end());
            return list;
        };
        const AttachmentService reports(*db, QStringLiteral("Справочник"));
        // The personal number is in three files, and this role gets just the inbox one, which is
        // linked to no document. The same list without search words gives the same result, so the
        // order's file is hidden from this role too.
        QCOMPARE(ids(reports.list(QString(), 0, QStringLiteral("8001011234"), false)), QList<qint64>{inbox});
        QCOMPARE(ids(reports.list(QString(), 0, QString(), false)), QList<qint64>{inbox});
        QVERIFY(!reports.contentToRead(payroll, &error));
        // The chief accountant finds all three by the number.
        QCOMPARE(ids(system.list(QString(), 0, QStringLiteral("8001011234"), false)),
                 (QList<qint64>{payroll, invoice, inbox}));
    }

    // Erasing a person erases the files attached to the person too: their
    // content leaves the store and their record keeps no name.
    void erasureReachesAttachedFiles()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        db->exec(QStringLiteral("INSERT INTO partners (name, eik) VALUES ('Петя Тестова', '8001011234')"));
        // last_insert_rowid() belongs to the connection and changes with its next insert, so it is
        // read straight after the partner is added.
        const qint64 partner = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        const QByteArray marker = "ERASE-ME-7781 лична карта " + QByteArray(3000, 'q');
        const AttachmentService service(*db, access::System);
        const IdResult file = service.add(QStringLiteral("Петя лична карта.pdf"), marker, QStringLiteral("partner"), partner,
                                          0, QString());
        QVERIFY(file.ok());
        const GdprService gdpr(*db, access::System);
        // The keeping period is set before the erasure, and the person is then named by a key made
        // of the kind and the id, such as "partner-1". The partner has no documents here.
        QVERIFY(gdpr.setKeepYears(10).ok());
        const IdResult erased = gdpr.erase(QStringLiteral("partner-%1").arg(partner), QDate(2026, 3, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));
        const std::optional<Attachment> after = service.attachment(file.id);
        QVERIFY(after->destroyed());
        // The name is replaced because it can identify the person by itself, as this one does. The
        // record stays, so its id and the fact of the destruction remain.
        QCOMPARE(after->fileName, QStringLiteral("заличен файл"));
        QVERIFY(!AttachmentStore(*db).has(AttachmentStore::sha256(marker)));
        QFile store(AttachmentStore::pathFor(db->path));
        QVERIFY(store.open(QIODevice::ReadOnly));
        // As with a normal destruction, the raw file is searched as well, because a deleted row
        // may still lie in its free space.
        QVERIFY(!store.readAll().contains("ERASE-ME-7781"));
    }

    void storeOperations()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        const AttachmentStore store(*db);
        // Reading, searching and removing must work before any content has been stored, and must
        // not create the store file as a side effect; storeExists() checks that last. Removing an
        // unknown hash counts as success, since the content is not there afterwards.
        QVERIFY(!store.get(QStringLiteral("00")));
        QVERIFY(store.search({QStringLiteral("x")}).isEmpty());
        QVERIFY(store.remove(QStringLiteral("00")));
        QVERIFY(!store.storeExists());
        const QString sha = AttachmentStore::sha256("data");
        QVERIFY(store.put(sha, "data", QStringLiteral("първи текст")).ok());
        // A second put under the same hash keeps the first bytes and replaces the text: "data"
        // comes back, and the search finds "втори текст". The bytes passed the second time are not
        // used.
        QVERIFY(store.put(sha, "other", QStringLiteral("втори текст")).ok());
        QCOMPARE(*store.get(sha), QByteArray("data"));
        QCOMPARE(store.search({QStringLiteral("втори"), QStringLiteral("текст")}), QStringList{sha});
        // The store compares letters exactly, so the caller has to bring the text and the terms to
        // the same case. An empty list of terms finds nothing, not everything.
        QVERIFY(store.search({QStringLiteral("Втори")}).isEmpty());
        QVERIFY(store.search({}).isEmpty());
        const QString copy = dir.filePath(QStringLiteral("copy.bmk-files"));
        QVERIFY(store.copyTo(copy));
        QVERIFY(QFile::exists(copy));
    }

    // Mend: a company file saved over the one the watched folder was chosen
    // for, whose settings name the same folder, takes nothing out of it; the
    // file the choice was made for, put back, still scans.
    void replacedFileInheritsNoFolder()
    {
        QTemporaryDir company;
        QTemporaryDir elsewhere;
        const QString path = company.filePath(QStringLiteral("klient.bmk"));
        const QString foreign = elsewhere.filePath(QStringLiteral("klient.bmk"));
        QTemporaryDir watched;
        {
            // Both the folder and a token are written into the other company's settings, so the
            // refusal later cannot rest on either of them being absent. The blocks close the
            // databases before their files are renamed and copied.
            auto other = Database::open(foreign);
            other->exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES "
                                       "('attachments.watch_folder', ?), ('folders.token', 'abc')"),
                        {watched.path()});
        }
        {
            auto own = Database::open(path);
            QVERIFY(AttachmentService(*own, access::System).setWatchFolder(watched.path()).ok());
            QCOMPARE(AttachmentService(*own, access::System).watchFolder(), watched.path());
        }
        QVERIFY(QFile::rename(path, path + QStringLiteral(".own")));
        QVERIFY(QFile::copy(foreign, path));
        const QString scan = QDir(watched.path()).filePath(QStringLiteral("скан на друг клиент.pdf"));
        writeWatched(scan, "%PDF-1.4 чужд");
        // A time one minute in the past keeps the file from looking as if it were still being
        // written. Otherwise it could be left in the folder for that reason and the test would
        // prove nothing.
        QFile(scan).setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        {
            auto replaced = Database::open(path);
            const AttachmentService service(*replaced, access::System);
            QCOMPARE(service.watchFolder(), QString());
            // The scan's id carries the number of files taken in. Two scans are made because a
            // file may be skipped at first sight and taken at the second.
            QCOMPARE(service.scanWatchFolder().id, 0);
            QCOMPARE(service.scanWatchFolder().id, 0);
            QVERIFY(QFile::exists(scan));
            QCOMPARE(replaced->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), 0);
        }
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".own"), path));
        auto own = Database::open(path);
        const AttachmentService service(*own, access::System);
        // The choice comes back with the original file and needs no new setting. The same two
        // scans now take the file out of the folder and into the attachments.
        QCOMPARE(service.watchFolder(), watched.path());
        service.scanWatchFolder();
        service.scanWatchFolder();
        QVERIFY(!QFile::exists(scan));
        QCOMPARE(own->scalar(QStringLiteral("SELECT COUNT(*) FROM attachments")).toInt(), 1);
    }

    // A file still being written is not taken until it has settled, so the
    // inbox never gets a cut copy of it.
    void slowWriterGivesOneWholeFile()
    {
        QTemporaryDir company;
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        QTemporaryDir watched;
        const AttachmentService service(*db, access::System);
        QVERIFY(service.setWatchFolder(watched.path()).ok());
        const QString path = QDir(watched.path()).filePath(QStringLiteral("скан.pdf"));
        writeWatched(path, "first part ");
        // The first scan sees a file written a moment ago and remembers its state without taking
        // it. The next scans compare with that memory.
        QCOMPARE(service.scanWatchFolder().id, 0);
        QTest::qWait(20);
        writeWatched(path, "second part", true);
        // The time is set 100 ms ahead so that it surely differs from the one seen at the first
        // scan, even where the file system stores times coarsely. The size has changed as well.
        QFile(path).setFileTime(QDateTime::currentDateTime().addMSecs(100), QFileDevice::FileModificationTime);
        QCOMPARE(service.scanWatchFolder().id, 0); // changed since the last scan
        QCOMPARE(service.scanWatchFolder().id, 1); // unchanged since: taken whole
        const QList<Attachment> inbox = service.list(QStringLiteral("inbox"), 0, QString(), false);
        QCOMPARE(inbox.size(), 1);
        QCOMPARE(*service.content(inbox.first().id), QByteArray("first part second part"));
        // The path names an existing file and not a folder, so it is refused. An empty path is the
        // way to switch the watching off.
        QCOMPARE(service.setWatchFolder(path).error, QStringLiteral("Папката „%1“ не съществува.").arg(path));
        QVERIFY(service.setWatchFolder(QString()).ok());
        QCOMPARE(service.watchFolder(), QString());
    }

    // A file that grows past the limit after the folder was listed, here to
    // 8 TiB while the file before it is taken in, is refused by itself: the
    // files beside it come into the inbox, and it stays and is named.
    void fileGrownPastTheLimitWaitsAlone()
    {
        QTemporaryDir company;
        auto db = Database::open(company.filePath(QStringLiteral("firm.bmk")));
        QTemporaryDir watched;
        const QDir folder(watched.path());
        const AttachmentService service(*db, access::System);
        QVERIFY(service.setWatchFolder(watched.path()).ok());
        // The files are ten minutes old, so the first scan takes them at once and needs no second
        // look. The test depends on this, because the growth has to happen within one scan.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-600);
        const QStringList names = {QStringLiteral("фактура.txt"), QStringLiteral("скан.pdf"), QStringLiteral("опис.txt")};
        for (int i = 0; i < names.size(); ++i) {
            QFile file(folder.filePath(names.at(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(names.at(i).toUtf8());
            // The data must be on disk before the time is set, or the write at closing would set a
            // new one. The steps of one second put the files in the order of the list, with the
            // growing file between the other two.
            file.flush();
            QVERIFY(file.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime));
        }
        grownPath = folder.filePath(QStringLiteral("скан.pdf"));
        if (!registerGrowWatched(*db))
            QSKIP("the driver does not run on the SQLite this program links");
        // Recording the first file fires the trigger, and its SELECT calls the function for its
        // effect on disk. The folder has been listed by then and the second file still has its
        // small size in that list.
        db->exec(QStringLiteral("CREATE TEMP TRIGGER grow_scan AFTER INSERT ON attachments "
                                "WHEN NEW.file_name = 'фактура.txt' BEGIN SELECT grow_watched(); END"));

        const IdResult scanned = service.scanWatchFolder();
        QCOMPARE(scanned.error, QString());
        QCOMPARE(scanned.id, 2);
        // Confirms that the growth did take place; without it the scan could pass for the wrong
        // reason. The file stays in the folder and gives no error in this scan, which counts the
        // two files taken.
        QVERIFY(QFileInfo(grownPath).size() > AttachmentService::maxFileSize);
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(file_name, ',') FROM attachments")).toString(),
                 QStringLiteral("фактура.txt,опис.txt"));
        QCOMPARE(folder.entryList(QDir::Files), QStringList{QStringLiteral("скан.pdf")});
        // This scan lists the folder anew and sees the large size from the start, so the file is
        // now named in the error.
        QCOMPARE(service.scanWatchFolder().error, QStringLiteral("„скан.pdf“ е по-голям от 50 MB"));
    }

    // A file attached from the window is listed at once; its text comes
    // when the reading beside the window has stored it. A content already
    // held keeps its text meanwhile, and one destroyed meanwhile stays gone.
    void textReadBeside()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        const AttachmentService service(*db, access::System);
        const auto found = [&](const QString &words) {
            return service.list(QString(), 0, words, false).size();
        };
        const QByteArray lease = "договор за наем на склад";
        // Reading the text beside means that the content and the record are stored now and the
        // text later. So the list without words shows the file while a word from it finds nothing.
        const IdResult added = service.add(QStringLiteral("бележка.txt"), lease, QString(), 0, 0, QString(),
                                           AttachmentService::TextReading::Beside);
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(found(QString()), 1);
        QCOMPARE(found(QStringLiteral("наем")), 0);
        const QString sha = AttachmentStore::sha256(lease);
        // Called directly here, so it has finished when it returns. It gets the database's path
        // and pairs of a hash and a file name; the name is needed because its suffix decides how
        // the content is read.
        readAttachmentTextsBeside(db->path, {{sha, QStringLiteral("бележка.txt")}});
        QCOMPARE(found(QStringLiteral("наем")), 1);

        // The same bytes under another name have the same hash and so share the stored content.
        // Adding them must not clear the text already read, and the word then finds both records.
        QVERIFY(service.add(QStringLiteral("копие.txt"), lease, QString(), 0, 0, QString(),
                            AttachmentService::TextReading::Beside)
                    .ok());
        QCOMPARE(found(QStringLiteral("склад")), 2);

        const QByteArray note = "бележка за ремонт";
        const IdResult gone = service.add(QStringLiteral("ремонт.txt"), note, QString(), 0, 0, QString(),
                                          AttachmentService::TextReading::Beside);
        // The file is destroyed before its text has been read, as can happen when the reading is
        // slow. The late reading must not bring back the content or leave its words in the index.
        QVERIFY(service.destroy(gone.id, QDate::currentDate()).ok());
        readAttachmentTextsBeside(db->path, {{AttachmentStore::sha256(note), QStringLiteral("ремонт.txt")}});
        QVERIFY(!AttachmentStore(*db).has(AttachmentStore::sha256(note)));
        QVERIFY(AttachmentStore(*db).search({QStringLiteral("ремонт")}).isEmpty());
    }

    // However many distinct runs of characters a text has, the index holds
    // a bounded number for it; a text past the bound is found by reading
    // it, so the search gives the same answers.
    void indexIsBoundedPerText()
    {
        QTemporaryDir dir;
        auto db = Database::open(dir.filePath(QStringLiteral("firm.bmk")));
        const AttachmentStore store(*db);
        QRandomGenerator random(59);
        QString wide;
        // A fixed seed gives the same text in each run. Its 150000 characters come from a range of
        // 20000, from 0x4E00 up to 0x9C1F, so nearly every short run of them is distinct and the
        // text goes far past the bound.
        for (int i = 0; i < 150000; ++i)
            wide.append(QChar(char16_t(0x4E00 + random.bounded(20000))));
        // Gives the two texts one word in common, so a single search must join what the index
        // finds with what is found by reading.
        wide += QStringLiteral(" общо");
        const QString plain = QStringLiteral("фактура за наем, общо");
        const QString wideSha = AttachmentStore::sha256("wide");
        const QString plainSha = AttachmentStore::sha256("plain");
        QVERIFY(store.put(wideSha, "wide", wide).ok());
        QVERIFY(store.put(plainSha, "plain", plain).ok());

        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bound-check"));
        check.setDatabaseName(AttachmentStore::pathFor(db->path));
        QVERIFY(check.open());
        // Counts the index rows of one content through a connection of its own. It returns -1 if
        // the query fails, which cannot be mistaken for a text with no rows.
        const auto runs = [&](const QString &sha) {
            QSqlQuery q(check);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM blob_grams g JOIN blob_keys k ON k.id = g.key "
                                     "WHERE k.sha256 = ?"));
            q.addBindValue(sha);
            return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
        };
        // The wide text holds one row in place of its many thousands of runs, while the short one,
        // 21 characters long, is indexed in full.
        QCOMPARE(runs(wideSha), 1);
        QVERIFY(runs(plainSha) > 10);
        check.close();
        // The variable has to let go of the connection before removeDatabase, which otherwise
        // warns that it is still in use.
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bound-check"));

        const auto search = [&](const QStringList &terms) {
            QStringList hashes = store.search(terms);
            hashes.sort();
            return hashes;
        };
        QCOMPARE(search({wide.mid(70000, 5)}), QStringList{wideSha});
        // A term of one character and another of three must both be in the text, so reading the
        // wide text has to handle short terms just as the index does.
        QCOMPARE(search({wide.mid(1000, 1), wide.mid(2000, 3)}), QStringList{wideSha});
        QCOMPARE(search({QStringLiteral("наем")}), QStringList{plainSha});
        QStringList both{plainSha, wideSha};
        both.sort();
        QCOMPARE(search({QStringLiteral("общо")}), both);
        // 0xA000 lies outside the range the text was drawn from. The second search adds it to five
        // characters that do occur, so a match on the beginning of a term isn't enough.
        QVERIFY(search({QString(QChar(char16_t(0xA000)))}).isEmpty());
        QVERIFY(search({wide.mid(70000, 5) + QChar(char16_t(0xA000))}).isEmpty());
    }

    // The store file answers a search from the index of its texts, with the
    // same answers as reading every text: a term is found anywhere, also
    // inside a word, and a term of one or two characters as well.
    void storeSearch_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("inside a number") << QStringList{"42"} << QStringList{"a", "b"};
        QTest::newRow("two terms") << QStringList{"договор", "42"} << QStringList{"a", "b"};
        // A space is part of a term like any other character: "договор 42" contains "ор 4" and
        // "1425 за договор" does not.
        QTest::newRow("across a space") << QStringList{"ор 4"} << QStringList{"b"};
        QTest::newRow("one letter") << QStringList{"щ"} << QStringList{"c"};
        QTest::newRow("longer than three") << QStringList{"фактура"} << QStringList{"a"};
        // The runs раф, афа, фак and акт each occur in text b, but not joined as one word. The
        // index alone would report b, so candidates must be checked against the text itself.
        QTest::newRow("runs present, word not") << QStringList{"рафакт"} << QStringList{};
        QTest::newRow("nowhere") << QStringList{"z"} << QStringList{};
    }

    void storeSearch()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, found);
        QTemporaryDir dir;
        // The keys serve as contents: the hash of "a" is what the store files the first text
        // under. The `found` column can then name the expected results by these letters.
        const QMap<QString, QString> texts{{QStringLiteral("a"), QStringLiteral("фактура 1425 за договор")},
                                           {QStringLiteral("b"), QStringLiteral("договор 42 раф акт афа фак")},
                                           {QStringLiteral("c"), QStringLiteral("нищо общо")}};
        // An older store held only the contents; it is indexed when first opened.
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-store"));
            old.setDatabaseName(AttachmentStore::pathFor(dir.filePath(QStringLiteral("old.bmk"))));
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE blobs (sha256 TEXT PRIMARY KEY, size INTEGER NOT NULL, "
                                          "data BLOB NOT NULL, text TEXT NOT NULL DEFAULT '') WITHOUT ROWID")));
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                // The size and the data are dummies, because the search uses the text column and
                // the hash. The table has no index beside it, which is the state an older store is
                // in.
                QVERIFY(q.prepare(QStringLiteral("INSERT INTO blobs VALUES (?, 1, x'00', ?)")));
                q.addBindValue(AttachmentStore::sha256(it.key().toUtf8()));
                q.addBindValue(it.value());
                QVERIFY(q.exec());
            }
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old-store"));
        // Three stores answer the same terms: one filled through put, one indexed from the older
        // table when opened, and one in memory. Only the first and last are filled here; the older
        // one already has its texts.
        auto fresh = Database::open(dir.filePath(QStringLiteral("new.bmk")));
        auto older = Database::open(dir.filePath(QStringLiteral("old.bmk")));
        auto memory = Database::openInMemory();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const QByteArray content = it.key().toUtf8();
            QVERIFY(AttachmentStore(*fresh).put(AttachmentStore::sha256(content), content, it.value()).ok());
            QVERIFY(AttachmentStore(*memory).put(AttachmentStore::sha256(content), content, it.value()).ok());
        }
        QStringList expected;
        for (const QString &name : found)
            expected.append(AttachmentStore::sha256(name.toUtf8()));
        expected.sort();
        // Hashes have no useful order, so both lists are sorted and the comparison is about which
        // contents were found.
        for (const Database *db : {fresh.get(), older.get(), memory.get()}) {
            QStringList hashes = AttachmentStore(*db).search(terms);
            hashes.sort();
            QCOMPARE(hashes, expected);
        }

        // A removed content leaves nothing of its text in the index.
        const AttachmentStore store(*fresh);
        // Empties the store one content at a time. The sum of rows in both index tables must then
        // be 0: rows left behind would keep fragments of destroyed texts.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            QVERIFY(store.remove(AttachmentStore::sha256(it.key().toUtf8())));
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("index-check"));
        check.setDatabaseName(AttachmentStore::pathFor(fresh->path));
        QVERIFY(check.open());
        QSqlQuery q(check);
        QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM blob_grams) + (SELECT COUNT(*) FROM blob_keys)")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // Ends the SELECT that is still open on its row, so the connection can be closed cleanly
        // before it is removed.
        q.finish();
        check.close();
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("index-check"));
    }
};

} // namespace

// The class with Q_OBJECT is declared in a source file and not in a header, so the code that moc
// generates for it is included at the end, after the full declaration.
BRINMARK_TEST(TestAttachments)
#include "tst_attachments.moc"
