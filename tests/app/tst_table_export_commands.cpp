/*
 * Takes the table of a model out to a file or to print, and checks the bytes, the place and the
 * message to the user. A test makes the controller first, since the model is handed none and works
 * with the one that exists, then sets a view and calls tableexport. The outcome shows in the
 * returned bool, in the file and in a toast that a spy on the controller records. Expected bytes
 * come from the views' own exporters, run on the same table. For printing, the desktop's handler
 * of file URLs is replaced for the whole process until it is taken off.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "TableExportCommands.h"
#include "TableModel.h"

#include "LedgerFixture.h"
#include "PeerTools.h"
#include "data/Database.h"
#include "services/common/ViewPrefs.h"
#include "services/formats/XlsxReader.h"
#include "views/reports/LedgerReportViews.h"
#include "views/TableExport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using namespace tolmo;

// Takes the place of the desktop's default application.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // The handler is registered by the name "open", so Qt looks this slot up at run time: renaming
    // it compiles but leaves the list empty.
    void open(const QUrl &url) { urls << url; }
};

class TestTableExportCommands : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    QString newCompany() { return fixture.copy(); }

    // An unreadable file and an empty one both give empty bytes. A test that looks for something
    // absent therefore has to prove as well that the file has content.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.create(true);
    }

    void cleanupTestCase() { QSettings().clear(); }

    void suggestedFileInDocuments()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The proposal goes to the documents folder if that exists, and a bare test account may
        // not have one.
        QVERIFY(QDir().mkpath(documents));
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        TableModel model;
        model.setView(QStringLiteral("nom.u"));
        QVERIFY(model.available());
        const QUrl url = tableexport::suggestedExportUrl(model, QStringLiteral("xlsx"));
        QVERIFY(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        QCOMPARE(file.absolutePath(), QDir(documents).absolutePath());
        QCOMPARE(file.fileName(), views::exportFileName(model.table(), QStringLiteral("xlsx")));
        QVERIFY(file.fileName().endsWith(QStringLiteral(".xlsx")));
        // Without a documents folder the proposal is in the home folder,
        // which exists, rather than in a folder the save would fail in.
        QVERIFY(QDir(documents).removeRecursively());
        // The same model is asked again: the folder is looked for at each call, so its removal
        // shows at once.
        const QFileInfo inHome(tableexport::suggestedExportUrl(model, QStringLiteral("xlsx")).toLocalFile());
        QCOMPARE(inHome.absolutePath(), QDir::home().absolutePath());
        QVERIFY(inHome.dir().exists());
    }

    // Only "pdf", "csv" and "json", exactly so, choose their writers; any
    // other text writes a workbook. Each file holds what its exporter gives
    // for the table shown, with the open company's name.
    void exportTo_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("magic");
        // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
        // encoding of a CSV. A workbook is a ZIP archive and starts with the mark of a ZIP entry.
        QTest::newRow("csv") << "csv" << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("json") << "json" << QByteArray("{\n");
        QTest::newRow("xlsx") << "xlsx" << QByteArray("PK\x03\x04");
        QTest::newRow("XLSX") << "XLSX" << QByteArray("PK\x03\x04");
        // The test names the file after the format, so this one ends in ".CSV" and still holds a
        // workbook: the format argument decides, not the file's ending.
        QTest::newRow("CSV") << "CSV" << QByteArray("PK\x03\x04");
        QTest::newRow("PDF") << "PDF" << QByteArray("PK\x03\x04");
        QTest::newRow("pdf") << "pdf" << QByteArray("%PDF-");
    }

    // The PDF is checked by its first bytes, the other formats as a whole. The whole comparison
    // runs the exporter a second time, so an exporter has to give the same bytes for the same
    // table; a time of writing inside the workbook would break it.
    void exportTo()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, magic);
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        TableModel model;
        model.setView(QStringLiteral("nom.u"));
        QVERIFY(model.available());
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // Cyrillic letters and a space in the name show that the path survives the way into a URL
        // and back.
        const QString path = fixture.dir.filePath(QStringLiteral("мерни единици.%1").arg(format));
        QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(path), format));
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith(magic));
        if (format == QLatin1String("csv"))
            QCOMPARE(bytes, views::toCsv(model.table(), app.companyName()));
        if (format == QLatin1String("json"))
            QCOMPARE(bytes, views::toJson(model.table(), app.companyName()));
        // Chosen by the expected bytes and not by the format, so that "XLSX", "CSV" and "PDF" are
        // compared with the workbook too.
        if (magic.startsWith("PK"))
            QCOMPARE(bytes, views::toXlsx(model.table(), app.companyName()));
        // The second value is the toast's error flag: false for a success, true in the failures
        // below.
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Справката е записана: ") + QDir::toNativeSeparators(path), false));
    }

    // Nothing is written without a table or where the file cannot be made,
    // and an existing file keeps its bytes.
    void exportFailures_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        // An empty reason stands for the general sentence, given where there is no table to write.
        // With a reason the message names the file and says what is in the way.
        QTest::addColumn<QString>("reason");
        QTest::newRow("no company") << false << "nom.u" << "out.csv" << "csv" << QString();
        QTest::newRow("journal has no table") << true << "" << "out.csv" << "csv" << QString();
        QTest::newRow("unknown view") << true << "ops.none" << "out.pdf" << "pdf" << QString();
        QTest::newRow("missing folder") << true << "nom.u" << "missing/out.xlsx" << "xlsx"
                                        << "папката не съществува";
        QTest::newRow("folder in the way") << true << "nom.u" << "taken" << "json"
                                           << "на това място има папка със същото име";
        // The folder in the way is tried for the PDF as well as for JSON, since the PDF has a
        // writer of its own.
        QTest::newRow("pdf into a folder") << true << "nom.u" << "taken" << "pdf"
                                           << "на това място има папка със същото име";
    }

    void exportFailures()
    {
        QFETCH(bool, company);
        QFETCH(QString, view);
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(QString, reason);
        QTemporaryDir out;
        // The folder is new for each data row and holds just "taken", the folder that two of the
        // rows try to write over.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("taken")));
        AppController app(nullptr);
        // Without this call the controller has no company, so even a known view such as "nom.u"
        // gives no table.
        if (company)
            QVERIFY(app.openCompany(newCompany(), false));
        TableModel model;
        model.setView(view);
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString path = out.filePath(file);
        QVERIFY(!tableexport::exportTo(model, QUrl::fromLocalFile(path), format));
        // A file that could not be made is named with the reason.
        const QString message = reason.isEmpty()
            ? QStringLiteral("Файлът не може да бъде записан.")
            : QStringLiteral("Файлът „%1“ не може да бъде записан: %2.").arg(QDir::toNativeSeparators(path), reason);
        QCOMPARE(test::lastToast(toasts), qMakePair(message, true));
        // The listing has to be what it was before the call: no file, and no folder "missing" made
        // on the way to "missing/out.xlsx".
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("taken")});
        QVERIFY(QDir(out.filePath(QStringLiteral("taken"))).isEmpty());
    }

    // With no company and no view there is no table. That has to be found out before the target is
    // opened, because opening a file for writing already empties it.
    void unavailableLeavesFileAlone()
    {
        AppController app(nullptr);
        TableModel model;
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("old.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("старо");
        // Closing writes the buffered bytes out, so the exporter meets a complete file.
        old.close();
        QVERIFY(!tableexport::exportTo(model, QUrl::fromLocalFile(path), QStringLiteral("csv")));
        QVERIFY(!tableexport::exportTo(model, QUrl::fromLocalFile(path), QStringLiteral("pdf")));
        QCOMPARE(readAll(path), QStringLiteral("старо").toUtf8());
    }

    // The columns the user hid stay out of the file as they stay off the
    // screen.
    void hiddenColumnsStayHidden()
    {
        const QString path = newCompany();
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        TableModel model;
        model.setView(QStringLiteral("nom.u"));
        // The first column cannot be hidden, so the test needs a second one.
        QVERIFY(model.table().columns.size() >= 2);
        const qsizetype shown = model.table().columns.size();
        // The title is kept now: after the reload this position belongs to the next column or to
        // none.
        const QString hidden = model.table().columns.at(1).title;
        app.database()->exec(QStringLiteral("INSERT INTO view_columns (user_name, view, hidden) VALUES (?, ?, ?)"),
                             {app.userName(), QStringLiteral("nom.u"), hidden});
        // The choice went straight into the database, past the model, which goes on showing its
        // old table until it is rebuilt.
        model.reload();
        QCOMPARE(model.table().columns.size(), shown - 1);
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("units.json"));
        QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(file), QStringLiteral("json")));
        const QByteArray json = readAll(file);
        QVERIFY(!json.contains(hidden.toUtf8()));
        QCOMPARE(json, views::toJson(model.table(), app.companyName()));
    }

    // The print file lies in a folder that only this user can enter, under
    // the table's file name, and is handed to the desktop to open.
    void printTable()
    {
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        TableModel model;
        model.setView(QStringLiteral("nom.u"));
        OpenedFiles opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const bool printed = tableexport::printTable(model);
        // Taken off before the first check, because a failed check returns from the function and
        // would leave the handler in place for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(printed);
        QCOMPARE(opened.urls.size(), 1);
        const QFileInfo file(opened.urls.first().toLocalFile());
        QCOMPARE(file.fileName(), views::exportFileName(model.table(), QStringLiteral("pdf")));
        QVERIFY(readAll(file.filePath()).startsWith("%PDF-"));
        const QFileInfo folder(file.absolutePath());
        // The mask keeps the rights of the group and of others; none may be left. The owner still
        // needs the execute right, without which the file inside could not be reached.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                         | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(folder.permissions().testFlag(QFile::ExeOwner));
        QVERIFY(folder.absoluteFilePath().startsWith(QDir::tempPath()));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Справката е отворена за печат."), false));
    }

    // The register and the general ledger put only the first lines on
    // screen; every file and the print hold every line. Each row of them
    // but the total carries the day of the lines.
    void longRegistersExportEveryLine_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("dated"); // dated rows beyond the lines: the ledger's opening balance
        // The text after the colon is the view's argument, here an account. The entries below
        // debit 501, so its ledger holds each of them.
        QTest::newRow("chronological register") << "rep.ch" << 0;
        QTest::newRow("general ledger") << "rep.gl:501" << 1;
    }

    void longRegistersExportEveryLine()
    {
        QFETCH(QString, view);
        QFETCH(int, dated);
        // A small cap: the PDF of thousands of lines takes long to lay out.
        views::setLedgerScreenRows(20);
        // The cap is shared by the whole process. The guard undoes the change on every way out of
        // the test: its end, a failed check or the skip near the end.
        const auto restore = qScopeGuard([] { views::setLedgerScreenRows(0); });
        AppController app(nullptr);
        QVERIFY(app.openCompany(newCompany(), false));
        // With the cap at 20 there are 23 lines, three more than the screen takes. The files must
        // then hold 23 dated rows for the register and 24 for the ledger.
        const qint64 lines = views::ledgerScreenRows() + 3;
        QString ledger;
        // All lines carry the same day, the first of the period, so counting that day counts the
        // lines.
        for (qint64 i = 0; i < lines; ++i)
            ledger += app.periodStart.toString(Qt::ISODate) + QStringLiteral(" МО 501/503 1,00\n");
        test::loadLedger(*app.database(), ledger);
        TableModel model;
        model.setView(view);
        QVERIFY(model.available());
        QVERIFY(model.table().rows.size() < lines); // the screen is capped
        const QString day = views::date(app.periodStart);
        const qint64 expected = lines + dated;
        QTemporaryDir out;

        for (const QString &format : {QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("xlsx")}) {
            const QString path = out.filePath(QStringLiteral("out.") + format);
            QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(path), format));
            const QByteArray bytes = readAll(path);
            qint64 found = 0;
            if (format == QLatin1String("csv")) {
                // The day must be a whole field followed by another: the first field in the
                // ledger, a later one in the register, where the number comes first. A line adds
                // at most one, even if both tests hold.
                for (const QString &line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n")))
                    found += line.startsWith(day + QLatin1Char(';')) || line.contains(QLatin1Char(';') + day + QLatin1Char(';'));
            } else if (format == QLatin1String("json")) {
                // The array is searched for a cell equal to the day, so a date inside a longer
                // text does not count.
                for (const QJsonValue row : QJsonDocument::fromJson(bytes).object().value(QStringLiteral("rows")).toArray())
                    found += row.toObject().value(QStringLiteral("cells")).toArray().contains(day);
            } else {
                for (const QStringList &row : XlsxReader::read(bytes))
                    found += row.contains(day);
            }
            // The message names the format and both counts, since the loop runs three formats
            // under one data row.
            QVERIFY2(found == expected, qPrintable(QStringLiteral("%1: %2 of %3 rows").arg(format).arg(found).arg(expected)));
        }

        // A hidden column stays out of the CSV as well; the lines are all there.
        QVERIFY(ViewPrefs(*app.database(), app.userName()).setHidden(view, {QStringLiteral("Контрагент")}).ok());
        model.reload();
        const QString hiddenPath = out.filePath(QStringLiteral("hidden.csv"));
        QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(hiddenPath), QStringLiteral("csv")));
        const QStringList csv = QString::fromUtf8(readAll(hiddenPath)).split(QStringLiteral("\r\n"));
        // The header is the fourth line, below the lines of the heading. The size is tested first,
        // so a short file fails the check instead of reading past the list's end.
        QVERIFY(csv.size() > 3 && csv.at(3).startsWith(view == QLatin1String("rep.ch") ? QStringLiteral("№;Дата") : QStringLiteral("Дата;")));
        QVERIFY(!csv.at(3).contains(QStringLiteral("Контрагент")));
        // This counts lines that hold the day anywhere, so the lines above the header must not
        // mention it.
        QCOMPARE(qint64(csv.filter(day).size()), expected);

        // The PDF and the print, read back by Poppler where it is installed.
        const QString pdfPath = out.filePath(QStringLiteral("out.pdf"));
        QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(pdfPath), QStringLiteral("pdf")));
        OpenedFiles opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        const bool printed = tableexport::printTable(model);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(printed);
        QCOMPARE(opened.urls.size(), 1);
        // The skip leaves the test, so it stands after the checks that the PDF was written and the
        // print was opened; just the counting is lost.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is missing: the PDF rows are not counted");
        for (const QString &pdf : {pdfPath, opened.urls.first().toLocalFile()}) {
            // The "-" sends the text to standard output, where the test reads it.
            const test::ToolRun text = test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            QVERIFY2(text.ok(), qPrintable(text.report()));
            // Occurrences are counted here, not lines: a page heading that held the day would
            // raise the number.
            QCOMPARE(qint64(QString::fromUtf8(text.out).count(day)), expected);
        }
    }

    // A user without the reports' right gets the refusal in every file, not
    // the register read past the screen.
    void refusedRegisterStaysClosed_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"csv", "json", "xlsx"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }

    void refusedRegisterStaysClosed()
    {
        QFETCH(QString, format);
        const QString path = newCompany();
        {
            // The inner scope closes this connection before the controller opens the same file.
            auto db = Database::open(path);
            test::loadLedger(*db, QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(" МО 501/503 7,00 Тайна ООД"));
            // With all other users inactive, "none" is the one left to sign in, and the role
            // "empty" is given no rights.
            db->execScript(QStringLiteral("UPDATE users SET active = 0;\n"
                                          "INSERT INTO roles (code, name) VALUES ('empty', 'Без права');\n"
                                          "INSERT INTO users (login, full_name, role) VALUES ('none', 'Без права', 'empty');\n"));
        }
        AppController app(nullptr);
        QVERIFY(app.openCompany(path, false));
        TableModel model;
        model.setView(QStringLiteral("rep.ch"));
        QCOMPARE(model.table().title, QStringLiteral("Няма достъп"));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("out.") + format);
        // The export succeeds, because the refusal is itself a table with a title and can be
        // written like any other.
        QVERIFY(tableexport::exportTo(model, QUrl::fromLocalFile(file), format));
        const QByteArray bytes = readAll(file);
        // The two checks after this one look for absent texts and would pass on an empty or
        // missing file.
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(QStringLiteral("Тайна").toUtf8()));
        QVERIFY(!bytes.contains(QStringLiteral("Хронологичен").toUtf8()));
    }

    // No company is open, so there is nothing to lay out: the desktop gets no URL and the toast is
    // an error.
    void printWithoutTable()
    {
        AppController app(nullptr);
        TableModel model;
        OpenedFiles opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const bool printed = tableexport::printTable(model);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(!printed);
        QVERIFY(opened.urls.isEmpty());
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Справката не може да бъде подготвена за печат."), true));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestTableExportCommands)
#include "tst_table_export_commands.moc"
