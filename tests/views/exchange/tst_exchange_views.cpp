// The migration screen and the table imports the window starts from it.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"
#include "data/Database.h"
#include "views/Routing.h"
#include "views/exchange/ExchangeImports.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

// Runs the migration screen, the BI screen and two import functions against company databases
// opened afresh for each run. The screen tests insert partners, look up a builder by its key and
// read the table it returns. The import tests write bytes to a temporary file and pass its path on
// together with a context whose report callback collects the messages. Those slots run once per
// row of the slot with the same name and the _data suffix, so column names and types must match on
// both sides.
class TestExchangeViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each step shows what the company holds now and carries its action.
    void migrationSteps()
    {
        auto db = test::openCompany();
        // The inserts come before the builder is called, since the count it shows is read from the
        // database: two partners give "2 контрагента" below.
        db->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Алфа'), ('Бета')"));
        const Builder builder = builderFor(QStringLiteral("file.mig"));
        QVERIFY(builder);
        // The date fixes the year on the screen: 2026 returns in the text of row 4 and at the end
        // of the key of row 7.
        const Table t = builder(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QVERIFY(!t.placeholder);
        QCOMPARE(t.title, QStringLiteral("Миграция и обмен на данни"));
        // The size is checked first because the lines below read rows by position; a new step in
        // the middle shifts every index after it.
        QCOMPARE(t.rows.size(), 9);
        QCOMPARE(t.rows.at(2).cells.at(2).text, QStringLiteral("2 контрагента"));
        QCOMPARE(t.rows.at(2).key, QStringLiteral("ui:importFile:partners"));
        QCOMPARE(t.rows.at(3).key, QStringLiteral("ui:importFile:items"));
        QCOMPARE(t.rows.at(4).cells.at(2).text, QStringLiteral("0 реда за 2026 г."));
        QCOMPARE(t.rows.at(7).key, QStringLiteral("ui:declFile:exchange:2026"));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("ui:declFile:templates:0"));
    }

    // The BI screen lists the five views with their rows and leads back.
    void biScreen()
    {
        auto db = test::openCompany();
        db->exec(QStringLiteral("INSERT INTO partners (name) VALUES ('Алфа'), ('Бета')"));
        const Builder builder = builderFor(QStringLiteral("file.bi"));
        QVERIFY(builder);
        const Table t = builder(test::contextFor(*db, test::chief, QDate(2026, 3, 1)));
        QVERIFY(!t.placeholder);
        QCOMPARE(t.title, QStringLiteral("Изгледи за BI инструменти"));
        QCOMPARE(t.rows.size(), 5);
        QCOMPARE(t.rows.at(3).cells.at(0).text, QStringLiteral("bi_partners"));
        // The two partners inserted above, counted through the view and shown as text.
        QCOMPARE(t.rows.at(3).cells.at(2).text, QStringLiteral("2"));
        QVERIFY(t.columns.at(2).right);
        QCOMPARE(t.buttons.at(0).key, QStringLiteral("go:file.mig"));
        QCOMPARE(t.buttons.at(1).key, QStringLiteral("ui:declFile:bi:0"));
    }

    // The window's reading of an exchange file: what was added and left
    // out in one sentence, or the refusal with nothing kept.
    void exchangeFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("toast");
        // Left open on purpose: the documents array and the outer object are closed by each row,
        // which lets the second row append another document first.
        const QByteArray added("{\"format\": \"bmk-exchange\", \"partners\": [{\"name\": \"Гама\"}], \"documents\": ["
                               "{\"type\": \"МО\", \"date\": \"2026-03-02\", \"lines\": "
                               "[{\"debit\": \"602\", \"credit\": \"401\", \"amount\": \"4.00\"}]}");
        QTest::newRow("added") << added + "]}" << true
                               << "Добавени са 0 сметки, 1 контрагент, 0 стоки и услуги и 1 документ като чернова.";
        // The second document has no lines. Documents are counted from 1, and the missing number
        // leaves the space after "МО". The valid first document does not save the file: the import
        // returns false.
        QTest::newRow("a draft without lines") << added + ", {\"type\": \"МО\", \"date\": \"2026-03-03\"}]}" << false
                                               << "Документ 2 (МО ): няма статии. Нищо не е записано.";
        // The input is one character long, so position 2 is just past its end.
        QTest::newRow("not JSON") << QByteArray("{") << false
                                  << "Файлът не е JSON: незатворен обект (знак 2). Нищо не е записано.";
    }

    void exchangeFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, toast);
        auto db = test::openCompany();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("bmk-obmen-2026.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; the import opens the file by name and could
        // otherwise read it empty.
        file.close();
        QString password;
        QStringList toasts;
        forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        // The list is captured by reference, so it has to outlive every call made with this
        // context.
        ctx.report = [&toasts](const QString &text, bool) { toasts << text; };
        ctx.refresh = [] {};
        QCOMPARE(importExchangeFile(ctx, file.fileName()), ok);
        // Comparing the whole list also proves that exactly one message was reported.
        QCOMPARE(toasts, QStringList{toast});
        // Same context, so the list keeps growing and the new message is the last one.
        QCOMPARE(importExchangeFile(ctx, dir.filePath(QStringLiteral("missing.json"))), false);
        QCOMPARE(toasts.last(), QStringLiteral("Файлът не може да бъде прочетен."));
    }

    void tableFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("stored");
        // "име\nИван ООД\n" as a spreadsheet on a Bulgarian system saves it.
        QTest::newRow("Windows-1251 partners") << "partners" << QByteArray("\xe8\xec\xe5\n\xc8\xe2\xe0\xed \xce\xce\xc4\n")
                                               << true << "Добавен е 1 контрагент." << "Иван ООД";
        // Semicolons separate the columns here; the stored value is the name, not the code "К1".
        QTest::newRow("UTF-8 items") << "items" << QStringLiteral("код;наименование\nК1;Кафе\n").toUtf8() << true
                                     << "Добавена е 1 стока или услуга." << "Кафе";
        // The header counts as row 1, so ";Б" with its empty name is row 3. The good row "А" is
        // expected to be absent too, hence the empty stored value.
        QTest::newRow("bad row") << "partners" << QStringLiteral("име\nА\n;Б\n").toUtf8() << false
                                 << "Ред 3: липсва име на контрагента. Нищо не е записано." << "";
    }

    // A legacy code page is read as such, never stored garbled; a refusal
    // says that nothing was kept.
    void tableFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, toast);
        QFETCH(QString, stored);
        auto db = test::openCompany();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("data.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString password;
        QStringList toasts;
        forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), password};
        ctx.report = [&toasts](const QString &text, bool) { toasts << text; };
        ctx.refresh = [] {};
        QCOMPARE(importExchangeTable(ctx, kind, file.fileName()), ok);
        QCOMPARE(toasts, QStringList{toast});
        const QString table = kind == QLatin1String("items") ? QStringLiteral("stock_items") : QStringLiteral("partners");
        // Over no rows group_concat gives NULL, which reads as an empty string and matches the
        // refused import.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(name) FROM %1").arg(table)).toString(), stored);
    }
};

} // namespace

// The generated moc file included next holds the meta-object code that a Q_OBJECT class in a
// source file needs to link.
BRINMARK_TEST(TestExchangeViews)
#include "tst_exchange_views.moc"
