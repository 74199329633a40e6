#include "NomViewsBench.h"

#include "SyntheticCompany.h"
#include "data/Database.h"
#include "services/reports/Reports.h"
#include "views/masterdata/NomenclatureViews.h"
#include "views/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>

namespace tolmo::bench {

std::vector<NomViewsFigure> nomViewsFigures(const QString &folder, const QString &syntheticFile, const QDate &from,
                                            const QDate &to)
{
    std::vector<NomViewsFigure> figures;
    const QString user = QStringLiteral("Бенчмарк");
    {
        // 20 000 partners, a document count for each of them from 60 000
        // posted documents.
        const QString path = QDir(folder).filePath(QStringLiteral("partners.bmk"));
        QFile::remove(path);
        auto db = Database::open(path);
        SyntheticCompany plan;
        plan.partners = 20000;
        plan.documents = 60000;
        plan.entryLines = 180000;
        const SyntheticStats stats = buildSyntheticCompany(*db, plan);
        const views::Context ctx{*db, user, QString(), QDate(stats.from.year(), 3, 1), stats.to, QString(), QDate(),
                                 QDate(), false};
        qsizetype rows = 0;
        const double ms = medianMs(5, [&] { rows = views::partnersView(ctx).rows.size(); });
        figures.push_back({QStringLiteral("partners view, 20 000 partners"), ms, QStringLiteral("ms"),
                           QStringLiteral("median of 5; %1 rows, %2 documents; goal: under 500 ms")
                               .arg(rows)
                               .arg(stats.documents)});
    }
    {
        auto db = Database::open(syntheticFile);
        const views::Context ctx{*db, user, QString(), QDate(to.year(), to.month(), 1), to, QString(), from, to, false};
        qsizetype rows = 0;
        const double ms = medianMs(5, [&] { rows = views::chartView(ctx).rows.size(); });
        figures.push_back({QStringLiteral("chart view with its balances"), ms, QStringLiteral("ms"),
                           QStringLiteral("median of 5; %1 rows, range %2; goal: under 500 ms")
                               .arg(rows)
                               .arg(ReportRange{from, to}.label())});
        // Where the time of the chart goes: the year's amounts of every account.
        const double amounts =
            medianMs(5, [&] { Reports(*db, false).accountAmounts(ReportRange{from, to}); });
        figures.push_back({QStringLiteral("  of which Reports::accountAmounts"), amounts, QStringLiteral("ms"),
                           QStringLiteral("median of 5")});
    }
    return figures;
}

} // namespace tolmo::bench
