/*
 * Takes four timings of the integrity check on one connection to a company file, each a median of
 * three runs: the whole check, then the file check, SQLite's own pass and the foreign keys by
 * themselves. What the first two find is kept in variables outside the timed lambda, so the notes
 * tell of the last run.
 */
#include "IntegrityBench.h"

#include "data/Database.h"
#include "data/FileCheck.h"
#include "services/admin/IntegrityService.h"

#include <QThread>

namespace tolmo::bench {

std::vector<Figure> integrityFigures(const QString &company)
{
    std::vector<Figure> figures;
    auto db = Database::open(company);
    QString failed;
    qsizetype checks = 0;
    const double whole = medianMs(3, [&] {
        // Cleared in each run, or a failing check would be named three times. Any title left here
        // puts "FAILED" in the note, which verdictOf judges Wrong.
        failed.clear();
        const QList<IntegrityCheck> run = IntegrityService(*db).run();
        checks = run.size();
        for (const IntegrityCheck &check : run) {
            if (!check.ok)
                failed += (failed.isEmpty() ? QString() : QStringLiteral("; ")) + check.title;
        }
    });
    // Counted, as checks are added.
    figures.push_back({QStringLiteral("integrity check, %1 checks").arg(checks), whole, QStringLiteral("ms"),
                       QStringLiteral("median of 3; goal: under 10 s%1")
                           .arg(failed.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + failed)});
    QString fileResult;
    const double file = medianMs(3, [&] { fileResult = checkCompanyFile(*db); });
    figures.push_back({QStringLiteral("of which SQLite's check, tables side by side"), file, QStringLiteral("ms"),
                       QStringLiteral("median of 3; %1 threads; says: %2").arg(QThread::idealThreadCount()).arg(fileResult)});
    const double sqlite = medianMs(3, [&] { db->scalar(QStringLiteral("PRAGMA integrity_check")); });
    figures.push_back({QStringLiteral("SQLite's integrity_check in one pass, for comparison"), sqlite,
                       QStringLiteral("ms"), QStringLiteral("median of 3")});
    const double links = medianMs(3, [&] {
        QSqlQuery q = db->exec(QStringLiteral("PRAGMA foreign_key_check"));
        // SQLite looks for violations as the rows are stepped, so all are read to time the whole
        // check.
        while (q.next()) {
        }
    });
    figures.push_back({QStringLiteral("of which foreign_key_check"), links, QStringLiteral("ms"), QStringLiteral("median of 3")});
    return figures;
}

} // namespace tolmo::bench
