// The balance sheet and the income statement, of the main book and of the
// second, and the row rules every statement form shares.
#include "views/statements/StatementViews.h"

#include "data/Money.h"
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"

namespace tolmo::views {

namespace {

QString moneyOrEmpty(Money m)
{
    return m.cents == 0 ? QString() : m.toString();
}

// A column the books know nothing of reads as not available, not as 0,00.
QString previousText(const FormStatement &statement, Money m, bool emptyWhenZero)
{
    if (!statement.previousKnown)
        return QStringLiteral("н. д.");
    return emptyWhenZero ? moneyOrEmpty(m) : m.toString();
}

QString indentOf(int n)
{
    return QString(qMax(n, 0), QChar(0x00A0));
}

// Notes of the statement itself (a depreciation shared out evenly), after the checks.
void noteChips(Table &table, const FormStatement &statement)
{
    for (const QString &note : statement.notes)
        table.chips << Chip{note, true};
}

QString secondBookSuffix(const Context &ctx, bool secondBook)
{
    if (!secondBook)
        return QString();
    return QStringLiteral(" · втора книга по %1").arg(BookService(ctx.db, ctx.user).secondBasis());
}

} // namespace

ReportRange statementRange(const Context &ctx)
{
    ReportRange r;
    r.from = ctx.from.isValid() ? ctx.from : ctx.period;
    r.to = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);
    return r;
}

QString euroWording(const QString &label, const ReportRange &range)
{
    if (range.to.year() <= 2025)
        return label;
    QString text = label;
    text.replace(QStringLiteral("левова равностойност"), QStringLiteral("равностойност в евро"));
    text.replace(QStringLiteral("в лева"), QStringLiteral("в евро"));
    return text;
}

QString unmappedWarning(const QStringList &accounts)
{
    if (accounts.isEmpty())
        return {};
    QString text = QStringLiteral("Сметки без ред в отчета: ") + accounts.mid(0, 8).join(QStringLiteral(", "));
    if (accounts.size() > 8)
        text += QStringLiteral(" …");
    return text;
}

void unmappedChip(Table &table, const FormStatement &statement)
{
    if (!statement.unmapped.isEmpty())
        table.chips << Chip{unmappedWarning(statement.unmapped), true};
}

QString balanceDifferenceWarning(const FormStatement &balanceSheet)
{
    const Money d = balanceSheet.amount(QStringLiteral("04500")) - balanceSheet.amount(QStringLiteral("08500"));
    return d.cents == 0 ? QString() : QStringLiteral("Разлика актив − пасив ") + d.toString();
}

void statementRows(Table &table, const FormStatement &statement, bool shortForm, int shortLevel)
{
    const QList<FormLine> &lines = statement.lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const FormLine &line = lines.at(i);
        const QString label = euroWording(line.label, statement.range);
        if (line.kind == QLatin1String("header")) {
            if (!shortForm || line.level <= 0) {
                table.rows << sectionRow(label);
                continue;
            }
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                const FormLine &next = lines.at(j);
                if (next.kind == QLatin1String("header"))
                    break;
                if (next.kind == QLatin1String("total") && next.level == line.level) {
                    table.rows << plainRow({cell(label), cell(next.code, QStringLiteral("mono muted")),
                                            cell(moneyOrEmpty(next.amount), QStringLiteral("right")),
                                            cell(previousText(statement, next.previous, true), QStringLiteral("right muted"))});
                    break;
                }
            }
            continue;
        }
        const bool detail = line.kind == QLatin1String("detail");
        const bool total = line.kind == QLatin1String("total");
        if (shortForm && (detail || line.level > shortLevel || (total && line.level >= 1)))
            continue;
        if (total) {
            table.rows << plainRow({cell(label, QStringLiteral("bold")), cell(line.code, QStringLiteral("mono muted")),
                                    cell(line.amount.toString(), QStringLiteral("right bold")),
                                    cell(previousText(statement, line.previous, false), QStringLiteral("right bold"))},
                                   line.level == 0 ? QStringLiteral("total") : QStringLiteral("row"));
            continue;
        }
        const QString labelStyle = detail ? QStringLiteral("muted")
                                          : (line.level >= 2 ? QString() : QStringLiteral("bold"));
        Row row = plainRow({cell(indentOf(3 * (qMax(line.level, 1) - 1)) + label, labelStyle),
                            cell(line.code, QStringLiteral("mono muted")),
                            cell(moneyOrEmpty(line.amount), detail ? QStringLiteral("right muted") : QStringLiteral("right")),
                            cell(previousText(statement, line.previous, true), QStringLiteral("right muted"))});
        if (line.accounts.size() == 1)
            row.link = QStringLiteral("rep.gl:") + line.accounts.first();
        table.rows << row;
    }
}

Table balanceSheetView(const Context &ctx, bool secondBook)
{
    const StatementForms forms(ctx.db, ctx.user, secondBook);
    const FormStatement st = forms.balanceSheet(statementRange(ctx));
    const bool shortForm = forms.shortForm();
    Table t;
    t.title = forms.ifrs() ? QStringLiteral("Отчет за финансовото състояние") : QStringLiteral("Счетоводен баланс");
    t.subtitle = QStringLiteral("към %1 · %2")
                     .arg(date(st.range.to),
                          shortForm ? QStringLiteral("по раздели и групи") : QStringLiteral("пълна форма"))
                 + secondBookSuffix(ctx, secondBook);
    t.buttons << Button{shortForm ? QStringLiteral("Пълна форма") : QStringLiteral("По раздели и групи"),
                        QStringLiteral("forms:short"), false};
    t.buttons << (secondBook ? Button{QStringLiteral("Втора книга"), QStringLiteral("go:fs.bk"), false}
                             : Button{QStringLiteral("Връзка със сметките"), QStringLiteral("go:fs.map:BS"), false});
    t.columns << tableColumn(QStringLiteral("Раздели, групи, статии"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Код"), 70, 1, false, false)
              << tableColumn(QStringLiteral("Към %1").arg(date(st.range.to)), 150, 0, true, true)
              << tableColumn(QStringLiteral("Към %1").arg(date(st.previousRange.to)), 150, 0, true, true);
    statementRows(t, st, shortForm, 1);
    if (const QString difference = balanceDifferenceWarning(st); !difference.isEmpty())
        t.chips << Chip{difference, true};
    else
        t.chips << Chip{QStringLiteral("Актив = Пасив ✓"), false};
    unmappedChip(t, st);
    noteChips(t, st);
    // Openings that no longer follow the closed year before make both
    // columns disagree with that year's own balance sheet.
    if (!secondBook) {
        QStringList accounts;
        for (const StaleOpening &stale : ClosingService(ctx.db, ctx.user).staleOpenings(st.range.from.year()))
            accounts << stale.account;
        if (!accounts.isEmpty())
            t.chips << Chip{QStringLiteral("Началните салда не следват 31.12.%1: %2")
                                .arg(QString::number(st.range.from.year() - 1), accounts.join(QStringLiteral(", "))),
                            true};
    }
    return t;
}

Table incomeStatementView(const Context &ctx, bool secondBook)
{
    const StatementForms forms(ctx.db, ctx.user, secondBook);
    const FormStatement st = forms.incomeStatement(statementRange(ctx));
    const bool shortForm = forms.shortForm();
    const Money result = StatementForms::netResult(st, false);
    Table t;
    t.title = QStringLiteral("Отчет за приходите и разходите");
    t.subtitle = QStringLiteral("%1 · %2").arg(st.range.label(),
                                              shortForm ? QStringLiteral("по групи") : QStringLiteral("пълна форма"))
                 + secondBookSuffix(ctx, secondBook);
    t.buttons << Button{shortForm ? QStringLiteral("Пълна форма") : QStringLiteral("По раздели и групи"),
                        QStringLiteral("forms:short"), false};
    t.buttons << (secondBook ? Button{QStringLiteral("Втора книга"), QStringLiteral("go:fs.bk"), false}
                             : Button{QStringLiteral("Връзка със сметките"), QStringLiteral("go:fs.map:PL"), false});
    // The year before the books began has no ledger to compare with: its
    // filed statement is entered once, and this is where it is missed.
    const int priorYear = secondBook ? 0 : PriorIncome(ctx.db, ctx.user).year();
    const bool priorEntered =
        priorYear > 0 && priorYear == st.previousRange.from.year() && !PriorIncome(ctx.db, ctx.user).lines(priorYear).isEmpty();
    if (priorYear > 0 && priorYear == st.previousRange.from.year())
        t.buttons << Button{QStringLiteral("Сравнителни данни"), QStringLiteral("form:priorpl:%1").arg(priorYear),
                            false};
    t.columns << tableColumn(QStringLiteral("Наименование на разходите и приходите"), 0, 1, false, false)
              << tableColumn(QStringLiteral("Код"), 70, 1, false, false)
              << tableColumn(QStringLiteral("Текущ период"), 150, 0, true, true)
              << tableColumn(st.previousKnown ? st.previousRange.label()
                                              // the books know nothing of it: said in its heading,
                                              // where the window's header row has no room for more
                                              : QStringLiteral("%1 · няма данни").arg(st.previousRange.label()),
                             st.previousKnown ? 150 : 230, 0, true, true);
    statementRows(t, st, shortForm, 2);
    t.chips << Chip{result.cents >= 0 ? QStringLiteral("Печалба ") + result.toString()
                                      : QStringLiteral("Загуба ") + (-result).toString(),
                    false};
    if (priorEntered && st.previousKnown)
        t.chips << Chip{QStringLiteral("%1 г.: въведени сравнителни данни").arg(priorYear), false};
    unmappedChip(t, st);
    noteChips(t, st);
    return t;
}

} // namespace tolmo::views
