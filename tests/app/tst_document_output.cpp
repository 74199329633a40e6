// A document's printed face: the preview content, its PDF judged by
// poppler's tools, printing through the private temporary folder, and the
// e-invoice export from the window, each under the rights of the document.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "DocumentActions.h"
#include "LedgerFixture.h"
#include "PeerTools.h"
#include "PrivateTemp.h"
#include "QuickItems.h"
#include "TestSupport.h"
#include "Startup.h"
#include "WindowAgent.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyService.h"
#include "services/company/LogoService.h"
#include "services/einvoice/EInvoiceService.h"
#include "services/documents/DocumentService.h"
#include "views/documents/DocumentPreview.h"

#include <QBuffer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tolmo;

namespace {

namespace {

// The shown texts of the window's items, in tree order.
QStringList shownTexts(QQuickItem *root)
{
    // Walks the item tree depth first with an explicit list instead of recursion. The result is a
    // snapshot, so a caller that waits for a text has to call the function again on each try.
    QStringList texts;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // Skipping happens before the children are queued, so a hidden item takes its whole
        // subtree out of the result.
        if (!item->isVisible())
            continue;
        // The class is matched by its name through the meta-object, which also accepts types
        // derived from it, so no private Qt header is needed here.
        if (item->inherits("QQuickText"))
            texts << item->property("text").toString();
        // Children go in front of what is still waiting, which gives tree order. With [A, B]
        // pending and A holding A1, taking A leaves [A1, B], so A's texts come before B's.
        pending = item->childItems() + pending;
    }
    return texts;
}

// A fixed day keeps the printed texts independent of the clock. The invoices fall due 14 days
// later, on 19 March 2026.
const QDate invoiceDay(2026, 3, 5);
// The name holds quotes, an ampersand and angle brackets on purpose: the PDF's HTML must carry
// them escaped, while the finished PDF and the window must show them exactly as written here.
const QString partnerName = QStringLiteral("Клиент „Бор“ & <Ко>");

// Builds one document line from raw fixed-point numbers, where Decimal::scale stands for 1. So
// 1234500000 prints as 1 234,50, 12345000 as 12,345, and a discount of 5 * Decimal::scale as 5 %.
DocLine line(const QString &text, qint64 qtyMicros, qint64 priceMicros, qint64 discountMicros = 0)
{
    DocLine l;
    l.description = text;
    l.quantity = Decimal{qtyMicros};
    l.price = Decimal{priceMicros};
    l.discount = Decimal{discountMicros};
    l.unit = QStringLiteral("бр");
    return l;
}

// Turns no-break spaces into ordinary ones, so that a grouped amount such as 1 234,50 can be
// compared with a literal typed with a normal space. The argument is taken by value, and the
// caller's text stays as it was.
QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

} // namespace

// Each test that needs a company makes its own AppController and opens a copy of the template that
// initTestCase created. DocumentActions is declared after the controller in these tests and is
// therefore destroyed before it.
class TestDocumentOutput : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    // One folder serves all tests and is not emptied between them. A file that a test expects to
    // be absent, such as none.pdf or refused.pdf, therefore needs a name that no other test
    // writes.
    QTemporaryDir scratch;

    // Opens a fresh company with the data its documents print.
    void open(AppController &app)
    {
        // A failed QVERIFY would only leave this helper and let the caller go on without a
        // database. qFatal ends the run at the real cause.
        if (!app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false))
            qFatal("cannot open the company");
        app.database()->exec(QStringLiteral("UPDATE company SET eik = '131234567', vat_number = 'BG131234567', "
                                            "address = 'София, ул. Шипка 1', representative = 'Иван Петров', "
                                            "iban = 'BG80BNBG96611020345678' WHERE id = 1"));
    }

    // A sales invoice of the open company to a new customer: 1 234,50 and
    // two items at 12,345 less 5 %; its id.
    qint64 invoice(AppController &app, const QString &language = QStringLiteral("bg"), bool post = true)
    {
        // The company must already be open. The method may be called again for the same company,
        // as the printing test does to get a posted invoice and a draft side by side.
        Database &db = *app.database();
        // OR IGNORE skips a row that clashes with a uniqueness rule instead of failing. An insert
        // may thus add nothing, which is why the partner's id is read back by name below.
        db.exec(QStringLiteral("INSERT OR IGNORE INTO partners (name, eik, vat_number, city, address, language) "
                               "VALUES (?, '123456789', 'BG123456789', 'Пловдив', 'бул. Марица 5', ?)"),
                {partnerName, language});
        const qint64 partner =
            db.scalar(QStringLiteral("SELECT id FROM partners WHERE name = ?"), {partnerName}).toLongLong();
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = invoiceDay;
        in.dueDate = invoiceDay.addDays(14);
        in.partnerId = partner;
        in.basis = QStringLiteral("Продажба");
        // The second line is worth 2 × 12,345 less 5 %, that is 23,4555 before any rounding. Its
        // price has three decimals, so a print that cuts prices to two is noticed; the first line
        // has no discount, so its discount text must be empty.
        in.docLines = {line(QStringLiteral("Консултация"), 1 * Decimal::scale, 1234500000),
                       line(QStringLiteral("Стока"), 2 * Decimal::scale, 12345000, 5 * Decimal::scale)};
        // With post true the invoice is saved and posted. With false it stays a draft, whose
        // preview shows "без номер" in place of a number.
        const IdResult r = DocumentService(db, app.userName(), PostingAccounts::standard()).save(in, post);
        // The method returns a value, so the QVERIFY macros, which leave with a plain return,
        // cannot be used here.
        if (!r.ok())
            qFatal("invoice: %s", qPrintable(r.error));
        return r.id;
    }

    // The usual start of a test: opens the company, then saves one invoice in it and returns its
    // id. The company stays open for as long as the controller lives.
    qint64 prepare(AppController &app, const QString &language = QStringLiteral("bg"), bool post = true)
    {
        open(app);
        return invoice(app, language, post);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The template has to exist before the first call of open, which only copies it. Qt Test
        // runs this slot once, ahead of all tests, and runs none of them if a check in it fails.
        fixture.create(true);
        QVERIFY(startup::registerFonts());
        // The style must be chosen before any QML that uses Qt Quick Controls is loaded. The
        // window tests load Main.qml later in the same process, so this is the place for it.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerWindowAgent();
        // For a look at the written files: BRINMARK_KEEP_TEST_FILES=1.
        scratch.setAutoRemove(qEnvironmentVariableIsEmpty("BRINMARK_KEEP_TEST_FILES"));
    }

    // Empties the application's default settings store after the last test, so that nothing saved
    // there during the run remains.
    void cleanupTestCase() { QSettings().clear(); }

    void previewOfSalesInvoice_data()
    {
        // The column names and types must match the QFETCH lines of the test below, and the
        // columns have to be added before the first row.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("supplier");
        QTest::newRow("bg posted") << "bg" << true << "ОРИГИНАЛ" << "ДОСТАВЧИК";
        // The only row that is both a draft and English, so it covers the two-language tag and
        // supplier label as well as the missing number.
        QTest::newRow("en draft") << "en" << false << "ЧЕРНОВА / DRAFT" << "ДОСТАВЧИК / SUPPLIER";
        // The language code is compared with regard to case: "EN" gives the same Bulgarian texts
        // as "bg".
        QTest::newRow("EN is not English") << "EN" << true << "ОРИГИНАЛ" << "ДОСТАВЧИК";
    }

    void previewOfSalesInvoice()
    {
        QFETCH(QString, language);
        QFETCH(bool, post);
        QFETCH(QString, tag);
        QFETCH(QString, supplier);
        AppController app(nullptr);
        const qint64 id = prepare(app, language, post);
        DocumentActions actions;
        // The preview is a plain map of finished display texts and flags. The window shows it and
        // documentPdfHtml turns it into the PDF's markup, so what is checked here reaches both.
        const QVariantMap pv = actions.preview(id);
        QCOMPARE(pv.value(QStringLiteral("tag")).toString(), tag);
        const QVariantList boxes = pv.value(QStringLiteral("boxes")).toList();
        // The order of the boxes matters: the seller comes first and the partner second.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0).toMap().value(QStringLiteral("label")).toString(), supplier);
        QCOMPARE(boxes.at(1).toMap().value(QStringLiteral("name")).toString(), partnerName);
        // The second address line is put together from two partner columns, the city and the
        // street, with a comma between them.
        QCOMPARE(boxes.at(1).toMap().value(QStringLiteral("l2")).toString(), QStringLiteral("Пловдив, бул. Марица 5"));
        QVERIFY(pv.value(QStringLiteral("hasLines")).toBool());
        QVERIFY(pv.value(QStringLiteral("detailed")).toBool());
        const QVariantList lines = pv.value(QStringLiteral("lines")).toList();
        // A price with fewer than two decimals is filled up to two, so 1234,5 becomes 1 234,50.
        // The other line shows the opposite case, where a third decimal is kept: 12,345.
        QCOMPARE(plain(lines.at(0).toMap().value(QStringLiteral("price")).toString()), QStringLiteral("1 234,50"));
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("discount")).toString(), QStringLiteral("5 %"));
        // A discount of zero gives an empty text, not "0 %".
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("discount")).toString(), QString());
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("price")).toString(), QStringLiteral("12,345"));
        QCOMPARE(pv.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
        // Both checks below compare with this flag instead of only testing for true. The Bulgarian
        // rows thereby prove that the English title ending is absent.
        const bool english = language == QLatin1String("en");
        QCOMPARE(pv.value(QStringLiteral("english")).toBool(), english);
        QCOMPARE(pv.value(QStringLiteral("title")).toString().endsWith(QStringLiteral(" / INVOICE")), english);
        if (!post)
            QCOMPARE(pv.value(QStringLiteral("number")).toString(), QStringLiteral("без номер"));
        const QVariantList sums = pv.value(QStringLiteral("sums")).toList();
        // The amount due is expected at the end of the sums, marked strong and labelled with its
        // currency.
        const QVariantMap due = sums.last().toMap();
        QVERIFY(due.value(QStringLiteral("strong")).toBool());
        QVERIFY(due.value(QStringLiteral("label")).toString().endsWith(QStringLiteral(", EUR")));
        QVERIFY(pv.value(QStringLiteral("foot")).toString().contains(QStringLiteral("Срок")));
        // An unknown id gives an empty map, which callers can use to tell that there is nothing to
        // show.
        QCOMPARE(actions.preview(999999), QVariantMap());
    }

    // A memorial order: the company and its basis, one strong total.
    void previewOfOrder()
    {
        AppController app(nullptr);
        // Only the opened company matters here; the invoice that prepare saves along with it is
        // not used.
        prepare(app);
        Database &db = *app.database();
        // One line of text makes one posted order: date, type code, debit account/credit account,
        // amount. That single pair is why exactly one entry is expected at the end of the test.
        const QList<qint64> ids = test::loadLedger(db, QStringLiteral("2026-03-05 МО 503/411 100,00\n"));
        QVERIFY(!ids.isEmpty());
        DocumentActions actions;
        const QVariantMap pv = actions.preview(ids.first());
        QCOMPARE(pv.value(QStringLiteral("tag")).toString(), QStringLiteral("ОСЧЕТОВОДЕН"));
        QCOMPARE(pv.value(QStringLiteral("boxes")).toList().at(0).toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("ПРЕДПРИЯТИЕ"));
        QVERIFY(!pv.value(QStringLiteral("hasLines")).toBool());
        const QVariantList sums = pv.value(QStringLiteral("sums")).toList();
        QCOMPARE(sums.size(), 1);
        QCOMPARE(sums.first().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Сума на статиите, EUR"));
        QCOMPARE(pv.value(QStringLiteral("foot")).toString(), QStringLiteral("Съставил: Иван Петров"));
        QCOMPARE(pv.value(QStringLiteral("entries")).toList().size(), 1);
    }

    // Poppler reads the PDF: A4, the title, every font embedded, and the
    // Cyrillic texts as they were given.
    void pdfJudgedByPoppler()
    {
        AppController app(nullptr);
        const qint64 id = prepare(app);
        // A logo 300 pixels high is printed 56 high.
        QImage logo(200, 300, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before it is encoded.
        logo.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        // The image is written through the buffer into png, which needs a device open for writing.
        // It is stored as the company's logo before the export, so the PDF is made with a logo
        // present.
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        QVERIFY(LogoService(*app.database(), app.userName()).set(png).ok());

        DocumentActions actions;
        // The number is given when the invoice is posted, so it is read from the database and not
        // assumed.
        const QString number = app.database()->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {id}).toString();
        // The file name is the type code, a space and the number. An id without a document still
        // gets a usable name, and the suggested address ends in the same name as pdfFileName.
        QCOMPARE(actions.pdfFileName(id), QStringLiteral("ФА %1.pdf").arg(number));
        QCOMPARE(actions.pdfFileName(999999), QStringLiteral("document.pdf"));
        QCOMPARE(QFileInfo(actions.suggestedPdfUrl(id).toLocalFile()).fileName(), actions.pdfFileName(id));
        // The spy must exist before the command runs, as it records only later signals. lastToast
        // yields a pair: the message and whether it is an error.
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString path = scratch.filePath(QStringLiteral("invoice.pdf"));
        QVERIFY(actions.exportPdf(id, QUrl::fromLocalFile(path)));
        QCOMPARE(test::lastToast(toasts).first,
                 QStringLiteral("Документът е записан като PDF: ") + QDir::toNativeSeparators(path));
        QVERIFY(QFileInfo(path).size() > 0);
        qInfo("PDF written to %s", qPrintable(path));

        // The markup is built a second time from the same preview, because escaping and the logo's
        // tag can no longer be seen in the finished PDF. The 56 passed in must come back as the
        // height of the image.
        const QString html = views::documentPdfHtml(actions.preview(id), 56);
        QVERIFY(html.contains(QStringLiteral("<img src=\"tolmo-logo\" height=\"56\"/>")));
        QVERIFY(html.contains(QStringLiteral("Клиент „Бор“ &amp; &lt;Ко&gt;")));
        QVERIFY(html.contains(QStringLiteral("ДАНЪЧНА ОСНОВА, EUR")));

        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        const QString pdffonts = test::tool(QStringLiteral("pdffonts"));
        const QString pdfinfo = test::tool(QStringLiteral("pdfinfo"));
        // The checks above need no outside tool and have already run by now. Only the part that
        // reads the PDF is skipped where the tools are missing.
        if (pdftotext.isEmpty() || pdffonts.isEmpty() || pdfinfo.isEmpty())
            QSKIP("poppler-utils is missing; ./test.sh installs it.");
        // The dash sends the extracted text to standard output, and -layout keeps the page's
        // arrangement, so the pieces of one row stay together.
        const test::ToolRun text = test::runTool(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        const QString body = plain(QString::fromUtf8(text.out));
        QVERIFY2(body.contains(QStringLiteral("ФАКТУРА")), qPrintable(body));
        // The name is expected here with its real characters, unlike in the HTML above: the
        // escaping must be gone once the page is drawn.
        QVERIFY2(body.contains(partnerName), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("1 234,50")), qPrintable(body));
        // The customer's copy holds none of the seller's entries.
        QVERIFY2(!body.contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")), qPrintable(body));
        QVERIFY2(!body.contains(QStringLiteral("Дт ")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("12,345")), qPrintable(body));

        const test::ToolRun fonts = test::runTool(pdffonts, {path});
        QVERIFY2(fonts.ok(), qPrintable(fonts.report()));
        // pdffonts starts with two lines of its own, the column titles and the dashes beneath
        // them. Only what follows them describes fonts.
        const QStringList rows = QString::fromUtf8(fonts.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        // Without this check a PDF with no fonts at all would pass, because the loop below would
        // have nothing to look at.
        QVERIFY(!rows.isEmpty());
        for (const QString &row : rows) {
            // name type encoding emb sub uni object ID: the "emb" column.
            const QStringList cells = row.simplified().split(QLatin1Char(' '));
            // The column is counted from the end, because a font type may consist of two words
            // while the last five cells are fixed: emb, sub, uni and the two numbers of the object
            // ID. A row "F CID TrueType Identity-H yes yes yes 12 0" has 9 cells, and cell 4 is
            // emb. The size check keeps the index in range.
            QVERIFY2(cells.size() >= 7 && cells.at(cells.size() - 5) == QLatin1String("yes"), qPrintable(row));
        }

        const test::ToolRun info = test::runTool(pdfinfo, {path});
        QVERIFY2(info.ok(), qPrintable(info.report()));
        const QString infoText = QString::fromUtf8(info.out);
        // pdfinfo adds the paper's name in brackets after the page size when it recognises the
        // format.
        QVERIFY2(infoText.contains(QStringLiteral("(A4)")), qPrintable(infoText));
        QVERIFY2(infoText.contains(QStringLiteral("Title:") ) && infoText.contains(QStringLiteral("ФАКТУРА № ") + number),
                 qPrintable(infoText));
        // Either of the two fields may carry the program's name. pdfinfo pads its labels with
        // spaces, hence the \s+.
        QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("(Creator|Producer):\\s+Brinmark"))),
                 qPrintable(infoText));
    }

    // What is typed into the PDF's path field: a name without its folder
    // goes where the proposed file goes, not into the folder the program
    // was started from; "~" is the home folder.
    void typedPdfPaths_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        // The expected paths are built from the same folder function at run time, so the rows hold
        // on any machine and for any user.
        const QString documents = tolmo::userFilesFolder();
        QTest::newRow("name") << "r2.pdf" << QDir(documents).filePath(QStringLiteral("r2.pdf"));
        QTest::newRow("name in a subfolder") << "изход/r2.pdf" << QDir(documents).filePath(QStringLiteral("изход/r2.pdf"));
        QTest::newRow("home") << "~/r2.pdf" << QDir::home().filePath(QStringLiteral("r2.pdf"));
        // A path that is already absolute must come back unchanged.
        QTest::newRow("whole path") << "/tmp/изход/r2.pdf" << "/tmp/изход/r2.pdf";
    }
    void typedPdfPaths()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        // No controller and no company are needed: the typed text is only turned into a URL,
        // nothing is written, and the folders in the rows need not exist.
        DocumentActions actions;
        QCOMPARE(actions.fileUrl(typed), QUrl::fromLocalFile(path));
    }

    // Success only for a file written whole: a folder that cannot take it
    // and a document that does not exist are failures, and nothing is left.
    void writePdfFailures()
    {
        AppController app(nullptr);
        const qint64 id = prepare(app);
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // None of these folders exists, and the export must not create them: the failure has to
        // name the missing folder instead.
        const QString missingFolder = scratch.filePath(QStringLiteral("no/such/folder/x.pdf"));
        QVERIFY(!actions.exportPdf(id, QUrl::fromLocalFile(missingFolder)));
        // The second value of the pair marks the toast as an error, and the message carries the
        // full path in the system's own notation.
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът „%1“ не може да бъде записан: папката не съществува.")
                               .arg(QDir::toNativeSeparators(missingFolder)),
                           true));
        const QString none = scratch.filePath(QStringLiteral("none.pdf"));
        // writePdf is called directly here, without the URL step of exportPdf. It must report the
        // failure and leave no empty file behind.
        QVERIFY(!actions.writePdf(999999, none));
        QVERIFY(!QFileInfo::exists(none));
    }

    // Printing writes into the private temporary folder under a safe name
    // and hands the file over; the same document twice replaces the file.
    void printThroughPrivateFolder()
    {
        AppController app(nullptr);
        const qint64 id = prepare(app);
        // A number holding a path still names a file inside the folder.
        const qint64 draft = invoice(app, QStringLiteral("bg"), false);
        // The number is set past the document service, straight in the table, to get one with path
        // separators in it.
        app.database()->exec(QStringLiteral("UPDATE documents SET number = '../../x' WHERE id = ?"), {draft});
        DocumentActions actions;
        QStringList opened;
        // The opener stands in for starting a PDF program. It notes the path it is given, and its
        // return value tells print whether the file was opened.
        actions.setOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(actions.print(id));
        QVERIFY(actions.print(id));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Документът е отворен за печат."), false));
        QVERIFY(actions.print(draft));
        QCOMPARE(opened.size(), 3);
        // The name depends on the document alone, so printing it again yields the same path and no
        // second copy.
        QCOMPARE(opened.at(0), opened.at(1));
        const QString folder = QDir(privateTempFolder(QStringLiteral("print"))).absolutePath();
        for (const QString &path : opened) {
            // Comparing the parent folder itself, not just the start of the path, also excludes a
            // file that landed in a subfolder.
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
            QVERIFY(QFileInfo(path).size() > 0);
        }
        // Each slash became an underscore and the dots stayed: "../../x" turns into ".._.._x",
        // with the type code in front.
        QCOMPARE(QFileInfo(opened.at(2)).fileName(), QStringLiteral("ФА .._.._x.pdf"));
        // Only the read bits of group and others are looked at, and both must be off. The owner's
        // own rights are masked out.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // Without a program for PDF files the file is offered for saving.
        actions.setOpener([](const QString &) { return false; });
        // The spy starts after the successful prints, so it counts only offers made from here on.
        QSignalSpy offers(&app, &AppController::saveOffered);
        // The result is false because nothing was opened, yet the toast below is not an error: the
        // file is ready and can still be saved.
        QVERIFY(!actions.print(id));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Документът е готов за печат. Няма програма, която да отвори файла. "
                                          "Запишете го, където изберете."),
                           false));
        QCOMPARE(offers.size(), 1);
        // What is offered is the file in the private folder, at the same path as in the first
        // print, and the suggested address keeps its name.
        QCOMPARE(app.offeredFile(), opened.at(0));
        QCOMPARE(QFileInfo(offers.constFirst().at(0).toUrl().toLocalFile()).fileName(),
                 QFileInfo(opened.at(0)).fileName());
        const QString kept = scratch.filePath(QStringLiteral("kept.pdf"));
        QVERIFY(app.saveOfferedFile(QUrl::fromLocalFile(kept)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът е записан: ") + QDir::toNativeSeparators(kept), false));
        // The digests are taken after saving, which also shows that the private file is still
        // there: it is copied, not moved.
        QCOMPARE(test::fileDigest(kept), test::fileDigest(opened.at(0)));

        QVERIFY(!actions.print(999999));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Документът не може да бъде подготвен за печат."), true));
        // Still one offer, the earlier one: a document that cannot be prepared leaves nothing to
        // save and must not raise a second.
        QCOMPARE(offers.size(), 1);
    }

    // The letters to customers: one PDF in the private folder, handed over;
    // nothing to write is said in words, and a refused hand-over is an error.
    void lettersToCustomers()
    {
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        QStringList opened;
        actions.setOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // The method returns the number of letters. Zero is an ordinary answer with its own
        // message, so the toast is not an error.
        QCOMPARE(actions.paymentReminders(), 0);
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Няма просрочени фактури от клиенти."), false));
        invoice(app); // due 19.03.2026, long past
        QCOMPARE(actions.paymentReminders(), 1);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Подготвено е 1 писмо за печат или изпращане."), false));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(opened.at(0)).fileName(), QStringLiteral("Напомняне за плащане.pdf"));
        // Letters have a subfolder of their own in the private area, apart from the one used for
        // printing.
        QCOMPARE(QFileInfo(opened.at(0)).absolutePath(), QDir(privateTempFolder(QStringLiteral("letters"))).absolutePath());
        // The content is checked only where the tool is found. There is no skip here, since that
        // would end the test before the checks that follow.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess text;
            text.start(pdftotext, {opened.at(0), QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Бор")));
        }
        // Letters written but opened by nothing are letters prepared: they
        // are offered for saving.
        actions.setOpener([](const QString &) { return false; });
        QSignalSpy offers(&app, &AppController::saveOffered);
        // The count says how many letters were written, not whether they were opened, so it stays
        // 1 although the opener now refuses.
        QCOMPARE(actions.paymentReminders(), 1);
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Подготвено е 1 писмо. Няма програма, която да отвори файла. Запишете го, "
                                          "където изберете."),
                           false));
        QCOMPARE(offers.size(), 1);
        // The list was filled by the first opener only, so this also shows that the second run
        // wrote to the same path as the first.
        QCOMPARE(app.offeredFile(), opened.at(0));
        // Saving into a folder that does not exist fails with an error toast, but the offer stays
        // open: the next attempt, with a good path, succeeds without preparing the letters again.
        QVERIFY(!app.saveOfferedFile(QUrl::fromLocalFile(scratch.filePath(QStringLiteral("няма/писма.pdf")))));
        QVERIFY(test::lastToast(toasts).second);
        const QString kept = scratch.filePath(QStringLiteral("писма.pdf"));
        QVERIFY(app.saveOfferedFile(QUrl::fromLocalFile(kept)));
        QCOMPARE(test::fileDigest(kept), test::fileDigest(opened.at(0)));
    }

    // Without the view right of the document's module: no preview, no PDF,
    // no e-invoice.
    void viewRightRequired()
    {
        AppController app(nullptr);
        const qint64 id = prepare(app);
        Database &db = *app.database();
        RoleService roles(db, test::chief);
        QString code;
        // The new role is based on "auditor" and differs from it by the one right taken away on
        // the next line. The service returns the role's code through the last argument, and users
        // are tied to the role by that code.
        QVERIFY(roles.create(QStringLiteral("Без продажби"), QString(), QStringLiteral("auditor"), &code).ok());
        QVERIFY(roles.setRight(code, QStringLiteral("sales.view"), false).ok());
        db.exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('nosales', 'Без Продажби', ?)"), {code});
        QString refusal;
        // The user is named by full name, not by login, just as app.userName() is matched with
        // full_name below. The reason for the refusal comes back through the last argument.
        QVERIFY(views::documentPreview(db, QStringLiteral("Без Продажби"), id, &refusal).isEmpty());
        QVERIFY(!refusal.isEmpty());
        // The same document is visible to another user, so the empty result above comes from the
        // missing right and not from a wrong id.
        QVERIFY(!views::documentPreview(db, test::chief, id).isEmpty());

        // The window's own commands, for the signed-in user who lost the
        // right: nothing is shown, written or handed to the printer.
        const QString role = db.scalar(QStringLiteral("SELECT role FROM users WHERE full_name = ?"), {app.userName()}).toString();
        // The role is changed in the table while the user stays signed in. The commands must
        // notice it without a new sign-in.
        db.exec(QStringLiteral("UPDATE users SET role = ? WHERE full_name = ?"), {code, app.userName()});
        DocumentActions actions;
        QStringList opened;
        actions.setOpener([&opened](const QString &path) {
            opened << path;
            return true;
        });
        const QString pdf = scratch.filePath(QStringLiteral("refused.pdf"));
        const QString ubl = scratch.filePath(QStringLiteral("refused.xml"));
        QVERIFY(actions.preview(id).isEmpty());
        QVERIFY(!actions.exportPdf(id, QUrl::fromLocalFile(pdf)));
        QVERIFY(!actions.print(id));
        QVERIFY(!actions.exportUbl(id, QUrl::fromLocalFile(ubl)));
        // A refused export must not even leave an empty file, so both paths are checked for
        // existence.
        QVERIFY(!QFileInfo::exists(pdf) && !QFileInfo::exists(ubl));
        QVERIFY(opened.isEmpty());
        db.exec(QStringLiteral("UPDATE users SET role = ? WHERE full_name = ?"), {role, app.userName()});
        // The same object, document and path as in the refused attempt now succeed. This proves
        // that the right was the only obstacle, and that it is looked up at each command, not
        // remembered from an earlier one.
        QVERIFY(actions.exportPdf(id, QUrl::fromLocalFile(pdf)));
    }

    void exportUblFromWindow()
    {
        AppController app(nullptr);
        const qint64 id = prepare(app);
        DocumentActions actions;
        const QString number = app.database()->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {id}).toString();
        // The e-invoice is named by the number alone, without the type code that stands at the
        // front of the PDF's name.
        QCOMPARE(QFileInfo(actions.suggestedUblUrl(id).toLocalFile()).fileName(), number + QStringLiteral(".xml"));
        QSignalSpy toasts(&app, &AppController::toastRequested);
        const QString path = scratch.filePath(QStringLiteral("e-invoice.xml"));
        QVERIFY(actions.exportUbl(id, QUrl::fromLocalFile(path)));
        QCOMPARE(test::lastToast(toasts).first,
                 QStringLiteral("Електронната фактура е записана в %1").arg(QDir::toNativeSeparators(path)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The receiver of an e-invoice recognises its rule set by this identifier, so the whole
        // element is compared byte for byte.
        QVERIFY(file.readAll().contains("<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0</cbc:CustomizationID>"));
        const QString xmllint = test::tool(QStringLiteral("xmllint"));
        // The folder is a string literal supplied by the build, which QStringLiteral requires. The
        // schema is taken from disk, so no network is needed to find it.
        const QString xsd = QStringLiteral(BRINMARK_VALIDATORS_DIR) + QStringLiteral("/ubl-2.1/xsd/maindoc/UBL-Invoice-2.1.xsd");
        if (xmllint.isEmpty() || !QFileInfo::exists(xsd))
            QSKIP("xmllint or the UBL 2.1 schemas are missing; ./test.sh installs them.");
        // xmllint reports through its exit status whether the file fits the schema; --noout keeps
        // it from printing the document as well.
        const test::ToolRun run =
            test::runTool(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, path});
        QVERIFY2(run.ok(), qPrintable(run.report()));
    }

    // A supplier's e-invoice from a file: up to 20 MiB is read, one byte
    // more is refused; the outcome and every refusal are toasts, and a
    // refusal names the file.
    void importUblFromWindow()
    {
        AppController app(nullptr);
        open(app);
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        // The import returns the id of the new document, or 0 when nothing was imported. A missing
        // file and a folder are told apart and get messages of their own.
        QCOMPARE(actions.importUbl(QUrl::fromLocalFile(scratch.filePath(QStringLiteral("none.xml")))), qint64(0));
        QCOMPARE(test::lastToast(toasts), qMakePair(QStringLiteral("Файлът „none.xml“ не е намерен."), true));
        QCOMPARE(actions.importUbl(QUrl::fromLocalFile(scratch.path())), qint64(0));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("„%1“ е папка, а не файл.").arg(QFileInfo(scratch.path()).fileName()), true));

        // A minimal invoice whose figures agree with each other: 1 × 100,00 makes 100,00 net, 20 %
        // VAT adds 20,00, and 120,00 is payable. Money counts hundredths, so these are 10000, 2000
        // and 12000.
        UblInvoice inv;
        inv.number = QStringLiteral("9001");
        inv.issueDate = invoiceDay;
        inv.seller.name = QStringLiteral("Хартия ЕООД");
        inv.seller.vatId = QStringLiteral("BG123456786");
        UblLine l;
        l.id = QStringLiteral("1");
        l.name = QStringLiteral("Хартия");
        l.quantity = Decimal{Decimal::scale};
        l.price = Decimal{100 * Decimal::scale};
        l.lineExtensionAmount = Money{10000};
        l.vatPercent = Decimal{20 * Decimal::scale};
        inv.lines = {l};
        inv.taxSubtotals = {UblTaxSubtotal{QStringLiteral("S"), Decimal{20 * Decimal::scale}, Money{10000}, Money{2000}, QString()}};
        inv.lineExtensionAmount = inv.taxExclusiveAmount = Money{10000};
        inv.taxAmount = Money{2000};
        inv.taxInclusiveAmount = inv.payableAmount = Money{12000};
        QByteArray bytes = writeUbl(inv);
        // 20971520 is 20 × 1024 × 1024. The padding brings the file to exactly that size, so one
        // content serves on both sides of the limit.
        bytes.append(QByteArray(20971520 - bytes.size(), ' ')); // white space after the root is still XML

        const QString big = scratch.filePath(QStringLiteral("too-big.xml"));
        QFile out(big);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // One more space makes 20971521 bytes. The invoice inside is the same as in the file
        // accepted later, so only the size can be the reason for the refusal.
        out.write(bytes + " ");
        // Closing writes out what is still buffered; before that the import could see a file that
        // is too short.
        out.close();
        // Counts all documents, not just drafts. The later check for exactly one more therefore
        // also proves that the oversized file left none.
        const qint64 drafts = app.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong();
        QCOMPARE(actions.importUbl(QUrl::fromLocalFile(big)), qint64(0));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът „too-big.xml“ е по-голям от 20 MB и не е внесен."), true));

        const QString exact = scratch.filePath(QStringLiteral("9001.xml"));
        QFile in(exact);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        in.close();
        const qint64 id = actions.importUbl(QUrl::fromLocalFile(exact));
        QVERIFY2(id > 0, qPrintable(test::lastToast(toasts).first));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Електронната фактура е внесена като чернова. Проверете я и я осчетоводете. "
                                          "Добавен е нов контрагент „Хартия ЕООД“: проверете данните му."),
                           false));
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), drafts + 1);
        // The source file is kept with the document it became: an attachment under the original
        // name, linked to the new id.
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT file_name FROM attachments a JOIN attachment_links k "
                                                       "ON k.attachment_id = a.id WHERE k.entity_id = ?"),
                                        {id})
                     .toString(),
                 QStringLiteral("9001.xml"));

        // The same file again: the document service's refusal, nothing kept.
        QCOMPARE(actions.importUbl(QUrl::fromLocalFile(exact)), qint64(0));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Файлът „9001.xml“ не е внесен. Вече има фактура с този номер от същия доставчик."),
                           true));
        // The count has not moved since the first import, so the refused repetition left no
        // half-made draft.
        QCOMPARE(app.database()->scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toLongLong(), drafts + 1);
    }

    // The preview window of the real main window: the invoice's texts shown
    // as plain text, its amounts headed with its currency, an account name
    // with markup characters shown literally; Escape closes it.
    void previewWindow()
    {
        AppController app(nullptr);
        // Set before the window is loaded, and to the same folder into which open copies the
        // company, so that the window works within the test's own files.
        app.companiesDir = scratch.filePath(QStringLiteral("firms"));
        const qint64 id = prepare(app);
        app.database()->exec(QStringLiteral("UPDATE accounts SET name = 'Приходи <стоки> & услуги' WHERE code = '702'"));
        // The engine is declared after the controller and so is destroyed first: the window never
        // outlives the controller it works with.
        QQmlApplicationEngine engine;
        // Initial properties take effect only if they are set before load.
        engine.setInitialProperties({{QStringLiteral("initialTab"), QStringLiteral("nom.ch")}});
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        // A QML error leaves the list of root objects empty. The check reports that and also
        // guards constFirst below.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *preview = window->findChild<QObject *>(QStringLiteral("documentPreview"));
        QVERIFY(preview);

        // No such document: the window stays closed.
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, 999999));
        QVERIFY(!preview->property("visible").toBool());

        // Parameters of a QML function arrive as QVariant, so the argument must be declared as one
        // for the call to find the function.
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, int(id)));
        // Opening takes time, so the state is polled. Only a fully opened preview is read and sent
        // keys.
        QTRY_VERIFY(preview->property("opened").toBool());
        auto *card = preview->property("contentItem").value<QQuickItem *>();
        QVERIFY(card);
        // The card fills in while it comes in: its texts are read once there.
        // It shows what the customer's PDF holds: the lines with quantity,
        // unit and price, and none of the seller's entries.
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(card).contains(QStringLiteral("Консултация")), 15000);
        QStringList texts = shownTexts(card);
        // contains on a list compares whole texts, so the heading must be exactly this. The PDF
        // has the longer "ДАНЪЧНА ОСНОВА, EUR" in its place.
        QVERIFY2(texts.contains(QStringLiteral("ОСНОВА, EUR")), qPrintable(texts.join(QLatin1Char('|'))));
        // Unlike the HTML for the PDF, the card's text holds the name unescaped.
        QVERIFY(texts.contains(partnerName));
        QVERIFY(texts.contains(QStringLiteral("ФАКТУРА")));
        QVERIFY(texts.contains(QStringLiteral("К-ВО")));
        QVERIFY(texts.contains(QStringLiteral("ЕД. ЦЕНА")));
        QVERIFY(texts.contains(QStringLiteral("12,345")));
        QVERIFY(texts.contains(QStringLiteral("5 %")));
        QVERIFY(!texts.contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")));
        QVERIFY(texts.contains(QStringLiteral("Пловдив, бул. Марица 5")));
        if (!qEnvironmentVariableIsEmpty("BRINMARK_KEEP_TEST_FILES"))
            QVERIFY(window->grabWindow().save(scratch.filePath(QStringLiteral("preview.png"))));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!preview->property("visible").toBool());

        // An order keeps its entries, an account name with markup characters
        // shown literally.
        const QList<qint64> order = test::loadLedger(*app.database(), QStringLiteral("2026-03-05 МО 411/702 10,00\n"));
        // The same preview object is used again with another document, and the card found earlier
        // stays valid. Its texts have to be awaited anew, because they still may be the invoice's.
        QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, int(order.first())));
        QTRY_VERIFY(preview->property("opened").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(card).contains(QStringLiteral("СЧЕТОВОДНА СТАТИЯ")), 15000);
        texts = shownTexts(card);
        bool literal = false;
        // The text property returns the source handed to the item, not what is drawn. The entries
        // are markup, so the name has to be escaped there to appear on screen as "<стоки>".
        for (const QString &t : texts)
            literal = literal || t.contains(QStringLiteral("Приходи &lt;стоки&gt; &amp; услуги"));
        QVERIFY(literal);

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!preview->property("visible").toBool());
    }

    // "Запис като PDF" onto a file that is there: the window asks first, and
    // on "no" the user's file keeps its bytes; a new name is written at once.
    void previewPdfOntoAnExistingFileIsAsked()
    {
        AppController app(nullptr);
        app.companiesDir = scratch.filePath(QStringLiteral("firms"));
        const qint64 id = prepare(app);
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{QStringLiteral("initialTab"), QStringLiteral("nom.ch")}});
        engine.load(QUrl(QStringLiteral("qrc:/Tolmo/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *preview = window->findChild<QObject *>(QStringLiteral("documentPreview"));
        QObject *confirm = window->findChild<QObject *>(QStringLiteral("confirm"));
        QVERIFY(preview && confirm);
        const QString kept = scratch.filePath(QStringLiteral("договор.pdf"));
        {
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content starts like a PDF on purpose. A replaced file can therefore be told only
            // by checking both that it begins with the PDF mark and that it differs from these
            // bytes.
            file.write("%PDF-1.4 договор");
        }
        // Opens the preview and saves it under the given path with mouse and keys, as a user
        // would. A failed check inside leaves only this lambda, so the loop below asks
        // QTest::currentTestFailed before it goes on.
        const auto saveAs = [&](const QString &path) {
            QMetaObject::invokeMethod(preview, "show", Q_ARG(QVariant, int(id)));
            QTRY_VERIFY(preview->property("opened").toBool());
            auto *button = window->findChild<QQuickItem *>(QStringLiteral("previewPdfButton"));
            QVERIFY(button);
            // A button that is visible but not yet laid out has no width, and a click on its
            // centre would miss.
            QTRY_VERIFY(button->isVisible() && button->width() > 0);
            QTest::mouseClick(window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            auto *field = window->findChild<QQuickItem *>(QStringLiteral("previewPdfPath"));
            QVERIFY(field);
            // Typed keys go to whichever item has the focus, so the field must have it before the
            // proposed path is selected, deleted and replaced.
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_Delete);
            test::typeText(window, path);
            QCOMPARE(field->property("text").toString(), path);
            QTest::keyClick(window, Qt::Key_Return);
        };
        // A file that cannot be opened gives no bytes, which makes the comparisons fail in the
        // ordinary way.
        const auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        // "No" comes first: the second round overwrites the file, after which its original bytes
        // could no longer be compared.
        for (const bool replace : {false, true}) {
            saveAs(kept);
            if (!QTest::currentTestFailed())
                QTRY_VERIFY(confirm->property("opened").toBool());
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(confirm->property("title").toString(), QStringLiteral("Замяна на файл"));
            QCOMPARE(confirm->property("text").toString(),
                     QStringLiteral("Файлът „%1“ вече съществува. Записът ще го замени.").arg(QDir::toNativeSeparators(kept)));
            // While the question is open, the file must not have been touched in either round.
            QCOMPARE(bytes(kept), QByteArray("%PDF-1.4 договор"));
            if (!replace && !qEnvironmentVariableIsEmpty("BRINMARK_KEEP_TEST_FILES"))
                QVERIFY(window->grabWindow().save(scratch.filePath(QStringLiteral("pdf-replace.png"))));
            QTest::keyClick(window, replace ? Qt::Key_Return : Qt::Key_Escape);
            QTRY_VERIFY(!confirm->property("opened").toBool());
            // The write may end after the question has closed, so the new content is polled for.
            if (replace)
                QTRY_VERIFY(bytes(kept).startsWith("%PDF-1.") && bytes(kept) != QByteArray("%PDF-1.4 договор"));
            else
                QCOMPARE(bytes(kept), QByteArray("%PDF-1.4 договор"));
            // Answering closes only the question. The preview beneath is still open and needs its
            // own Escape, so that the next round starts from a closed window.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!preview->property("visible").toBool());
        }

        // A new name: written without a question.
        const QString fresh = scratch.filePath(QStringLiteral("нов.pdf"));
        saveAs(fresh);
        QTRY_VERIFY(bytes(fresh).startsWith("%PDF-1."));
        // Asked only once the new file is there, so a question that held up the write would
        // already have failed the line above.
        QVERIFY(!confirm->property("opened").toBool());
    }
};

} // namespace

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
BRINMARK_GUI_TEST(TestDocumentOutput)
#include "tst_document_output.moc"
