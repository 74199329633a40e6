/*
 * Times the statements of StatementForms on a ledger file against plain sums over the same books,
 * and turns each pair of times into figures. Every line of the annual package is first rendered as
 * text and compared with the kept ones, so a change of any rendered amount shows in the last note.
 * Each timed pair then leaves two results in cents, one from the income statement and one from the
 * floor, and its note tells whether they agree. The lambdas share these results and the line
 * count, so a note has to be built before the next pair runs.
 */
#include "StatementsBench.h"

#include "KeptFigures.h"
#include "LedgerFloor.h"
#include "data/Database.h"
#include "services/statements/StatementForms.h"

namespace tolmo::bench {

namespace {

// Gives raw cents, not formatted money, so a kept line changes with a single cent and not with the
// way amounts are displayed.
QString amounts(const QList<Money> &values)
{
    QStringList texts;
    for (const Money &m : values)
        texts << QString::number(m.cents);
    return texts.join(QLatin1Char(' '));
}

// The accounts stand beside the amounts, so an account moved between two lines shows even where
// the sums stay equal. The unmapped line is written also when its list is empty, which keeps its
// place in the kept figures fixed.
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
    // Named so that it lives to the end of the function: a temporary would end at once, and the
    // statements below would run outside its scope.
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
    // Ratios are kept as the text that ratioValueText gives for their unit, so a change too small
    // to alter that text is not noticed here.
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
    // Each screen beside its floor, in turn: the least SQL any reader of the
    // year's books needs (LedgerFloor.h), its accounts' and its partners'
    // sums, for this year and the one before; its result must be the income
    // statement's.
    const ReportRange before{from.addYears(-1), to.addYears(-1)};
    qint64 floorResult = 0;
    // Only the result of the asked year is kept for the check; the other three reads are there for
    // their cost. The flag goes on to yearSums: false for the balance sheet with the income
    // statement, true for the cash flow and the whole package.
    const auto floor = [&](bool pairs) {
        floorResult = yearSums(*db, from, to, pairs).result();
        partnerSums(*db, from, to);
        yearSums(*db, before.from, before.to, pairs);
        partnerSums(*db, before.from, before.to);
    };
    qint64 shownResult = 0;
    const auto resultOf = [&shownResult](const FormStatement &income) {
        for (const FormLine &l : income.lines) {
            if (l.code == QLatin1String("14400"))
                shownResult = l.amount.cents;
        }
    };
    // Called while a note is built, when bestOfMs has already run both sides, so it compares what
    // their last runs left behind.
    const auto agree = [&] {
        return shownResult == floorResult ? QStringLiteral("result %1 as its floor's").arg(Money{shownResult}.toString())
                                          : QStringLiteral("result %1, FIGURES DIFFER from its floor's %2")
                                                .arg(Money{shownResult}.toString(), Money{floorResult}.toString());
    };
    qsizetype lines = 0;
    const Timed pair = bestOfMs(
        5,
        [&] {
            // Kept in a variable because both its line count and its result are needed; asking for
            // the statement twice would add to the measured time.
            const FormStatement income = forms.incomeStatement(year);
            lines = forms.balanceSheet(year).lines.size() + income.lines.size();
            resultOf(income);
        },
        [&] { floor(false); });
    for (const Figure &f : ratioFigures(QStringLiteral("balance sheet + income statement"),
                                        QStringLiteral("balance sheet + income statement, its least SQL"), pair,
                                        QStringLiteral("best of 5, in turn with its floor; %1 lines; %2; goal under 1000")
                                            .arg(lines)
                                            .arg(agree()),
                                        2.0))
        figures.push_back(f);
    const Timed indirect = bestOfMs(
        5,
        [&] {
            // the indirect method starts from the year's result
            lines = forms.cashFlowIndirect(year).lines.size();
            // This call supplies the result that agree() compares, and its time counts as part of
            // the measured work.
            resultOf(forms.incomeStatement(year));
        },
        [&] { floor(true); });
    for (const Figure &f : ratioFigures(QStringLiteral("cash flow, indirect method"),
                                        QStringLiteral("cash flow, indirect method, its least SQL"), indirect,
                                        QStringLiteral("best of 5, in turn with its floor; direct flows, income statement "
                                                       "and four balance passes; %1; goal under 2000")
                                            .arg(agree()),
                                        3.5))
        figures.push_back(f);
    const Timed package = bestOfMs(
        3,
        [&] {
            // the package reads the year's ledger once for all its statements
            const StatementForms::SharedReads shared(forms);
            // Everything up to the end of the lambda runs within `shared`, and each of the three
            // rounds makes its own, so no round starts with the scope of the one before.
            const FormStatement income = forms.incomeStatement(year);
            resultOf(income);
            lines = forms.balanceSheet(year).lines.size() + income.lines.size() + forms.cashFlow(year).lines.size()
                + forms.cashFlowIndirect(year).lines.size() + forms.equity(year).rows.size()
                + forms.nonCurrentAssets(year).size() + forms.ratios(year).size();
        },
        [&] { floor(true); });
    // The first count is of statement rows in the last timed round, the second of the text lines
    // made by packageFigures. The outcome of the comparison with the kept figures is added only
    // when there is text to show.
    for (const Figure &f : ratioFigures(QStringLiteral("every statement of the annual package"),
                                        QStringLiteral("every statement of the annual package, its least SQL"), package,
                                        QStringLiteral("best of 3, in turn with its floor; balance sheet, income statement, "
                                                       "both cash flows, equity, non-current assets, ratios: %1 rows, %2 "
                                                       "figures%3; %4; goal under 5000")
                                            .arg(lines)
                                            .arg(shown.size())
                                            .arg(same.isEmpty() ? QString() : QStringLiteral("; ") + same)
                                            .arg(agree()),
                                        6.0))
        figures.push_back(f);
    return figures;
}

} // namespace tolmo::bench
