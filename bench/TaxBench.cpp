#include "TaxBench.h"

#include "KeptFigures.h"
#include "data/Database.h"
#include "views/taxes/TaxViews.h"

namespace tolmo::bench {

std::vector<Figure> taxFigures(const QString &syntheticFile, int year)
{
    std::vector<Figure> figures;
    auto db = Database::open(syntheticFile);
    const views::Context ctx{*db, QString(), QString(), QDate(year, 3, 1), QDate(year, 3, 20),
                             QString(), QDate(), QDate(), false};
    QStringList shown;
    for (const views::Row &row : views::profitTaxView(ctx).rows) {
        QStringList cells;
        for (const views::Cell &c : row.cells)
            cells << c.text;
        shown << cells.join(QStringLiteral(" | "));
    }
    const QString same = compareKeptFigures(QStringLiteral("tax"), shown);
    qsizetype rows = 0;
    const double screen = medianMs(5, [&] { rows = views::profitTaxView(ctx).rows.size(); });
    figures.push_back({QStringLiteral("corporate tax screen"), screen, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 rows%2; goal under 500")
                           .arg(rows)
                           .arg(same.isEmpty() ? QString() : QStringLiteral("; ") + same)});
    return figures;
}

} // namespace tolmo::bench
