// The labels of the fixed assets as the window saves them: a PDF whose text
// pdftotext reads back and whose bar codes, rasterised by pdftoppm and read
// bar by bar against the Interleaved 2 of 5 table, give back the label
// numbers that a count then marks as found.
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "AssetLabelsPdf.h"
#include "DocumentActions.h"
#include "LedgerFixture.h"
#include "PeerTools.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

// The pattern of each digit, narrow and wide, as the symbology defines it.
const char *const itfDigits[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                   "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

struct Grey {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    bool dark(int x, int y) const { return quint8(pixels.at(y * width + x)) < 128; }
};

// A binary PGM as pdftoppm -gray writes it.
Grey readPgm(const QString &path)
{
    Grey g;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return g;
    const QByteArray data = file.readAll();
    QList<QByteArray> header;
    int at = 0;
    while (header.size() < 4 && at < data.size()) {
        while (at < data.size() && QChar::isSpace(data.at(at)))
            ++at;
        const int start = at;
        while (at < data.size() && !QChar::isSpace(data.at(at)))
            ++at;
        header << data.mid(start, at - start);
    }
    if (header.size() < 4 || header.at(0) != "P5")
        return g;
    g.width = header.at(1).toInt();
    g.height = header.at(2).toInt();
    g.pixels = data.mid(at + 1, qsizetype(g.width) * g.height);
    return g;
}

// The digits of the code drawn across the line at `y` between `from` and
// `to`, or what went wrong.
QString decodeItf(const Grey &g, int y, int from, int to)
{
    QList<int> runs;
    int x = from;
    while (x < to && !g.dark(x, y))
        ++x;
    while (x < to) {
        const bool bar = g.dark(x, y);
        int length = 0;
        while (x < to && g.dark(x, y) == bar) {
            ++x;
            ++length;
        }
        if (!bar && x >= to)
            break; // the quiet zone after the code
        runs << length;
    }
    if (runs.size() < 7 || (runs.size() - 7) % 10 != 0)
        return QStringLiteral("%1 elements").arg(runs.size());
    const int narrow = *std::min_element(runs.cbegin(), runs.cend());
    QString widths;
    for (int r : runs)
        widths += r > 2 * narrow ? QLatin1Char('w') : QLatin1Char('n');
    if (!widths.startsWith(QLatin1String("nnnn")) || !widths.endsWith(QLatin1String("wnn")))
        return QStringLiteral("start or stop wrong: ") + widths;
    QString digits;
    for (int pair = 4; pair + 10 <= widths.size() - 3; pair += 10) {
        QString bars;
        QString spaces;
        for (int e = 0; e < 5; ++e) {
            bars += widths.at(pair + 2 * e);
            spaces += widths.at(pair + 2 * e + 1);
        }
        for (const QString &pattern : {bars, spaces}) {
            int digit = -1;
            for (int d = 0; d < 10; ++d) {
                if (pattern == QLatin1String(itfDigits[d]))
                    digit = d;
            }
            if (digit < 0)
                return QStringLiteral("no digit ") + pattern;
            digits += QChar(u'0' + digit);
        }
    }
    return digits;
}

double pixelsOf(double mm) { return mm * 300 / 25.4; }

class TestAssetLabels : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;
    QTemporaryDir scratch;

    static void asset(const Database &db, qint64 id, const QString &number, const QString &name,
                      const QString &disposed = QString())
    {
        db.exec(QStringLiteral("INSERT INTO fixed_assets (id, inventory_no, name, account_code, depreciation_code, "
                               "expense_code, tax_category, commissioned_on, cost_cents, rate_micros, tax_rate_micros, "
                               "disposed_on) VALUES (?, ?, ?, '204', '241', '603', 'VII', '2026-01-01', 100000, "
                               "10000000, 15000000, ?)"),
                {id, number, name, disposed.isEmpty() ? QVariant() : QVariant(disposed)});
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }

    // Five assets in use and one disposed: five labels on one page, in the
    // order of their inventory numbers. Each code decodes to its label number, and that number marks its asset
    // found in a count.
    void labelsReadBack()
    {
        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        const QString pdftoppm = test::tool(QStringLiteral("pdftoppm"));
        if (pdftotext.isEmpty() || pdftoppm.isEmpty())
            QSKIP("pdftotext or pdftoppm is not installed");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms"))), false));
        Database &db = *app.database();
        for (const char *code : {"204", "241", "603"})
            test::ensureAccount(db, QString::fromLatin1(code));
        const QList<qint64> ids{1, 7, 42, 123456, 1234567};
        const QString longName = QStringLiteral("Машина за рязане на метални профили с цифрово управление и охладител");
        for (qint64 id : ids)
            asset(db, id, QStringLiteral("ДМА-%1").arg(id, 7, 10, QLatin1Char('0')),
                  id == 42 ? longName : QStringLiteral("Актив %1").arg(id));
        asset(db, 8, QStringLiteral("ДМА-8"), QStringLiteral("Бракуван"), QStringLiteral("2026-02-01"));

        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("етикети.pdf"));
        QVERIFY(actions.assetLabels(QUrl::fromLocalFile(path)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Записани са етикети за 5 актива: %1").arg(QDir::toNativeSeparators(path)),
                           false));

        const test::ToolRun text = test::runTool(pdftotext, {path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        const QString out = QString::fromUtf8(text.out);
        const QString company = CompanyService(db).info().name;
        QCOMPARE(out.count(company), 5);
        for (const QString &expected : {QStringLiteral("Инв. № ДМА-0000007"), QStringLiteral("000007"),
                                        QStringLiteral("Инв. № ДМА-1234567"), QStringLiteral("1234567"),
                                        QStringLiteral("Актив 123456")})
            QVERIFY2(out.contains(expected), qPrintable(expected + QStringLiteral("\n") + out));
        QVERIFY(!out.contains(QStringLiteral("Бракуван")));
        QVERIFY(!out.contains(longName));
        QVERIFY(out.contains(QStringLiteral("Машина за рязане")));
        QVERIFY(out.contains(QChar(0x2026)));
        QCOMPARE(out.count(QLatin1Char('\f')), 1);

        const QString prefix = QDir(folder.path()).filePath(QStringLiteral("page"));
        const test::ToolRun raster = test::runTool(
            pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                       path, prefix});
        QVERIFY2(raster.ok(), qPrintable(raster.report()));
        const Grey page = readPgm(prefix + QStringLiteral(".pgm"));
        QVERIFY(page.width > 2000);

        const qint64 count = AssetLife(db, app.userName()).startCount(QDate(2026, 3, 31), 0, 0, QString()).id;
        QVERIFY(count > 0);
        for (int p = 0; p < ids.size(); ++p) {
            const double left = (p % 3) * 70.0;
            const double top = (p / 3) * 37.0;
            const int y = int(pixelsOf(top + 4.5 + 13 + 5.5));
            const QString digits = decodeItf(page, y, int(pixelsOf(left)), int(pixelsOf(left + 70)) - 1);
            const QString number = AssetLife::labelNumber(ids.at(p));
            QCOMPARE(digits, number.size() % 2 == 1 ? QLatin1Char('0') + number : number);
            const IdResult marked = AssetLife(db, app.userName()).markByCode(count, digits);
            QVERIFY2(marked.ok(), qPrintable(marked.error));
            QCOMPARE(marked.id, ids.at(p));
        }
        QCOMPARE(AssetLife(db, app.userName()).count(count)->found, 5);
    }

    // The 25th label starts a second page at the top left; with no asset
    // in use there is nothing to print and no file.
    void pagesAndNothingToPrint()
    {
        const QString pdftotext = test::tool(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        AppController app(nullptr);
        QVERIFY(app.openCompany(fixture.copy(scratch.filePath(QStringLiteral("firms2"))), false));
        Database &db = *app.database();
        for (const char *code : {"204", "241", "603"})
            test::ensureAccount(db, QString::fromLatin1(code));
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("етикети.pdf"));
        DocumentActions actions;
        QSignalSpy toasts(&app, &AppController::toastRequested);
        QVERIFY(!actions.assetLabels(QUrl::fromLocalFile(path)));
        QCOMPARE(test::lastToast(toasts),
                 qMakePair(QStringLiteral("Няма активи в употреба, за които да се отпечатат етикети."), true));
        QVERIFY(!QFileInfo::exists(path));

        for (int i = 1; i <= 25; ++i)
            asset(db, i, QStringLiteral("N-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Стол %1").arg(i));
        QCOMPARE(writeAssetLabels(db, app.userName(), path), 25);
        const test::ToolRun second = test::runTool(
            pdftotext, {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), path,
                        QStringLiteral("-")});
        QVERIFY2(second.ok(), qPrintable(second.report()));
        QCOMPARE(QString::fromUtf8(second.out).count(QStringLiteral("Инв. №")), 1);
        QVERIFY(QString::fromUtf8(second.out).contains(QStringLiteral("N-25")));
        // a folder that is not there: no file, and the user is told
        const QString nowhere = QDir(folder.path()).filePath(QStringLiteral("няма/етикети.pdf"));
        QVERIFY(!actions.assetLabels(QUrl::fromLocalFile(nowhere)));
        QVERIFY(test::lastToast(toasts).second);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestAssetLabels)
#include "tst_asset_labels.moc"
