// The operations the window starts with a chosen file: table files read as
// CSV or XLSX in the encodings spreadsheet programs save, the chart and
// opening-balance imports (also from LibreOffice's own files), the logo, the
// legal-parameter package applied only as previewed, and the copy of the
// company to a chosen file.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "services/formats/TableFile.h"
#include "services/formats/XlsxReader.h"
#include "services/formats/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

using namespace tolmo;

namespace {

const QString chartText = QStringLiteral("6091;Разходи за охрана;Разходна\n6092;Разходи за чистота „Бяло“;Разходна");
const QString openingText = QStringLiteral("501;;1200;\n101;;;1200\n");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray windows1251(const QString &text)
{
    const test::ToolRun run = test::runTool(test::tool(QStringLiteral("iconv")),
                                            {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                             QStringLiteral("WINDOWS-1251")},
                                            {}, text.toUtf8());
    return run.out;
}

// Starts an import, waits for the reading beside the window and the import
// after it, and gives what the import gave (0: nothing kept); -1 when it
// did not start or end.
qint64 importedBy(Forms &forms, const std::function<bool()> &start)
{
    QSignalSpy done(&forms, &Forms::imported);
    if (!start() || !done.wait(30000))
        return -1;
    return done.constFirst().at(1).toLongLong();
}

} // namespace

class TestFileImports : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

    std::unique_ptr<AppController> openApp()
    {
        auto app = std::make_unique<AppController>(nullptr);
        app->companiesDir = scratch.filePath(QStringLiteral("companies"));
        if (!app->openCompany(fixture.copy(app->companiesDir), false))
            qFatal("cannot open the company");
        return app;
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = scratch.filePath(name);
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QStringList chartRows(AppController &app)
    {
        QStringList rows;
        QSqlQuery q = app.database()->exec(
            QStringLiteral("SELECT code, name, kind FROM accounts WHERE code IN ('6091', '6092') ORDER BY code"));
        while (q.next())
            rows << QStringLiteral("%1|%2|%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        return rows;
    }

    static QStringList openingRows(AppController &app)
    {
        QStringList rows;
        QSqlQuery q = app.database()->exec(
            QStringLiteral("SELECT account_code, amount_cents FROM opening_balances ORDER BY account_code"));
        while (q.next())
            rows << QStringLiteral("%1|%2").arg(q.value(0).toString(), q.value(1).toString());
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
        scratch.setAutoRemove(qEnvironmentVariableIsEmpty("BRINMARK_KEEP_TEST_FILES"));
    }

    void cleanupTestCase() { QSettings().clear(); }

    void tableText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString cyrillic = QStringLiteral("501;Каса в лева;Активна");
        QTest::newRow("UTF-8") << cyrillic.toUtf8() << cyrillic << QString();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + cyrillic.toUtf8() << cyrillic << QString();
        QTest::newRow("Windows-1251") << windows1251(cyrillic) << cyrillic << QString();
        QTest::newRow("Windows-1251 quotes and euro")
            << windows1251(QStringLiteral("„Бор“ №5 €")) << QStringLiteral("„Бор“ №5 €") << QString();
        // A file that declares UTF-8 is held to it: no second guess in
        // Windows-1251 with the mark read as "п»ї".
        const QString notUtf8 = QStringLiteral("Файлът е отбелязан като UTF-8 (започва с BOM), но съдържа байтове, "
                                               "които не са UTF-8. Запишете го отново като UTF-8 и опитайте пак.");
        QTest::newRow("BOM, then Windows-1251") << QByteArray("\xEF\xBB\xBF" "501;\xCA\xE0\xF1\xE0") << QString() << notUtf8;
        QTest::newRow("BOM, then a cut sequence")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("501;Каса").toUtf8().chopped(1) << QString() << notUtf8;
        QTest::newRow("BOM alone") << QByteArray("\xEF\xBB\xBF") << QString() << QString();
        QTest::newRow("PK but not a workbook") << QByteArray("PK;1\n") << QStringLiteral("PK;1\n") << QString();
        QTest::newRow("broken workbook") << QByteArray("PK\x03\x04garbage") << QString() << QStringLiteral("*");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
    }

    void tableText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, error);
        if (bytes.isEmpty() && !text.isEmpty())
            QSKIP("iconv is missing");
        const TableText table = tolmo::tableText(bytes);
        QCOMPARE(table.text, text);
        if (error == QLatin1String("*"))
            QVERIFY(!table.error.isEmpty());
        else
            QCOMPARE(table.error, error);
        QVERIFY(!table.text.contains(QChar::ReplacementCharacter));
        QCOMPARE(readTable(scratch.filePath(QStringLiteral("missing.csv"))).error,
                 QStringLiteral("Файлът не може да бъде прочетен."));
    }

    // A table file larger than any import is refused before it is read: the
    // file here is sparse, so the test costs no disk.
    void tableFileSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("at the bound") << maxTableFileBytes << QString();
        QTest::newRow("one byte over") << maxTableFileBytes + 1
                                       << QStringLiteral("Файлът е по-голям от 64 MB и не може да бъде внесен. "
                                                         "Разделете го на по-малки файлове.");
    }

    void tableFileSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, error);
        QFile file(scratch.filePath(QStringLiteral("large.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("501;1\n") == 6);
        QVERIFY(file.resize(size));
        file.close();
        const TableText table = readTable(file.fileName());
        QVERIFY(file.remove());
        QCOMPARE(table.error, error);
        QCOMPARE(table.text.isEmpty(), !error.isEmpty());
    }

    // The same chart and opening balances from the workbook LibreOffice
    // saves, and from its CSV in Windows-1251 and in UTF-8 with a BOM.
    void libreOfficeFilesGiveTheSameImport()
    {
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is missing; ./test.sh installs it.");
        QTemporaryDir work;
        const QString office = work.filePath(QStringLiteral("office"));
        QDir().mkpath(office);
        QStringList variants[2];
        const QString sources[2] = {chartText, openingText};
        const char *names[2] = {"chart", "opening"};
        // Each office start costs seconds: both files go through each
        // conversion together.
        QStringList sourceFiles;
        QStringList workbooks;
        for (int k = 0; k < 2; ++k) {
            sourceFiles << QDir(work.path()).filePath(QString::fromLatin1(names[k]) + QStringLiteral(".csv"));
            QVERIFY(writeFile(sourceFiles.last(), sources[k].toUtf8()));
            workbooks << QDir(work.path()).filePath(QString::fromLatin1(names[k]) + QStringLiteral(".xlsx"));
        }
        // LibreOffice reads the UTF-8 text and saves it as a workbook...
        test::ToolRun run = test::convertWithLibreOffice(office, QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                                                         QStringList{QStringLiteral("--infilter=CSV:59,34,76,1")}
                                                             + sourceFiles,
                                                         work.path());
        for (const QString &xlsx : std::as_const(workbooks))
            QVERIFY2(QFileInfo::exists(xlsx), qPrintable(run.report()));
        // ...and the workbook as CSV in Windows-1251 and in UTF-8.
        const QString out1251 = QDir(work.path()).filePath(QStringLiteral("1251"));
        const QString out8 = QDir(work.path()).filePath(QStringLiteral("utf8"));
        QDir().mkpath(out1251);
        QDir().mkpath(out8);
        run = test::convertWithLibreOffice(office, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,34,1"), workbooks,
                                           out1251);
        QVERIFY2(run.ok(), qPrintable(run.report()));
        run = test::convertWithLibreOffice(office, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"), workbooks,
                                           out8);
        QVERIFY2(run.ok(), qPrintable(run.report()));
        for (int k = 0; k < 2; ++k) {
            const QString csvName = QString::fromLatin1(names[k]) + QStringLiteral(".csv");
            const QByteArray cp1251 = readFile(QDir(out1251).filePath(csvName));
            QVERIFY(!cp1251.isEmpty());
            const QString bom = QDir(out8).filePath(QStringLiteral("bom-") + csvName);
            QVERIFY(writeFile(bom, QByteArray("\xEF\xBB\xBF") + readFile(QDir(out8).filePath(csvName))));
            variants[k] = {workbooks.at(k), QDir(out1251).filePath(csvName), bom};
        }
        QStringList firstChart;
        QStringList firstOpening;
        for (int i = 0; i < 3; ++i) {
            auto app = openApp();
            app->periodStart = QDate(2026, 1, 1);
            Forms forms;
            QSignalSpy toasts(app.get(), &AppController::toastRequested);
            QVERIFY2(importedBy(forms, [&] { return forms.importChart(QUrl::fromLocalFile(variants[0].at(i))); }) > 0,
                     qPrintable(test::lastToast(toasts).first));
            QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Сметкоплан: добавени 2, променени 0 сметки."));
            QVERIFY2(importedBy(forms, [&] { return forms.importOpeningBalances(QUrl::fromLocalFile(variants[1].at(i))); }) > 0,
                     qPrintable(test::lastToast(toasts).first));
            QCOMPARE(test::lastToast(toasts).first, QStringLiteral("Импортирани са 2 реда начални салда."));
            const QStringList chart = chartRows(*app);
            const QStringList opening = openingRows(*app);
            QCOMPARE(chart, QStringList({QStringLiteral("6091|Разходи за охрана|expense"),
                                         QStringLiteral("6092|Разходи за чистота „Бяло“|expense")}));
            if (i == 0) {
                firstChart = chart;
                firstOpening = opening;
            }
            QCOMPARE(opening, firstOpening);
        }
        QCOMPARE(firstOpening, QStringList({QStringLiteral("101|-120000"), QStringLiteral("501|120000")}));
    }

    // A refused row keeps nothing and is named; an unreadable file says so.
    void failedImportKeepsNothing()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QString bad = file(QStringLiteral("bad-chart.csv"),
                                 (chartText + QStringLiteral("\n6093;Грешна;разна\n6094;Грешна;разна")).toUtf8());
        QCOMPARE(importedBy(forms, [&] { return forms.importChart(QUrl::fromLocalFile(bad)); }), 0);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Ред 3: непознат вид „разна“. и още 1. Нищо не е записано."), true));
        QVERIFY(chartRows(*app).isEmpty());
        QCOMPARE(importedBy(forms, [&] {
                     return forms.importChart(QUrl::fromLocalFile(scratch.filePath(QStringLiteral("none.csv"))));
                 }),
                 0);
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Файлът не може да бъде прочетен."), true));
        QCOMPARE(importedBy(forms, [&] { return forms.importEntries(QUrl::fromLocalFile(bad)); }), 0);
        QVERIFY(test::lastToast(toasts).second);
        QCOMPARE(importedBy(forms, [&] { return forms.importChart(QUrl(QStringLiteral("https://example.com/chart.csv"))); }),
                 0);
        QCOMPARE(importedBy(forms,
                            [&] {
                                return forms.importOpeningBalances(
                                    QUrl::fromLocalFile(file(QStringLiteral("bad-opening.csv"), "999999;;1;")));
                            }),
                 0);
        QVERIFY(test::lastToast(toasts).second);
        QVERIFY(openingRows(*app).isEmpty());
    }

    // A workbook is read beside the window, which waits for it and offers
    // to stop it; stopped, nothing of it is imported and the toast says so.
    void aReadingBesideTheWindowCanBeStopped()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QSignalSpy waits(app.get(), &AppController::waitChanged);
        XlsxWriter workbook;
        for (int r = 0; r < 60000; ++r)
            workbook.sheetRows.append({{QStringLiteral("60%1").arg(r % 90 + 10)},
                                       {QStringLiteral("Сметка %1").arg(r)},
                                       {QStringLiteral("Разходна")}});
        const QString path = file(QStringLiteral("long.xlsx"), workbook.toBytes());
        QSignalSpy done(&forms, &Forms::imported);
        QVERIFY(forms.importChart(QUrl::fromLocalFile(path)));
        QVERIFY(app->waiting());
        QCOMPARE(app->waitText(), QStringLiteral("Четене на файла „long.xlsx“…"));
        QVERIFY(app->waitStoppable());
        // Another import meanwhile is refused: the window waits for one.
        QVERIFY(!forms.importChart(QUrl::fromLocalFile(path)));
        app->stopWaiting();
        QVERIFY(done.wait(30000));
        QCOMPARE(done.constFirst().at(1).toLongLong(), 0);
        QCOMPARE(test::lastToast(toasts), qMakePair(XlsxReader::stoppedText(), true));
        QVERIFY(!app->waiting());
        QVERIFY(app->waitText().isEmpty());
        QVERIFY(waits.size() >= 2);
        QVERIFY(chartRows(*app).isEmpty());
    }

    void logo()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        QByteArray huge(3 * 1024 * 1024, 'x');
        QVERIFY(!forms.importLogo(QUrl::fromLocalFile(file(QStringLiteral("huge.png"), huge))));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Логото е по-голямо от 512 KB. Намалете изображението."), true));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString png = scratch.filePath(QStringLiteral("logo.png"));
        QVERIFY(image.save(png));
        QVERIFY(forms.importLogo(QUrl::fromLocalFile(png)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Логото е записано и ще се печата на фактурите."), false));
        QVERIFY(!forms.importLogo(QUrl::fromLocalFile(scratch.filePath(QStringLiteral("none.png")))));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Файлът не може да бъде прочетен."), true));
    }

    // A package is applied only as its preview showed it.
    void legalPackageAppliedAsPreviewed()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const auto package = [](const QString &value) {
            const QJsonObject row{{"key", "vat.rate.reduced"}, {"valid_from", "2027-01-01"}, {"value", value},
                                  {"basis", "основание"}};
            return QJsonDocument(QJsonObject{{"format", "bmk-legal-params"},
                                             {"version", "2027.1"},
                                             {"issued_on", "2026-12-15"},
                                             {"note", "Проба."},
                                             {"params", QJsonArray{row}}})
                .toJson();
        };
        const QString path = file(QStringLiteral("legal.json"), package(QStringLiteral("10")));
        const QUrl url = QUrl::fromLocalFile(path);
        const QVariantMap preview = forms.previewLegalPackage(url);
        QVERIFY2(preview.value(QStringLiteral("ok")).toBool(), qPrintable(preview.value(QStringLiteral("error")).toString()));
        const QString digest = preview.value(QStringLiteral("digest")).toString();
        QCOMPARE(digest.size(), 64);
        // Changed after the preview: refused, nothing applied.
        QVERIFY(writeFile(path, package(QStringLiteral("12"))));
        QVERIFY(!forms.applyLegalPackage(url, digest));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Пакетът се е променил след прегледа. Прегледайте го отново."), true));
        QVERIFY(!forms.applyLegalPackage(url, QString()));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT count(*) FROM legal_packages WHERE version = '2027.1'")).toInt(), 0);
        QVERIFY(writeFile(path, package(QStringLiteral("10"))));
        QVERIFY2(forms.applyLegalPackage(url, digest), qPrintable(test::lastToast(toasts).first));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT count(*) FROM legal_packages WHERE version = '2027.1'")).toInt(), 1);
    }

    // The copy of the company: never into the companies folder; the copy
    // opens with sqlite3 and passes its integrity check.
    void backupToChosenFile()
    {
        auto app = openApp();
        Forms forms;
        QSignalSpy toasts(app.get(), &AppController::toastRequested);
        const QString inside = QDir(app->companiesDir).filePath(QStringLiteral("copy.bmk"));
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(inside)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Архивът не може да бъде записан в папката на фирмите. Изберете друга папка."),
                           true));
        QVERIFY(!QFileInfo::exists(inside));
        const QString backups = QDir(app->companiesDir).filePath(QStringLiteral("backups"));
        QDir().mkpath(backups);
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(backups + QStringLiteral("/../backups/x.bmk"))));
        // A link outside that leads inside is seen through.
        const QString link = scratch.filePath(QStringLiteral("companies-link"));
        QVERIFY(QFile::link(app->companiesDir, link));
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(link + QStringLiteral("/copy.bmk"))));

        // A folder under the chosen name stays as it was, and the user learns why.
        const QString folderInTheWay = scratch.filePath(QStringLiteral("taken.bmk"));
        QVERIFY(QDir().mkpath(folderInTheWay));
        QVERIFY(!forms.backupTo(QUrl::fromLocalFile(folderInTheWay)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът „%1“ не може да бъде записан: на това място има папка със същото име.")
                               .arg(QDir::toNativeSeparators(folderInTheWay)),
                           true));
        QVERIFY(QDir(folderInTheWay).isEmpty());

        const QString target = scratch.filePath(QStringLiteral("copies/Проба копие.bmk"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY(writeFile(target, "an older file in the way"));
        QVERIFY2(forms.backupTo(QUrl::fromLocalFile(target)), qPrintable(test::lastToast(toasts).first));
        const QString sqlite = test::tool(QStringLiteral("sqlite3"));
        if (sqlite.isEmpty())
            QSKIP("sqlite3 is missing; ./test.sh installs it.");
        const test::ToolRun check = test::runTool(sqlite, {target, QStringLiteral("PRAGMA integrity_check;")});
        QVERIFY2(check.ok(), qPrintable(check.report()));
        QCOMPARE(check.out.trimmed(), QByteArray("ok"));
        const test::ToolRun name = test::runTool(sqlite, {target, QStringLiteral("SELECT name FROM company;")});
        QCOMPARE(QString::fromUtf8(name.out.trimmed()), app->companyName());
    }
};

} // namespace

BRINMARK_GUI_TEST(TestFileImports)
#include "tst_file_imports.moc"
