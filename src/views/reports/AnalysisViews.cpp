/*
 * Builds the analysis screens as Table values: saved ledger reports, the income and expense
 * comparison, the dashboard and the cash forecast. analysisBuilder picks the view function by a
 * short key; the view reads its dates and argument from the Context, asks the services or the
 * ledger for figures and formats them into columns and rows. Cells belong to columns by position,
 * so both have to be changed together. Amounts stay in whole cents until they become text.
 * monthlyAccountSums feeds both the monthly comparison and the dashboard's revenue by month, which
 * therefore share its sign convention.
 */
#include "views/reports/AnalysisViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/ledger/ClosingEntries.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ForecastService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/ReportBuilder.h"
#include "services/sales/ReceivablesService.h"
#include "services/statements/StatementForms.h"
#include "views/reports/ReportScheduleViews.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>

namespace tolmo::views {

namespace {

// Looks each key up in the choices and joins the titles in the order of the keys, not of the
// choices. A key without a matching choice is left out silently.
QString titles(const QStringList &keys, const QList<ReportChoice> &choices)
{
    QStringList out;
    for (const QString &key : keys) {
        for (const ReportChoice &c : choices) {
            if (c.first == key) {
                out << c.second;
                break;
            }
        }
    }
    return out.join(QStringLiteral(", "));
}

// Describes only the filters that are set, so a definition without any gives an empty text, which
// reportBuilderView tests before it adds a separator. Accounts, counter accounts and the search
// text are simplified first, so one made of spaces alone counts as not set.
QString filterText(const Database &db, const ReportSpec &spec)
{
    QStringList parts;
    if (!spec.accounts.simplified().isEmpty())
        parts << QStringLiteral("сметки ") + spec.accounts.simplified();
    if (!spec.counters.simplified().isEmpty())
        parts << QStringLiteral("срещу ") + spec.counters.simplified();
    if (spec.partnerId > 0) {
        // The inner SELECT is wrapped in COALESCE so that a partner that no longer exists still
        // yields a row with an empty name; the text then falls back to the partner's id.
        const QString name =
            db.scalar(QStringLiteral("SELECT COALESCE((SELECT name FROM partners WHERE id = ?), '')"), {spec.partnerId})
                .toString();
        parts << (name.isEmpty() ? QStringLiteral("контрагент %1").arg(spec.partnerId) : name);
    }
    if (!spec.docType.isEmpty())
        parts << QStringLiteral("документи ") + spec.docType;
    if (!spec.text.simplified().isEmpty())
        parts << QStringLiteral("съдържа „%1“").arg(spec.text.simplified());
    return parts.join(QStringLiteral(" · "));
}

// Sets only the title and the width and leaves the other fields at their defaults. Callers that
// need a numeric column set flex, right and amount on the result afterwards.
Column leftColumn(const QString &title, int width)
{
    Column c;
    c.title = title;
    c.width = width;
    return c;
}

// The same integer is either a plain number or cents: 1250 prints as 1250 for a count, but as
// 12.50 for an amount. The flag has to come from the column the value stands in.
QString valueText(qint64 value, bool count)
{
    return count ? QString::number(value) : Money{value}.toString();
}

Table savedReports(const Context &ctx, const ReportBuilder &builder)
{
    Table t;
    t.title = QStringLiteral("Генератор на справки");
    t.subtitle = QStringLiteral("справки по счетоводните записвания, които сами подреждате и запазвате");
    t.emptyText = QStringLiteral("Няма запазени справки. „Нова справка“ създава първата.");
    t.buttons << Button{QStringLiteral("Нова справка"), QStringLiteral("form:report:new"), true}
              << Button{QStringLiteral("Графици за изпращане"), QStringLiteral("go:rep.sch"), false};
    t.columns << leftColumn(QStringLiteral("Справка"), 0) << leftColumn(QStringLiteral("Групирана по"), 280)
              << leftColumn(QStringLiteral("Суми"), 220) << leftColumn(QStringLiteral("Само за"), 300);
    const QList<ReportChoice> fields = builder.fields();
    for (const ReportSpec &spec : builder.templates()) {
        Row r;
        // The link carries the definition's id, the number by which reportBuilderView loads a
        // single report.
        r.link = QStringLiteral("rep.q:%1").arg(spec.id);
        r.rowKey = QStringLiteral("report:%1").arg(spec.id);
        r.cells << cell(spec.name, QStringLiteral("bold")) << cell(titles(spec.groups, fields))
                << cell(titles(spec.measures, ReportBuilder::measures()), QStringLiteral("muted"))
                << cell(filterText(ctx.db, spec), QStringLiteral("muted"));
        t.rows << r;
    }
    return t;
}

} // namespace

Table reportBuilderView(const Context &ctx)
{
    const ReportBuilder builder(ctx.db, ctx.user);
    // No argument, or an id that load() does not find, leads to the list of saved reports. Text
    // that is not a number becomes 0 and is looked up as that id.
    const std::optional<ReportSpec> spec = ctx.arg.isEmpty() ? std::nullopt : builder.load(ctx.arg.toLongLong());
    if (!spec)
        return savedReports(ctx, builder);
    // Each end falls back by itself, so a given start can be combined with the end of the period's
    // month. The end is found by going one month on and one day back, which needs ctx.period to be
    // the first of a month: 1 February gives 1 March, then the last day of February whatever the
    // year.
    const ReportRange range{ctx.from.isValid() ? ctx.from : ctx.period,
                            ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1)};
    const ReportResult result = builder.run(*spec, range);
    const QString filters = filterText(ctx.db, *spec);
    Table t;
    t.title = spec->name;
    t.subtitle = range.label() + (filters.isEmpty() ? QString() : QStringLiteral(" · ") + filters);
    // A definition that does not validate runs to nothing: the reason, not
    // an empty period.
    const QString problem = builder.problem(*spec);
    t.emptyText = problem.isEmpty() ? QStringLiteral("Няма записвания за периода, които отговарят на справката.") : problem;
    t.buttons << Button{QStringLiteral("Промени"), QStringLiteral("form:report:%1").arg(spec->id), false}
              << Button{QStringLiteral("Изпращай по график"), QStringLiteral("form:repsched:new:rep.q:%1").arg(spec->id), false}
              << Button{QStringLiteral("Изтрий"), QStringLiteral("form:reportdel:%1").arg(spec->id), false};
    // Group columns come first and measures after them; the rows and the total below follow the
    // same order. The first group takes width 0, the others 220.
    for (qsizetype i = 0; i < result.groupTitles.size(); ++i)
        t.columns << leftColumn(result.groupTitles.at(i), i == 0 ? 0 : 220);
    for (qsizetype i = 0; i < result.measureTitles.size(); ++i) {
        Column c = leftColumn(result.measureTitles.at(i), 150);
        c.flex = 0;
        c.right = true;
        // A count is not money, so its column is not marked as an amount; valueText makes the same
        // distinction for the cells.
        c.amount = !result.countColumns.at(i);
        t.columns << c;
    }
    for (const ReportResultRow &row : result.rows) {
        Row r;
        for (qsizetype i = 0; i < row.cells.size(); ++i)
            r.cells << cell(row.cells.at(i), i == 0 ? QStringLiteral("bold") : QString());
        for (qsizetype i = 0; i < row.values.size(); ++i)
            r.cells << cell(valueText(row.values.at(i), result.countColumns.at(i)), QStringLiteral("right"));
        // A row that stands for one document opens that document. Otherwise a row with an account
        // opens the account's ledger, and a row with neither gets no link.
        if (row.documentId > 0)
            r.docId = row.documentId;
        else if (!row.account.isEmpty())
            r.link = QStringLiteral("rep.gl:") + row.account;
        t.rows << r;
    }
    if (!result.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо"));
        // Starts at 1 because the label already fills the first group column. With two groups and
        // three measures the row is the label, one blank and three totals, so each total stands
        // under its measure.
        for (qsizetype i = 1; i < result.groupTitles.size(); ++i)
            total.cells << cell(QString());
        for (qsizetype i = 0; i < result.totals.size(); ++i)
            total.cells << cell(valueText(result.totals.at(i), result.countColumns.at(i)), QStringLiteral("right"));
        t.rows << total;
    }
    return t;
}

// Returns debits minus credits in cents, keyed by month and account code as "03|702", for accounts
// beginning with 6 or 7. Each ledger line is read twice, once for its debit account and once,
// negated, for its credit account. Revenue therefore comes out negative: a sale of 100.00 credited
// to 702 in March adds -10000 to "03|702". Callers turn the sign themselves.
QHash<QString, qint64> monthlyAccountSums(const Database &db, int year)
{
    const QString y = QString::number(year);
    // Closing entries move the balances of the income and expense accounts away; counted in, they
    // would cancel the very turnover this is meant to show. The condition is spliced into both
    // halves of the UNION, while the year is bound once for each.
    const QString outsideClosing = closing::isNotClosingDocument(QStringLiteral("document_id"));
    QSqlQuery q = db.exec(QStringLiteral(
                              "SELECT month, code, SUM(amount) FROM (SELECT substr(doc_date, 6, 2) AS month, debit_code AS code, "
                              "amount_cents AS amount FROM ledger_lines WHERE %1 AND substr(doc_date, 1, 4) = ? "
                              "UNION ALL SELECT substr(doc_date, 6, 2), credit_code, -amount_cents FROM ledger_lines "
                              "WHERE %1 AND substr(doc_date, 1, 4) = ?) WHERE code LIKE '6%' OR code LIKE '7%' "
                              "GROUP BY month, code")
                              .arg(outsideClosing),
                          {y, y});
    QHash<QString, qint64> sums;
    while (q.next())
        sums.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString(), q.value(2).toLongLong());
    return sums;
}

// Holds two screens: the argument "y" compares a range with the previous year by the lines of the
// income statement, anything else gives the accounts month by month up to the period's month. Only
// the first one looks at ctx.from and ctx.to.
Table comparisonView(const Context &ctx)
{
    if (ctx.arg == QLatin1String("y")) {
        ReportRange range;
        range.from = ctx.from.isValid() ? ctx.from : ctx.period;
        range.to = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);
        const FormStatement st = StatementForms(ctx.db, ctx.user).incomeStatement(range);
        Table t;
        t.title = QStringLiteral("Сравнение с предходната година");
        t.subtitle = st.range.label() + QStringLiteral(" спрямо ") + st.previousRange.label();
        t.buttons << Button{QStringLiteral("По месеци"), QStringLiteral("go:rep.cmp"), false};
        t.columns << leftColumn(QStringLiteral("Приходи и разходи"), 0);
        for (const QString &title : {QStringLiteral("Текущ период"), QStringLiteral("Предходна година"),
                                     QStringLiteral("Изменение")}) {
            Column c = leftColumn(title, 150);
            c.flex = 0;
            c.right = true;
            c.amount = true;
            t.columns << c;
        }
        Column percentColumn = leftColumn(QStringLiteral("%"), 90);
        percentColumn.flex = 0;
        percentColumn.right = true;
        t.columns << percentColumn;
        for (const FormLine &line : st.lines) {
            // Reduces the statement to its main lines. Only top-level headers become section rows;
            // deeper headers, details and lines below level 2 are dropped. A line goes too when
            // both periods are zero, but stays when just one is.
            if (line.kind == QLatin1String("header")) {
                if (line.level == 0)
                    t.rows << sectionRow(line.label);
                continue;
            }
            if (line.kind == QLatin1String("detail") || line.level > 2)
                continue;
            if (line.amount.cents == 0 && line.previous.cents == 0)
                continue;
            const bool total = line.kind == QLatin1String("total");
            const Money change = line.amount - line.previous;
            // The share is worked out in hundredths of a percent so that Money can print it with
            // two decimals: from 200.00 to 250.00 the change is 5000 cents, 5000 * 10000 / 20000 =
            // 2500, shown as 25.00. The divisor is taken without its sign so that the percentage
            // keeps the sign of the change even when last year was negative. A zero previous
            // amount has no percentage and gets a dash.
            const QString percent =
                line.previous.cents == 0
                    ? QStringLiteral("—")
                    : Money{mulDivRound(change.cents, 10000, qAbs(line.previous.cents))}.toString()
                          + QStringLiteral(" %");
            t.rows << plainRow({cell(line.label, total ? QStringLiteral("bold") : QString()),
                                cell(line.amount.toString(), total ? QStringLiteral("right bold") : QStringLiteral("right")),
                                cell(line.previous.toString(), QStringLiteral("right muted")),
                                cell(change.toString(), change.cents < 0 ? QStringLiteral("right warn")
                                                                         : QStringLiteral("right")),
                                cell(percent, QStringLiteral("right muted"))});
        }
        return t;
    }
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    // Shows at most six months, all within the year: August gives March to August, April gives
    // January to April.
    const int firstShown = std::max(1, month - 5);
    const QHash<QString, qint64> sums = monthlyAccountSums(ctx.db, year);
    QHash<QString, QString> names;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT code, name FROM accounts"));
    while (q.next())
        names.insert(q.value(0).toString(), q.value(1).toString());
    // The hash has no order and repeats a code for every month it was used in, so the codes are
    // collected once and sorted. mid(3) cuts the two month digits and the bar: "03|702" leaves
    // "702".
    QStringList codes;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const QString code = it.key().mid(3);
        if (!codes.contains(code))
            codes << code;
    }
    std::sort(codes.begin(), codes.end());
    // The month is padded to two digits to match the key built from the date text. A month without
    // entries is missing from the hash and reads as 0.
    auto valueOf = [&sums](int m, const QString &code) {
        return sums.value(QStringLiteral("%1|%2").arg(m, 2, 10, QLatin1Char('0')).arg(code));
    };

    Table t;
    t.title = QStringLiteral("Приходи и разходи по месеци");
    t.subtitle = QStringLiteral("%1 г. · последните месеци до текущия и от началото на годината").arg(year);
    t.emptyText = QStringLiteral("През %1 г. няма приходи и разходи.").arg(year);
    t.buttons << Button{QStringLiteral("Спрямо предходната година"), QStringLiteral("go:rep.cmp:y"), false};
    t.columns << leftColumn(QStringLiteral("Сметка"), 0);
    for (int m = firstShown; m <= month; ++m) {
        Column c = leftColumn(QStringLiteral("%1.%2").arg(m, 2, 10, QLatin1Char('0')).arg(year), 112);
        c.flex = 0;
        c.right = true;
        c.amount = true;
        t.columns << c;
    }
    // Covers January to the period's month, including months that have no column. In August it
    // also holds January and February, so it can differ from the sum of the columns shown.
    Column total = leftColumn(QStringLiteral("От 01.01"), 130);
    total.flex = 0;
    total.right = true;
    total.amount = true;
    t.columns << total;

    // Thirteen places let the month number serve as the index; place 0 stays unused. Revenue is
    // added to the result and expenses are taken off while the two sections are built.
    QList<qint64> result(13, 0);
    bool anySection = false;
    for (const bool income : {true, false}) {
        QList<qint64> sectionTotals(13, 0);
        QList<Row> rows;
        for (const QString &code : codes) {
            // True only when the account belongs to the current section: codes with 7 go to
            // income, and the rest, which the query limits to 6, to expenses.
            if (code.startsWith(QLatin1Char('7')) != income)
                continue;
            qint64 sinceJanuary = 0;
            QList<qint64> values(13, 0);
            for (int m = 1; m <= month; ++m) {
                // Revenue is turned to positive here, as the sums are debit minus credit. A stored
                // -10000 becomes 100.00 of income, while an expense of 10000 is kept as it is.
                values[m] = income ? -valueOf(m, code) : valueOf(m, code);
                sinceJanuary += values[m];
                sectionTotals[m] += values[m];
            }
            if (sinceJanuary == 0)
                continue;
            Row r;
            r.link = QStringLiteral("rep.gl:") + code;
            r.cells << cell(code + QLatin1Char(' ') + names.value(code));
            for (int m = firstShown; m <= month; ++m)
                r.cells << cell(values[m] == 0 ? QString() : Money{values[m]}.toString(), QStringLiteral("right"));
            r.cells << cell(Money{sinceJanuary}.toString(), QStringLiteral("right bold"));
            rows << r;
        }
        // A section without rows gets neither heading nor sum. When this holds for both, no result
        // row is added either, and the table stays empty so that its emptyText applies.
        if (rows.isEmpty())
            continue;
        anySection = true;
        Row heading;
        heading.kind = QStringLiteral("section");
        heading.cells << cell(income ? QStringLiteral("Приходи") : QStringLiteral("Разходи"), QStringLiteral("bold"));
        t.rows << heading << rows;
        Row sum;
        sum.cells << cell(income ? QStringLiteral("Общо приходи") : QStringLiteral("Общо разходи"), QStringLiteral("bold"));
        qint64 all = 0;
        // Runs from January rather than from firstShown, because the last column and the result
        // need the hidden months too.
        for (int m = 1; m <= month; ++m) {
            all += sectionTotals[m];
            result[m] += income ? sectionTotals[m] : -sectionTotals[m];
        }
        for (int m = firstShown; m <= month; ++m)
            sum.cells << cell(Money{sectionTotals[m]}.toString(), QStringLiteral("right bold"));
        sum.cells << cell(Money{all}.toString(), QStringLiteral("right bold"));
        t.rows << sum;
    }
    if (anySection) {
        Row r;
        r.kind = QStringLiteral("total");
        r.cells << cell(QStringLiteral("Резултат"));
        qint64 all = 0;
        for (int m = 1; m <= month; ++m)
            all += result[m];
        for (int m = firstShown; m <= month; ++m)
            r.cells << cell(Money{result[m]}.toString(), result[m] < 0 ? QStringLiteral("right warn") : QStringLiteral("right"));
        r.cells << cell(Money{all}.toString(), all < 0 ? QStringLiteral("right warn") : QStringLiteral("right"));
        t.rows << r;
    }
    return t;
}

namespace {

// Gives the style of a right-aligned cell with a bar of 0 to 100 percent. Signs are ignored in the
// length, so -30.00 against 120.00 gives 25, and the caller tells a negative value by the colour.
// A zero maximum gives an empty bar instead of a division by zero, and anything beyond the maximum
// stops at 100.
QString barOf(qint64 value, qint64 maximum, const QString &colour)
{
    const qint64 p = maximum == 0 ? 0 : std::clamp<qint64>(mulDivRound(std::llabs(value), 100, std::llabs(maximum)), 0, 100);
    return QStringLiteral("right bar:%1 %2").arg(p).arg(colour);
}

// Fills the dashboard's four columns. The last cell has no text of its own: shareStyle alone
// decides whether a bar is drawn there.
Row dashboardRow(const QString &label, const QString &value, const QString &comparison, const QString &shareStyle,
                 const QString &link = QString())
{
    Row r;
    r.link = link;
    r.cells << cell(label) << cell(value, QStringLiteral("right bold")) << cell(comparison, QStringLiteral("muted"))
            << cell(QString(), shareStyle);
    return r;
}

Row titleRow(const QString &title)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells << cell(title, QStringLiteral("bold"));
    return r;
}

} // namespace

// Mixes figures of three kinds: balances and open items as they stand at the end date, turnover
// from the start to the end date, and the year to date from 1 January. That January belongs to the
// year of the end date, even if the range starts in an earlier year.
Table dashboardView(const Context &ctx)
{
    const QDate from = ctx.from.isValid() ? ctx.from : ctx.period;
    const QDate end = ctx.to.isValid() ? ctx.to : ctx.period.addMonths(1).addDays(-1);
    const QDate january(end.year(), 1, 1);
    Table t;
    t.title = QStringLiteral("Табло с показатели");
    t.subtitle = QStringLiteral("към %1").arg(date(end));
    t.buttons << Button{QStringLiteral("Прогноза за парите"), QStringLiteral("go:rep.cff"), false}
              << Button{QStringLiteral("Коефициенти"), QStringLiteral("go:fs.rat"), false};
    t.columns << leftColumn(QStringLiteral("Показател"), 0);
    Column value = leftColumn(QStringLiteral("Стойност"), 170);
    value.flex = 0;
    value.right = true;
    value.amount = true;
    t.columns << value << leftColumn(QStringLiteral("За сравнение"), 240);
    Column share = leftColumn(QStringLiteral("Дял"), 240);
    share.flex = 0;
    share.right = true;
    t.columns << share;

    // cash: each ledger account once, under the first desk that uses it; no card terminals
    t.rows << titleRow(QStringLiteral("Парични средства"));
    const Ledger ledger(ctx.db);
    QList<std::pair<QString, Money>> cash;
    QSet<QString> seen;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT name, account_code FROM cash_accounts WHERE active = 1 AND kind <> 'pos' "
                                             "ORDER BY id"));
    while (q.next()) {
        const QString account = q.value(1).toString();
        if (seen.contains(account))
            continue;
        seen.insert(account);
        cash.append({q.value(0).toString(), ledger.balance(account, end)});
    }
    Money total;
    // The largest balance is taken without its sign, so an overdrawn account can set the scale as
    // well. It has to be known before the rows are written, hence the two passes over the list.
    qint64 largest = 0;
    for (const auto &[name, balance] : cash) {
        total += balance;
        largest = std::max<qint64>(largest, std::llabs(balance.cents));
    }
    for (const auto &[name, balance] : cash)
        t.rows << dashboardRow(name, balance.toString(), QString(),
                               barOf(balance.cents, largest, balance.cents < 0 ? QStringLiteral("warn") : QStringLiteral("ok")));
    t.rows << dashboardRow(QStringLiteral("Общо парични средства"), total.toString(), QString(), QStringLiteral("right muted"));

    // receivables and payables with their overdue part at the end date
    t.rows << titleRow(QStringLiteral("Вземания и задължения"));
    // Past due counts to today while the end date is still ahead.
    const QDate dueBy = ctx.today.isValid() && ctx.today >= from && ctx.today < end ? ctx.today : end;
    // Late only after the next working day when the due date is a day off.
    const PaymentDays days = ReceivablesService(ctx.db, ctx.user).paymentDays(dueBy);
    // Both sides go through the same steps, and open items and lateness use different dates: items
    // are those open at the end date, lateness is counted to dueBy. For a range from the 1st to
    // the 30th viewed on the 12th, dueBy is the 12th; for one that is already over, or has not
    // begun yet, it is the end date.
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable}) {
        Money open, overdue;
        // As the ageing has them at the end date: what was paid after it is
        // still owed on it, and a payment that names no invoice lowers what
        // is owed, so that the figure is the ageing's total.
        for (const OpenItem &item : ReceivablesService(ctx.db, ctx.user).itemsAsOf(side, end)) {
            const Money rest = item.amount - item.paid;
            open += rest;
            if (days.daysLate(item.dueDate, dueBy) > 0)
                overdue += rest;
        }
        const bool receivable = side == SettlementSide::Receivable;
        // The overdue amount is part of the open amount, not an addition to it, and its bar shows
        // that part: 50.00 overdue of 200.00 open gives 25.
        t.rows << dashboardRow(receivable ? QStringLiteral("Вземания от клиенти") : QStringLiteral("Задължения към доставчици"),
                               open.toString(), QString(), QStringLiteral("right muted"),
                               receivable ? QStringLiteral("sales.age") : QStringLiteral("buy.age"))
               << dashboardRow(QStringLiteral("   в т. ч. просрочени"), overdue.toString(),
                               overdue.cents != 0 ? QStringLiteral("от тях с изтекъл срок") : QStringLiteral("няма просрочие"),
                               barOf(overdue.cents, open.cents, QStringLiteral("warn")));
    }

    // revenue, expenses and result of the period against the year to date,
    // the income statement's: the change in the stock of products is
    // revenue, and the cost of what the company made for itself is no
    // revenue taken off
    t.rows << titleRow(QStringLiteral("Приходи, разходи и резултат"));
    const StatementForms forms(ctx.db, ctx.user);
    // Returns revenue, expenses and net result, in that order, from a given start to the common
    // end date. The rows below rely on these positions. Expenses are the sum of two lines of the
    // statement.
    const auto figures = [&](const QDate &start) {
        const FormStatement s = forms.incomeStatement(ReportRange{start, end});
        return std::array<Money, 3>{s.amount(QStringLiteral("18000")),
                                    s.amount(QStringLiteral("13000")) + s.amount(QStringLiteral("14200")),
                                    StatementForms::netResult(s, false)};
    };
    const std::array<Money, 3> period = figures(from);
    const std::array<Money, 3> year = figures(january);
    // The larger of revenue and expenses is the scale for all three rows, so their bars can be
    // compared. With revenue of 100.00 and expenses of 80.00 the bars are 100 and 80, and a result
    // of 20.00 gets 20.
    const qint64 maximum = std::max(period[0].cents, period[1].cents);
    auto periodRow = [&](const QString &label, Money value, Money ytd) {
        return dashboardRow(label, value.toString(), QStringLiteral("от 01.01: %1").arg(ytd.toString()),
                            barOf(value.cents, maximum, value.cents < 0 ? QStringLiteral("warn") : QStringLiteral("ok")));
    };
    t.rows << periodRow(QStringLiteral("Приходи за периода"), period[0], year[0])
           << periodRow(QStringLiteral("Разходи за периода"), period[1], year[1])
           << periodRow(QStringLiteral("Резултат за периода"), period[2], year[2]);

    // the ratios of the year to date, as the ratios screen has them
    t.rows << titleRow(QStringLiteral("Коефициенти от началото на годината"));
    // Ratios are picked by their exact name, so a name changed in StatementForms drops out here
    // without an error. The order on the screen is that of ratios(), not of this list.
    const QStringList shown{QStringLiteral("Обща ликвидност"), QStringLiteral("Бърза ликвидност"),
                            QStringLiteral("Рентабилност на приходите от продажби"),
                            QStringLiteral("Финансова автономност"), QStringLiteral("Събиране на вземанията от клиенти")};
    for (const RatioRow &ratio : forms.ratios(ReportRange{january, end})) {
        if (shown.contains(ratio.name))
            t.rows << dashboardRow(ratio.name, ratioValueText(ratio.current, ratio.unit), ratio.formula,
                                   QStringLiteral("right muted"), QStringLiteral("fs.rat"));
    }

    // revenue by month, the window of the comparison screen
    t.rows << titleRow(QStringLiteral("Приходи по месеци"));
    // Unlike the period's revenue above, which comes from the income statement, these rows add up
    // the ledger accounts beginning with 7.
    const QHash<QString, qint64> sums = monthlyAccountSums(ctx.db, end.year());
    QList<qint64> revenue(13, 0);
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        // left(2) is the month and mid(3) the account code. Subtracting turns the credit surplus
        // of revenue accounts into a positive figure: -10000 under "03|702" adds 100.00 to March.
        if (it.key().mid(3).startsWith(QLatin1Char('7')))
            revenue[it.key().left(2).toInt()] -= it.value();
    }
    // The best month of the year so far sets the scale, even if it is not among the rows shown.
    // With 800.00 in January, 200.00 in August draws a bar of 25. Starting at 0 keeps the scale
    // from becoming negative.
    qint64 top = 0;
    for (int m = 1; m <= end.month(); ++m)
        top = std::max(top, revenue[m]);
    for (int m = std::max(1, end.month() - 5); m <= end.month(); ++m)
        t.rows << dashboardRow(QStringLiteral("%1.%2").arg(m, 2, 10, QLatin1Char('0')).arg(end.year()),
                               Money{revenue[m]}.toString(), QString(), barOf(revenue[m], top, QStringLiteral("ok")));
    return t;
}

Table cashForecastView(const Context &ctx)
{
    // The forecast starts from ctx.today and ignores the chosen period. The number of weeks is
    // also written out in the subtitle and in the label of the total row, so the three have to be
    // changed together.
    const CashForecast f = ForecastService(ctx.db).cash(ctx.today, 8);
    Table t;
    t.title = QStringLiteral("Прогноза за паричните средства");
    t.subtitle = QStringLiteral("осем седмици от %1").arg(date(f.date));
    t.buttons << Button{QStringLiteral("Вземания"), QStringLiteral("go:sales.age"), false}
              << Button{QStringLiteral("Задължения"), QStringLiteral("go:buy.age"), false};
    t.columns << leftColumn(QStringLiteral("Седмица"), 0);
    // The titles are plain char literals, which gives every pair in the list the same type;
    // fromUtf8 then decodes the Cyrillic text.
    for (const auto &[title, width] : {std::pair{"Постъпления", 150}, std::pair{"Плащания", 150},
                                       std::pair{"Кредити и лизинги", 160}, std::pair{"Нетно", 150},
                                       std::pair{"Наличност в края", 200}}) {
        Column c = leftColumn(QString::fromUtf8(title), width);
        c.flex = 0;
        c.right = true;
        c.amount = true;
        t.columns << c;
    }
    Row opening;
    // Four empty cells put the opening cash under the last column, where the weekly balances
    // follow on from it.
    opening.cells << cell(QStringLiteral("Наличност на %1").arg(date(f.date)), QStringLiteral("bold")) << cell(QString())
                  << cell(QString()) << cell(QString()) << cell(QString()) << cell(f.cash.toString(), QStringLiteral("right bold"));
    t.rows << opening;
    // The scale covers the opening cash and every weekly balance, regardless of sign, so no bar
    // below can pass 100.
    qint64 maximum = std::llabs(f.cash.cents);
    for (const ForecastWeek &w : f.weeks)
        maximum = std::max<qint64>(maximum, std::llabs(w.balance.cents));
    // Leaves zero movements empty so that weeks with real ones stand out; the net amount and the
    // balance are printed even when they are zero.
    auto blank = [](const Money &m) { return m.cents == 0 ? QString() : m.toString(); };
    Money receipts, payments, loans;
    for (const ForecastWeek &w : f.weeks) {
        const Money net = w.receipts - w.payments - w.loans;
        // A balance of -50.00 on a scale of 200.00 gives a bar of 25, and only the "danger" colour
        // shows that it is negative.
        const qint64 p = maximum == 0 ? 0 : std::clamp<qint64>(mulDivRound(std::llabs(w.balance.cents), 100, maximum), 0, 100);
        Row r;
        r.cells << cell(QStringLiteral("%1 – %2").arg(w.from.toString(QStringLiteral("dd.MM")), date(w.to)), QStringLiteral("mono"))
                << cell(blank(w.receipts), QStringLiteral("right")) << cell(blank(w.payments), QStringLiteral("right"))
                << cell(blank(w.loans), QStringLiteral("right"))
                << cell(net.toString(), net.cents < 0 ? QStringLiteral("right warn") : QStringLiteral("right"))
                << cell(w.balance.toString(), QStringLiteral("right bar:%1 %2")
                                                  .arg(p)
                                                  .arg(w.balance.cents < 0 ? QStringLiteral("danger bold") : QStringLiteral("ok bold")));
        t.rows << r;
        receipts += w.receipts;
        payments += w.payments;
        loans += w.loans;
    }
    // The guard also protects last(), which must not be called on an empty list. Movements are
    // summed over the weeks, but the balance is a level, not a flow, so the total row repeats the
    // last week's.
    if (!f.weeks.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells << cell(QStringLiteral("Общо за осемте седмици")) << cell(receipts.toString(), QStringLiteral("right"))
                    << cell(payments.toString(), QStringLiteral("right")) << cell(loans.toString(), QStringLiteral("right"))
                    << cell((receipts - payments - loans).toString(), QStringLiteral("right"))
                    << cell(f.weeks.last().balance.toString(), QStringLiteral("right"));
        t.rows << total;
    }
    if (f.dueReceivables.cents > 0)
        t.chips << Chip{QStringLiteral("В първата седмица: просрочени вземания ") + f.dueReceivables.toString(), false};
    if (f.duePayables.cents > 0)
        t.chips << Chip{QStringLiteral("просрочени задължения ") + f.duePayables.toString(), true};
    return t;
}

// The keys are the parts that follow "rep." in the links used above, such as "rep.cmp" or
// "rep.q:7". An unknown key, "gl" among them, gives an empty Builder, which the caller has to test
// before calling it.
Builder analysisBuilder(const QString &sub)
{
    if (sub == QLatin1String("kpi"))
        return dashboardView;
    if (sub == QLatin1String("cff"))
        return cashForecastView;
    if (sub == QLatin1String("cmp"))
        return comparisonView;
    if (sub == QLatin1String("q"))
        return reportBuilderView;
    if (sub == QLatin1String("sch"))
        return reportSchedulesView;
    return Builder();
}

} // namespace tolmo::views
