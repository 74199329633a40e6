#include "StatementsBench.h"

#include "data/Database.h"
#include "services/statements/StatementForms.h"

namespace tolmo::bench {

std::vector<Figure> statementFigures(const QString &syntheticFile, const QDate &from, const QDate &to)
{
    std::vector<Figure> figures;
    auto db = Database::open(syntheticFile);
    const ReportRange year{from, to};
    const StatementForms forms(*db, QString());
    qsizetype lines = 0;
    const double pair = medianMs(5, [&] {
        lines = forms.balanceSheet(year).lines.size() + forms.incomeStatement(year).lines.size();
    });
    figures.push_back({QStringLiteral("balance sheet + income statement"), pair, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 lines; goal under 1000").arg(lines)});
    const double indirect = medianMs(5, [&] { lines = forms.cashFlowIndirect(year).lines.size(); });
    figures.push_back({QStringLiteral("cash flow, indirect method"), indirect, QStringLiteral("ms"),
                       QStringLiteral("median of 5; direct flows, income statement and four balance passes; "
                                      "goal under 2000")});
    const double package = medianMs(3, [&] {
        // the package reads the year's ledger once for all its statements
        const StatementForms::SharedReads shared(forms);
        lines = forms.balanceSheet(year).lines.size() + forms.incomeStatement(year).lines.size()
                + forms.cashFlow(year).lines.size() + forms.cashFlowIndirect(year).lines.size()
                + forms.equity(year).rows.size() + forms.nonCurrentAssets(year).size() + forms.ratios(year).size();
    });
    figures.push_back({QStringLiteral("every statement of the annual package"), package, QStringLiteral("ms"),
                       QStringLiteral("median of 3; balance sheet, income statement, both cash flows, equity, "
                                      "non-current assets, ratios: %1 rows; goal under 5000")
                           .arg(lines)});
    return figures;
}

} // namespace tolmo::bench
