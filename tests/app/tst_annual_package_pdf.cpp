// The annual package as the commercial register will read it: each PDF
// gives pdftotext the statement's title, its row codes and the amounts the
// screen shows.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "Startup.h"
#include "LedgerFixture.h"
#include "TablePdf.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "views/Routing.h"
#include "views/statements/StatementViews.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

namespace {

using namespace tolmo;
using namespace tolmo::views;

const QString packageChief = QStringLiteral("Главна Годишна");

class TestAnnualPackagePdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startup::registerFonts()); }

    void statementsReadByPdftotext()
    {
        if (test::tool(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        auto db = Database::openInMemory();
        CompanyInfo info;
        info.name = QStringLiteral("Годишен пакет ООД");
        QVERIFY(CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2025, packageChief).ok());
        test::loadLedger(*db, QStringLiteral("2025-01-05 МО 503/101 10000,00\n2025-02-03 МО 411/702 3000,00 Алфа\n"
                                             "2025-02-20 МО 503/411 3000,00 Алфа\n2025-03-10 МО 602/503 1250,40\n"));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ГФО 2025"));
        QString error;
        const QStringList written = writeStatements(*db, packageChief, 2025, folder, QStringLiteral("pdf"), &error, writePdf);
        QVERIFY2(!written.isEmpty(), qPrintable(error));
        QVERIFY(written.first().endsWith(QStringLiteral("/1 Счетоводен баланс 2025.pdf")));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), written.size());
        // The four statements and the notes to them.
        QCOMPARE(written.size(), 5);
        QVERIFY(written.at(4).endsWith(QStringLiteral("/5 Приложение към финансовия отчет 2025.pdf")));

        const Context ctx{*db, packageChief, QString(), QDate(2025, 12, 1), QDate::currentDate(), QString(),
                          QDate(2025, 1, 1), QDate(2025, 12, 31), false};
        // The notes give fewer figures: the lines the ledger fills, each once.
        const QList<std::tuple<QString, QString, int>> checked = {{QStringLiteral("fs.b"), written.at(0), 5},
                                                                  {QStringLiteral("fs.pl"), written.at(1), 5},
                                                                  {QStringLiteral("fs.nt"), written.at(4), 3}};
        for (const auto &[key, path, least] : checked) {
            const Table screen = builderFor(key)(ctx);
            const test::ToolRun run = test::runTool(test::tool(QStringLiteral("pdftotext")),
                                                    {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
            QVERIFY2(run.ok(), qPrintable(run.report()));
            const QString text = QString::fromUtf8(run.out).simplified();
            QVERIFY2(text.contains(screen.title.simplified()), qPrintable(screen.title));
            int amounts = 0;
            for (const Row &row : screen.rows) {
                for (const Cell &cell : row.cells) {
                    const QString shown = cell.text.simplified();
                    if (shown.isEmpty() || !shown.at(0).isDigit())
                        continue;
                    QVERIFY2(text.contains(shown), qPrintable(key + QStringLiteral(": ") + shown));
                    ++amounts;
                }
            }
            QVERIFY2(amounts > least, qPrintable(key));
        }
    }
};

} // namespace

BRINMARK_GUI_TEST(TestAnnualPackagePdf)
#include "tst_annual_package_pdf.moc"
