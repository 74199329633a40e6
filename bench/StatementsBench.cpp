#include "StatementsBench.h"

#include "KeptFigures.h"
#include "data/Database.h"
#include "services/statements/StatementForms.h"

namespace tolmo::bench {

namespace {

QString amounts(const QList<Money> &values)
{
    QStringList texts;
    for (const Money &m : values)
        texts << QString::number(m.cents);
    return texts.join(QLatin1Char(' '));
}

void addForm(QStringList &lines, const FormStatement &st)
{
    for (const FormLine &l : st.lines)
        lines << QStringLiteral("%1 %2 %3 %4 [%5]")
                     .arg(st.form, l.code)
                     .arg(l.amount.cents)
                     .arg(l.previous.cents)
                     .arg(l.accounts.join(QLatin1Char(',')));
    lines << QStringLiteral("%1 unmapped [%2]").arg(st.form, st.unmapped.join(QLatin1Char(',')));
    for (const QString &note : st.notes)
        lines << QStringLiteral("%1 note %2").arg(st.form, note);
}

// Every figure of the annual package, one line each, in the order the
// statements show them.
QStringList packageFigures(const StatementForms &forms, const ReportRange &year)
{
    const StatementForms::SharedReads shared(forms);
    QStringList lines;
    addForm(lines, forms.balanceSheet(year));
    addForm(lines, forms.incomeStatement(year));
    const CashFlow cf = forms.cashFlow(year);
    for (const CashFlowLine &l : cf.lines)
        lines << QStringLiteral("CF %1 %2 %3 %4 %5")
                     .arg(l.code)
                     .arg(l.receipts.cents)
                     .arg(l.payments.cents)
                     .arg(l.previousReceipts.cents)
                     .arg(l.previousPayments.cents);
    lines << QStringLiteral("CF unmapped [%1] assets %2 %3")
                 .arg(cf.unmapped.join(QLatin1Char(',')))
                 .arg(cf.assetPayments.cents)
                 .arg(cf.previousAssetPayments.cents);
    addForm(lines, forms.cashFlowIndirect(year));
    for (const EquityRow &row : forms.equity(year).rows)
        lines << QStringLiteral("EQ %1 %2").arg(row.code, amounts(row.values));
    for (const AssetScheduleRow &row : forms.nonCurrentAssets(year))
        lines << QStringLiteral("NA %1 %2").arg(row.code, amounts(row.values));
    for (const RatioRow &row : forms.ratios(year))
        lines << QStringLiteral("RA %1 %2 %3")
                     .arg(row.name, ratioValueText(row.current, row.unit), ratioValueText(row.previous, row.unit));
    return lines;
}

} // namespace

std::vector<Figure> statementFigures(const QString &syntheticFile, const QDate &from, const QDate &to)
{
    std::vector<Figure> figures;
    auto db = Database::open(syntheticFile);
    const ReportRange year{from, to};
    const StatementForms forms(*db, QString());
    // The figures first, once, beside those a run before kept: a change
    // meant only to be faster leaves every one of them as it was.
    const QStringList shown = packageFigures(forms, year);
    const QString same = compareKeptFigures(QStringLiteral("statements"), shown);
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
                                      "non-current assets, ratios: %1 rows, %2 figures%3; goal under 5000")
                           .arg(lines)
                           .arg(shown.size())
                           .arg(same.isEmpty() ? QString() : QStringLiteral("; ") + same)});
    return figures;
}

} // namespace tolmo::bench
