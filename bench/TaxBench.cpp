#include "TaxBench.h"

#include "KeptFigures.h"
#include "LedgerFloor.h"
#include "data/Database.h"
#include "services/taxes/ProfitTaxService.h"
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
    // Its floor: the year's result before tax, the least any tax
    // computation starts from; the year's own tax sits on 691.
    qint64 floorResult = 0;
    qint64 shownResult = 0;
    qsizetype rows = 0;
    const Timed t = bestOfMs(
        5, [&] { rows = views::profitTaxView(ctx).rows.size(); },
        [&] {
            const YearSums sums =
                yearSums(*db, QDate(year, 1, 1), QDate(year, 12, 31), false, QStringLiteral("6"), QStringLiteral("8"));
            floorResult = sums.result();
            for (const QString &code : sums.credit.keys())
                floorResult -= code.startsWith(QLatin1String("691")) ? sums.credit.value(code) : 0;
            for (const QString &code : sums.debit.keys())
                floorResult += code.startsWith(QLatin1String("691")) ? sums.debit.value(code) : 0;
        });
    shownResult = ProfitTaxService(*db, QString()).compute(year).accountingResult.cents;
    const QString agree = shownResult == floorResult
        ? QStringLiteral("result before tax %1 as its floor's").arg(Money{shownResult}.toString())
        : QStringLiteral("result before tax %1, FIGURES DIFFER from its floor's %2")
              .arg(Money{shownResult}.toString(), Money{floorResult}.toString());
    for (const Figure &f : ratioFigures(QStringLiteral("corporate tax screen"), QStringLiteral("corporate tax screen, its least SQL"), t,
                                        QStringLiteral("best of 5, in turn with its floor; %1 rows%2; %3; goal under 500")
                                            .arg(rows)
                                            .arg(same.isEmpty() ? QString() : QStringLiteral("; ") + same)
                                            .arg(agree),
                                        1.6))
        figures.push_back(f);
    return figures;
}

} // namespace tolmo::bench
