/*
 * Times two jobs and returns a figure for each: a CSV import of generated entry rows into fresh
 * copies of a prepared company, and a turnover query by partner over a company that already
 * exists. The rows and the partners of the prepared company come from the same constants, so a
 * name in the text is one the company holds. Both jobs sort their timings and take the middle one,
 * so the number of runs stays odd. Opening a file and building the text stay outside the timed
 * stretch.
 */
#include "ImportBench.h"

#include "data/Database.h"
#include "services/ledger/AnalyticsService.h"
#include "services/company/CompanyService.h"
#include "services/documents/EntryImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace tolmo::bench {

namespace {

const QString chief = QStringLiteral("Главна");
// At five rows a document this makes 10 000 documents. The figure's name spells the number out, so
// the two change together.
constexpr int importRows = 50000;
constexpr int rowsPerDocument = 5;
constexpr int partnerCount = 200;

// A year of memorial orders as another program exports them: five lines a
// document, every second line with a partner found by name.
QString entryRows()
{
    // Debit account first, credit second. The row number modulo five picks the pair, so a document
    // of five rows uses each pair once.
    static const char *const pairs[][2] = {{"602", "401"}, {"411", "703"}, {"503", "411"}, {"401", "503"},
                                           {"601", "302"}};
    QString text = QStringLiteral("дата;вид;номер;основание;дебит;кредит;сума;контрагент;бележка\n");
    text.reserve(importRows * 80);
    for (int row = 0; row < importRows; ++row) {
        // Row 7 falls in document 1, dated 2 January and numbered 2. Document 365 starts again at
        // 1 January, so every date stays in 2026.
        const int document = row / rowsPerDocument;
        const QDate date = QDate(2026, 1, 1).addDays(document % 365);
        const auto &pair = pairs[row % 5];
        const QString partner =
            row % 2 == 0 ? QStringLiteral("Контрагент %1 ООД").arg(1 + document % partnerCount) : QString();
        // The amount's two parts come from the row: row 9012 gives 10 + 12 and 12, so "22,12", and
        // row 5 gives "15,05" as the cents are padded to two digits.
        text += QStringLiteral("%1;МО;%2;Операция %2;%3;%4;%5,%6;%7;ред %8\n")
                    .arg(date.toString(QStringLiteral("d.M.yyyy")))
                    .arg(document + 1)
                    .arg(QLatin1String(pair[0]), QLatin1String(pair[1]))
                    .arg(10 + row % 9000)
                    .arg(row % 100, 2, 10, QLatin1Char('0'))
                    .arg(partner)
                    .arg(row + 1);
    }
    return text;
}

ImportFigure importFigure(const QString &folder)
{
    // One prepared company, copied afresh for every run so that each import
    // meets the same file.
    const QString prepared = QDir(folder).filePath(QStringLiteral("import-base.bmk"));
    {
        auto db = Database::open(prepared);
        CompanyInfo info;
        info.name = QStringLiteral("Импорт ООД");
        const IdResult created =
            CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
        if (!created.ok())
            return {QStringLiteral("CSV import of 50 000 entry rows"), 0, QStringLiteral("s"),
                    QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)};
        // One transaction holds all the partners, so they cost one commit and not 200.
        Transaction tx(*db);
        const KeptStatement partner(*db, QStringLiteral("INSERT INTO partners (name, eik) VALUES (?, ?)"));
        for (int i = 1; i <= partnerCount; ++i)
            partner.exec({QStringLiteral("Контрагент %1 ООД").arg(i), QString::number(200000000 + i)});
        tx.commit();
    }
    const QString text = entryRows();

    constexpr int runs = 3;
    std::vector<double> seconds;
    EntryImportResult result;
    for (int run = 0; run < runs; ++run) {
        const QString path = QDir(folder).filePath(QStringLiteral("import-%1.bmk").arg(run));
        // QFile::copy does not overwrite, so a file left by an earlier run has to go first.
        QFile::remove(path);
        QFile::copy(prepared, path);
        auto db = Database::open(path);
        QElapsedTimer timer;
        timer.start();
        result = EntryImport(*db, chief).importCsv(text, false);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    // Tells of the last run only. "FAILED" in the note is what makes verdictOf judge the figure
    // Wrong, whatever its time.
    const QString outcome = result.ok()
                                ? QStringLiteral("%1 drafts, %2 entry lines").arg(result.documents).arg(result.entries)
                                : QStringLiteral("IMPORT FAILED: %1").arg(result.error);
    return {QStringLiteral("CSV import of 50 000 entry rows"), seconds[runs / 2], QStringLiteral("s"),
            QStringLiteral("goal: under 10 s; median of %1; %2").arg(runs).arg(outcome)};
}

ImportFigure turnoversFigure(const QString &company, const QDate &from, const QDate &to)
{
    auto db = Database::open(company);
    // The synthetic chart is written without analytics: the receivables and
    // payables keep their partners only for this figure, and the transaction
    // rolls back so the file stays as it was built.
    Transaction tx(*db);
    // OR IGNORE keeps a row the company already has. Nothing here commits.
    for (const char *code : {"411", "401"})
        db->exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) VALUES (?, 'partner')"),
                 {QString::fromLatin1(code)});
    const AnalyticsService analytics(*db, QString());
    constexpr int runs = 5;
    std::vector<double> ms;
    qsizetype rows = 0;
    Money debit;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<FeatureTurnover> result = analytics.turnovers(QStringLiteral("partner"), from, to);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = result.size();
        // Set back in each run, so that the note gives the debit of one run and not the sum of
        // five.
        debit = Money{};
        for (const FeatureTurnover &t : result)
            debit += t.debit;
    }
    std::sort(ms.begin(), ms.end());
    return {QStringLiteral("turnovers by partner (411, 401)"), ms[runs / 2], QStringLiteral("ms"),
            QStringLiteral("median of %1; %2 rows, debit %3 EUR").arg(runs).arg(rows).arg(debit.toPlainString())};
}

} // namespace

std::vector<ImportFigure> importFigures(const QString &folder, const QString &company, const QDate &from,
                                        const QDate &to)
{
    // Braces evaluate from left to right: the import runs before the turnovers.
    return {importFigure(folder), turnoversFigure(company, from, to)};
}

} // namespace tolmo::bench
