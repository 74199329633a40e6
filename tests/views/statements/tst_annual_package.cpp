// The annual package and the statistical report: their screens, the files
// of a year written whole or not at all, and the workbooks as LibreOffice
// reads them.
#include "BrinmarkTest.h"
#include "PeerTools.h"
#include "ViewsFixture.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/PriorIncome.h"
#include "views/Routing.h"
#include "views/statements/StatementViews.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

using test::chief;

// Each line gives a date, a document type, debit/credit accounts, an amount and, for some, a
// partner. All four entries fall in 2025: revenue of 3 000,00 on 702 less the expense of 1 250,40
// on 602 leaves 1 749,60, and the third entry settles the receivable from Алфа. The capital entry
// touches neither revenue nor expense.
const char *const year2025 = R"(
2025-01-05 МО 503/101 10000,00
2025-02-03 МО 411/702 3000,00 Алфа
2025-02-20 МО 503/411 3000,00 Алфа
2025-03-10 МО 602/503 1250,40
)";

// An empty arg leaves the choice of year to the period; a year in arg takes precedence if the view
// accepts it.
Context packageContext(const Database &db, const QDate &period, const QString &arg = QString())
{
    Context ctx = test::contextFor(db, chief, period);
    ctx.arg = arg;
    return ctx;
}

// Hidden files are listed too, so that a leftover with a dot name would also break the
// comparisons. Sorting by name makes the result comparable as a list; a folder that does not exist
// gives an empty one.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Writes nothing: stands for a disk that refuses the second file.
bool pdfFailingSecond(const Table &table, const QString &, const QString &path)
{
    // The refusal hangs on the title of the income statement, the second file of the package. The
    // balance sheet before it has no such word in its title and is really written, so there is a
    // first file to clean up.
    if (table.title.contains(QStringLiteral("приходите")))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0;
}

// Every test opens its own company, so none depends on what another loaded or on the order they
// run in. Slots ending in _data supply the rows for the test of the same name.
class TestAnnualPackage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no arg, March 2026 still means 2025 while October means 2026. The last two rows fix the
    // lower bound of an explicit year: 2001 is taken, 2000 is ignored and the period decides as if
    // nothing had been given.
    void packageYear_data()
    {
        QTest::addColumn<QDate>("period");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("title");
        QTest::newRow("march shows last year") << QDate(2026, 3, 1) << "" << "Пакет за обявяване на ГФО за 2025 г.";
        QTest::newRow("october shows this year") << QDate(2026, 10, 1) << "" << "Пакет за обявяване на ГФО за 2026 г.";
        QTest::newRow("2000 falls back") << QDate(2026, 3, 1) << "2000" << "Пакет за обявяване на ГФО за 2025 г.";
        QTest::newRow("2001") << QDate(2026, 3, 1) << "2001" << "Пакет за обявяване на ГФО за 2001 г.";
    }
    void packageYear()
    {
        QFETCH(QDate, period);
        QFETCH(QString, arg);
        QFETCH(QString, title);
        auto db = test::openCompany();
        QCOMPARE(annualPackageView(packageContext(*db, period, arg)).title, title);
    }

    void packageScreen()
    {
        auto db = test::openCompany();
        // Built before the ledger is loaded, so this is the screen of a year without postings,
        // with a single button left on it.
        const Table empty = annualPackageView(packageContext(*db, QDate(2026, 3, 1)));
        QCOMPARE(empty.chips.first().text, QStringLiteral("Няма данни за годината"));
        QCOMPARE(empty.buttons.size(), 1);
        test::loadLedger(*db, QString::fromUtf8(year2025));
        // This time the screen is reached through the routing key, which also proves that fs.gfo
        // leads to the annual package.
        const Table table = builderFor(QStringLiteral("fs.gfo"))(packageContext(*db, QDate(2026, 3, 1)));
        QCOMPARE(table.chips.first().text, QStringLiteral("Годината не е приключена"));
        QVERIFY(table.chips.first().warn);
        // The key carries the year shown, 2025, and not the year of the period, 2026.
        QCOMPARE(table.buttons.last().key, QStringLiteral("ui:declFile:gfo:2025"));
        // the program's first year compares with the year before, entered by hand
        QCOMPARE(table.buttons.at(1).key, QStringLiteral("form:priorpl:2024"));
        QCOMPARE(table.rows.size(), 10);
        // Rows 0 to 4 stand above this section heading and four more follow it.
        QCOMPARE(table.rows.at(5).kind, QStringLiteral("section"));
        QCOMPARE(table.rows.first().key, QStringLiteral("go:fs.b"));
        QVERIFY(table.rows.last().key.isEmpty());

        // The year is both in the routing key and in arg. Entries exist for 2025 by now, so the
        // chip about missing data shows that 2024 is judged on its own; the nine rows are listed
        // all the same.
        const Table stats = builderFor(QStringLiteral("fs.nsi:2024"))(packageContext(*db, QDate(2026, 3, 1), QStringLiteral("2024")));
        QCOMPARE(stats.title, QStringLiteral("Годишен отчет към НСИ за 2024 г."));
        QCOMPARE(stats.chips.first().text, QStringLiteral("Няма данни за годината"));
        QCOMPARE(stats.buttons.size(), 1);
        QCOMPARE(stats.rows.size(), 9);
    }

    // The package lists and writes what a company of its category files: a
    // micro enterprise the balance sheet and the income statement, a small
    // one the notes besides, a medium one all five statements; a joint-stock
    // company is reminded of its statutory reserve.
    void packageFollowsTheCategory_data()
    {
        // The keys are in the order the screen lists them. ЕАД appears only in the medium row, so
        // that row alone expects the reserve reminder.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("legalForm");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("micro") << "micro" << "ЕООД" << QStringList{"fs.b", "fs.pl"};
        QTest::newRow("small") << "small" << "ООД" << QStringList{"fs.b", "fs.pl", "fs.nt"};
        QTest::newRow("medium") << "medium" << "ЕАД" << QStringList{"fs.b", "fs.pl", "fs.cf", "fs.eq", "fs.nt"};
    }
    void packageFollowsTheCategory()
    {
        QFETCH(QString, category);
        QFETCH(QString, legalForm);
        QFETCH(QStringList, keys);
        auto db = test::openCompany();
        test::loadLedger(*db, QString::fromUtf8(year2025));
        CompanyInfo info = CompanyService(*db).info();
        info.vatRegisteredOn = QDate(2020, 1, 1);
        info.sizeCategory = category;
        info.legalForm = legalForm;
        const IdResult stored = CompanyAdmin(*db, chief).update(info);
        QVERIFY2(stored.ok(), qPrintable(stored.error));
        // Read back through a new service, so that the later checks rest on what was stored and
        // not on the local info.
        QCOMPARE(CompanyService(*db).info().sizeCategory, category);
        QCOMPARE(CompanyService(*db).info().legalForm, legalForm);

        const Table table = annualPackageView(packageContext(*db, QDate(2026, 3, 1)));
        // Dropping the three characters of "go:" turns "go:fs.b" into "fs.b". Rows with other keys
        // or none are passed over, and the lists are compared in order, so an extra, missing or
        // swapped statement fails.
        QStringList listed;
        for (const Row &row : table.rows) {
            if (row.key.startsWith(QStringLiteral("go:")))
                listed << row.key.mid(3);
        }
        QCOMPARE(listed, keys);
        QVERIFY(table.subtitle.endsWith(companyCategoryTitle(category)));
        // Compared in both directions: the row must appear for ЕАД and must be absent for ЕООД and
        // ООД.
        bool reminded = false;
        for (const Row &row : table.rows)
            reminded = reminded || row.cells.first().text == QStringLiteral("Фонд „Резервен“ на ЕАД");
        QCOMPARE(reminded, legalForm == QStringLiteral("ЕАД"));
        if (category == QStringLiteral("micro"))
            QVERIFY(table.rows.first().cells.at(1).text.contains(QStringLiteral("по раздели и групи")));

        QTemporaryDir dir;
        QString error;
        // The year is not closed, yet it can be written: closing is no condition for filing. The
        // lambda replaces PDF rendering with a stub that leaves a real file at the path it is
        // given.
        const QStringList written = writeStatements(
            *db, chief, 2025, dir.path(), QStringLiteral("pdf"), &error,
            [](const Table &, const QString &, const QString &path) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0;
            });
        QVERIFY2(!written.isEmpty(), qPrintable(error));
        QCOMPARE(written.size(), keys.size());
        // The notes come last of three files for a small company and last of five for a medium
        // one, so their leading number is left out of the pattern.
        QVERIFY(written.last().endsWith(keys.size() == 2 ? QStringLiteral("/2 Отчет за приходите и разходите 2025.pdf")
                                                         : QStringLiteral(" Приложение към финансовия отчет 2025.pdf")));
    }

    // An АД with a capital of 60 000,00, a fund of 5 700,00 and a profit of
    // 17 400,00 owes the fund 300,00 (up to a tenth of the capital), and
    // nothing once the fund holds it.
    void reserveFundSaysWhatIsDue()
    {
        // A tenth of 60 000,00 is 6 000,00, and 6 000,00 − 5 700,00 = 300,00. The profit is far
        // larger than that gap, so it is the capital that limits the amount here.
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2025-01-05 МО 503/101 60000,00\n"
                                             "2025-01-06 МО 503/111 5700,00\n"
                                             "2025-03-01 МО 503/703 17400,00\n"));
        CompanyInfo info = CompanyService(*db).info();
        info.vatRegisteredOn = QDate(2020, 1, 1);
        info.sizeCategory = QStringLiteral("small");
        info.legalForm = QStringLiteral("АД");
        QVERIFY(CompanyAdmin(*db, chief).update(info).ok());
        const QString due = reserveFundNote(*db, chief, 2025);
        // Money counts cents, so 30000 is 300,00. Using toString() keeps the expected text in step
        // with the way amounts are formatted.
        QVERIFY2(due.contains(QStringLiteral("се заделят %1 EUR").arg(Money{30000}.toString())), qPrintable(due));
        const Table table = annualPackageView(packageContext(*db, QDate(2026, 3, 1)));
        // The screen must carry the very text of the note, in the second cell of the row for this
        // legal form.
        bool shown = false;
        for (const Row &row : table.rows)
            shown = shown || (row.cells.first().text == QStringLiteral("Фонд „Резервен“ на АД")
                              && row.cells.at(1).text == due);
        QVERIFY(shown);
        // This brings the fund to 5 700,00 + 300,00 = 6 000,00, exactly the tenth of the capital,
        // where nothing more is due.
        test::loadLedger(*db, QStringLiteral("2025-01-07 МО 503/111 300,00\n"));
        QVERIFY(reserveFundNote(*db, chief, 2025).contains(QStringLiteral("не се дължи заделяне")));
    }

    // A category or legal form that is none of the known ones is refused.
    void unknownCategoryRefused()
    {
        auto db = test::openCompany();
        CompanyInfo info = CompanyService(*db).info();
        info.vatRegisteredOn = QDate(2020, 1, 1);
        info.sizeCategory = QStringLiteral("tiny");
        QCOMPARE(CompanyAdmin(*db, chief).update(info).error,
                 QStringLiteral("Изберете категорията на предприятието: микро, малко, средно или голямо."));
        // An empty category passes as not chosen. It has to be cleared first, or the error about
        // the category would come again and the legal form would never be judged.
        info.sizeCategory.clear();
        info.legalForm = QStringLiteral("Ltd");
        QCOMPARE(CompanyAdmin(*db, chief).update(info).error, QStringLiteral("Изберете правната форма от списъка."));
        // The local info still holds "Ltd", so the stored company is asked: a refused update
        // leaves the legal form empty as before.
        QCOMPARE(CompanyService(*db).info().legalForm, QString());
    }

    // A year of drafts only has nothing to file, and no folder is made.
    void nothingPosted()
    {
        auto db = test::openCompany();
        test::insertDraft(*db, QDate(2025, 5, 5));
        QTemporaryDir dir;
        // filePath() only joins the names and creates nothing, so the folder can exist at the end
        // only if writeStatements made it.
        const QString folder = dir.filePath(QStringLiteral("ГФО 2025"));
        QString error;
        QVERIFY(writeStatements(*db, chief, 2025, folder, QStringLiteral("xlsx"), &error, {}).isEmpty());
        QCOMPARE(error, QStringLiteral("За 2025 г. няма осчетоводени документи."));
        QVERIFY(!QDir(folder).exists());
    }

    // The package is written whole: when the second file fails the first
    // one does not stay behind, and an earlier package of the same names is
    // left as it was.
    void failureLeavesNoHalfPackage()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QString::fromUtf8(year2025));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ГФО 2025"));
        QDir().mkpath(folder);
        QFile earlier(QDir(folder).filePath(QStringLiteral("1 Счетоводен баланс 2025.pdf")));
        // Seven is the length of "earlier"; the fixture must be complete on disk, hence also the
        // close() that flushes it before the package is written.
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        earlier.close();
        QString error;
        QVERIFY(writeStatements(*db, chief, 2025, folder, QStringLiteral("pdf"), &error, pdfFailingSecond).isEmpty());
        // The message names the final path of the file that failed, with the separators of the
        // platform.
        QCOMPARE(error, QStringLiteral("Файлът „%1“ не може да бъде записан.")
                            .arg(QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("2 Отчет за приходите и разходите 2025.pdf")))));
        // Exactly one name may remain, hidden files included. The content is compared next,
        // because the stub did write a balance sheet of this same name, and its "%PDF-1.4" must
        // not have replaced the earlier text.
        QCOMPARE(fileNames(folder), QStringList{QStringLiteral("1 Счетоводен баланс 2025.pdf")});
        QFile kept(QDir(folder).filePath(QStringLiteral("1 Счетоводен баланс 2025.pdf")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
    }

    // Statements that do not balance, or leave accounts out, are not filed:
    // both packages are refused with the warnings of the statement screens,
    // nothing is created on disk, and the package screens show them.
    void refusedWhileTheStatementsAreOff_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("warnings");
        QTest::newRow("assets apart from equity and liabilities")
            << "INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES ('503', 2025, NULL, 100000)"
            << "Разлика актив − пасив 1\u00a0000,00";
        // The shorter prefixes 60 and 6 go as well, so that no broader row can still take in
        // account 602.
        QTest::newRow("an expense account without a row")
            << "DELETE FROM form_map WHERE form = 'PL' AND prefix IN ('602', '60', '6')"
            << "Сметки без ред в отчета: 602";
    }
    void refusedWhileTheStatementsAreOff()
    {
        QFETCH(QString, setup);
        QFETCH(QString, warnings);
        auto db = test::openCompany();
        test::loadLedger(*db, QString::fromUtf8(year2025));
        db->exec(setup);
        QTemporaryDir dir;
        // "pdf" asks for the annual package and "xlsx" for the statistical report; both must
        // refuse alike.
        for (const QString &format : {QStringLiteral("pdf"), QStringLiteral("xlsx")}) {
            const QString folder = dir.filePath(format);
            QString error;
            // The writer given here would fail with a message about a file. Getting the warnings
            // instead shows that the statements are checked before anything is written.
            QVERIFY(writeStatements(*db, chief, 2025, folder, format, &error, pdfFailingSecond).isEmpty());
            QCOMPARE(error, QStringLiteral("Отчетите за 2025 г. не са записани. %1. Прегледайте „Отчети › Баланс“ и "
                                           "„Отчети › Още › Връзка между сметките и редовете“.")
                                .arg(warnings));
            QVERIFY(!QDir(folder).exists());
        }
        for (const QString &key : {QStringLiteral("fs.gfo"), QStringLiteral("fs.nsi")}) {
            const Table screen = builderFor(key)(packageContext(*db, QDate(2026, 3, 1)));
            QStringList chips;
            for (const Chip &chip : screen.chips) {
                // An unclosed year is a warning on the screen too, but it does not prevent filing,
                // so it is set aside before comparing with the reasons for refusal.
                if (chip.warn && chip.text != QStringLiteral("Годината не е приключена"))
                    chips << chip.text;
            }
            QCOMPARE(chips.join(QStringLiteral(" · ")), warnings);
        }
    }

    // The statistical report as LibreOffice reads it: every workbook opens
    // and carries the row codes and amounts of its screen.
    // A first year whose year before was kept elsewhere: the income
    // statement of its package compares with the lines entered for 2025,
    // in the statement for the NSI as in the one filed.
    void aFirstYearsPackageComparesWithTheLinesEntered()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QStringLiteral("2026-02-03 МО 411/702 3000,00 Алфа\n2026-03-10 МО 602/503 1250,40\n"));
        // The lines for the year before are keyed by row code: income under 15130 and expense
        // under 10220. No ledger entries exist for 2025, so these are the sole source of the
        // comparison column.
        QVERIFY(PriorIncome(*db, chief).save(2025, {{QStringLiteral("15130"), test::eur(30000)},
                                                   {QStringLiteral("10220"), test::eur(5000)}})
                    .ok());
        // Built by hand because the statement needs explicit bounds, here the whole of 2026. The
        // values are positional, so their order has to follow Context.
        const Context ctx{*db, chief, QString(), QDate(2026, 12, 1), QDate::currentDate(), QString(),
                          QDate(2026, 1, 1), QDate(2026, 12, 31), false};
        const Table table = builderFor(QStringLiteral("fs.pl"))(ctx);
        QHash<QString, QStringList> byCode;
        // Only rows of four cells carry a code: it sits in cell 1, this year's amount in cell 2
        // and last year's in cell 3. Headings and other shapes are skipped.
        for (const Row &row : table.rows) {
            if (row.cells.size() == 4)
                byCode.insert(row.cells.at(1).text, {row.cells.at(2).text, row.cells.at(3).text});
        }
        QCOMPARE(byCode.value(QStringLiteral("15130")), QStringList({QString(), test::eur(30000).toString()}));
        // Here both columns are filled: 125040 cents is the 1 250,40 posted in 2026, beside the
        // 5000 entered for 2025.
        QCOMPARE(byCode.value(QStringLiteral("10220")),
                 QStringList({Money{125040}.toString(), test::eur(5000).toString()}));
        // The result is computed for both years: 3 000,00 − 1 250,40 = 1 749,60 from the ledger,
        // and 30000 − 5000 = 25000 from the entered lines.
        QCOMPARE(byCode.value(QStringLiteral("14400")),
                 QStringList({Money{174960}.toString(), test::eur(25000).toString()}));
        // Two empty strings mean that the row exists and is blank. A code absent from the
        // statement would give an empty list and fail.
        QCOMPARE(byCode.value(QStringLiteral("10300")), QStringList({QString(), QString()}));
    }

    void workbooksReadByLibreOffice()
    {
        auto db = test::openCompany();
        test::loadLedger(*db, QString::fromUtf8(year2025));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Отчет за НСИ 2025"));
        QString error;
        // Any format but "pdf", capitals included, is the statistical report.
        const QStringList written = writeStatements(*db, chief, 2025, folder, QStringLiteral("PDF"), &error, {});
        QVERIFY2(!written.isEmpty(), qPrintable(error));
        // As many files as paths returned: nothing temporary stays in the folder.
        QCOMPARE(fileNames(folder).size(), written.size());
        QVERIFY(written.first().endsWith(QStringLiteral("/1 Счетоводен баланс 2025.xlsx")));
        QVERIFY(written.last().endsWith(QStringLiteral(" Справка за нетекущите (дълготрайните) активи 2025.xlsx")));
        // Written twice, the same names replaced.
        QCOMPARE(writeStatements(*db, chief, 2025, folder, QStringLiteral("xlsx"), &error, {}), written);
        QCOMPARE(fileNames(folder).size(), written.size());

        // The skip comes after the checks of names and replacement, so those hold even on a
        // machine without LibreOffice.
        if (test::libreOffice().isEmpty())
            QSKIP("LibreOffice is not installed");
        // The conversion works in a folder of its own, away from the workbooks.
        QTemporaryDir scratch;
        QString csv;
        QString report;
        QVERIFY2(test::workbookAsCsv(scratch.path(), written.at(1), &csv, &report), qPrintable(report));
        // The income statement: revenue 3 000,00, the expense 1 250,40.
        QVERIFY2(csv.contains(QStringLiteral("3000")) && csv.contains(QStringLiteral("1250.4")), qPrintable(csv.left(3000)));
        QVERIFY2(csv.contains(QStringLiteral("Отчет за приходите и разходите")) || csv.contains(QStringLiteral("10000")),
                 qPrintable(csv.left(3000)));
    }
};

} // namespace

// The class is declared in this source file, so the moc output has to be included here as well,
// after the class it describes.
BRINMARK_TEST(TestAnnualPackage)
#include "tst_annual_package.moc"
