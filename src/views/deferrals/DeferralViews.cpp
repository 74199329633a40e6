/*
 * Builds the tables for deferrals and accruals that the window shows under the "fs" keys. The
 * builder at the end turns a sub-key into a view function, which later runs with a context and
 * reads its rows through a DeferralService made for that call. The deferrals view shows one
 * deferral's monthly plan when the context's argument names a stored one, and the list otherwise.
 * Links, button keys and row keys are plain strings such as "fs.df:7" or "form:deferral:7", so
 * their spelling must agree with the code that handles them.
 */
#include "views/deferrals/DeferralViews.h"

#include "services/deferrals/DeferralService.h"

namespace tolmo::views {

namespace {

// Turns the stored "yyyy-MM" form into month and year: for "2025-03", mid(5) gives "03" and
// left(4) gives "2025", so the label is "03.2025". Text shorter than five characters is returned
// unchanged.
QString monthLabel(const QString &period)
{
    if (period.size() < 5)
        return period;
    return period.mid(5) + QLatin1Char('.') + period.left(4);
}

// Each row combines three readings of one deferral: its total, what the service reports as
// recognised so far, and the share that falls in the context's month. The last table row sums the
// first two over all rows.
Table deferralList(const Context &ctx, const DeferralService &service)
{
    // Must have the same form as DeferralMonth::period, because the loop below finds the current
    // month by comparing the two strings.
    const QString ym = ctx.period.toString(QStringLiteral("yyyy-MM"));
    const int pending = service.pending(ctx.period.year(), ctx.period.month());
    Table t;
    t.title = QStringLiteral("Разсрочвания");
    t.subtitle = QStringLiteral("разходи и приходи за бъдещи периоди · %1").arg(monthLabel(ym));
    t.emptyText = QStringLiteral("Няма разсрочвания. Добавете например застраховка или абонамент, платен за година напред.");
    // The last button's flag is set just while the service reports something pending for the
    // month, so the run action stands out when there is work for it.
    t.buttons = {Button{QStringLiteral("Начисления"), QStringLiteral("go:fs.ac"), false},
                 Button{QStringLiteral("Ново разсрочване"), QStringLiteral("form:deferral:new"), false},
                 Button{QStringLiteral("Признай за месеца"), QStringLiteral("deferrals:run"), pending > 0}};
    t.columns = {tableColumn(QStringLiteral("Какво"), 0, 1, false),
                 tableColumn(QStringLiteral("Вид"), 70, 1, false),
                 tableColumn(QStringLiteral("Период"), 206, 1, false),
                 tableColumn(QStringLiteral("Сума"), 104, 0, true, true),
                 tableColumn(QStringLiteral("Признато"), 104, 0, true, true),
                 tableColumn(QStringLiteral("Остава, EUR"), 116, 0, true, true),
                 tableColumn(QStringLiteral("За месеца"), 104, 0, true, true),
                 tableColumn(QStringLiteral("Сметки"), 100, 1, false)};
    // These sums take in stopped deferrals as well, since the loop adds every deferral the service
    // returns, whatever its active flag.
    Money totals;
    Money recognisedSum;
    for (const Deferral &d : service.list(false)) {
        const Money recognised = service.recognised(d.id);
        // The defaults cover a deferral whose plan does not touch this month: the amount stays
        // zero, which prints as a blank cell, and open stays false, so there is no warning.
        Money part;
        bool open = false;
        for (const DeferralMonth &m : service.months(d)) {
            if (m.period == ym) {
                part = m.amount;
                // A month without a document has not been recognised yet, not even as a draft.
                open = m.documentId == 0;
            }
        }
        Row row;
        row.rowKey = QStringLiteral("deferral:%1").arg(d.id);
        row.link = QStringLiteral("fs.df:%1").arg(d.id);
        // The remainder is the total less what is recognised: 1200.00 with 300.00 recognised
        // leaves 900.00. Zero amounts for the recognised part and for the month are left blank,
        // while a remainder of zero is printed. The month's amount is marked as a warning when it
        // has no document and the deferral is active, so a stopped one stays muted.
        row.cells = {cell(d.active ? d.name : d.name + QStringLiteral(" · спряно"), d.active ? QStringLiteral("bold") : QStringLiteral("muted")),
                     cell(d.kind == QLatin1String("expense") ? QStringLiteral("разход") : QStringLiteral("приход"), QStringLiteral("muted")),
                     cell(QStringLiteral("%1 – %2").arg(date(d.start), date(d.end)), QStringLiteral("mono")),
                     cell(d.total.toString(), QStringLiteral("right")),
                     cell(recognised.cents == 0 ? QString() : recognised.toString(), QStringLiteral("right")),
                     cell((d.total - recognised).toString(), QStringLiteral("right bold")),
                     cell(part.cents == 0 ? QString() : part.toString(),
                          open && d.active ? QStringLiteral("right warn") : QStringLiteral("right muted")),
                     cell(d.balanceAccount + QStringLiteral(" → ") + d.resultAccount, QStringLiteral("mono muted"))};
        totals += d.total;
        recognisedSum += recognised;
        t.rows.append(row);
    }
    // Without this test an empty list would still get a total row and would no longer count as
    // empty. The total has eight cells, one for each column, with blanks where a sum has no
    // meaning.
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        total.cells = {cell(QStringLiteral("Общо")), cell(QString()), cell(QString()),
                       cell(totals.toString(), QStringLiteral("right")), cell(recognisedSum.toString(), QStringLiteral("right")),
                       cell((totals - recognisedSum).toString(), QStringLiteral("right")), cell(QString()), cell(QString())};
        t.rows.append(total);
    }
    return t;
}

// Lists the whole plan month by month, future months included, so the user sees both what was done
// and what is to come.
Table deferralCard(const DeferralService &service, const Deferral &d)
{
    Table t;
    t.title = d.name;
    t.subtitle = QStringLiteral("%1 · %2 EUR от %3 до %4 · %5")
                     .arg(d.kind == QLatin1String("expense") ? QStringLiteral("разход за бъдещи периоди")
                                                            : QStringLiteral("приход за бъдещи периоди"),
                          d.total.toString(), date(d.start), date(d.end),
                          d.byDays ? QStringLiteral("по дни") : QStringLiteral("поравно по месеци"));
    t.buttons = {Button{QStringLiteral("Всички"), QStringLiteral("go:fs.df"), false},
                 Button{QStringLiteral("Промени"), QStringLiteral("form:deferral:%1").arg(d.id), false}};
    t.columns = {tableColumn(QStringLiteral("Месец"), 110, 1, false),
                 tableColumn(QStringLiteral("Към дата"), 110, 1, false),
                 tableColumn(QStringLiteral("Сума, EUR"), 140, 0, true, true),
                 tableColumn(QStringLiteral("Остава след месеца"), 170, 0, true, true),
                 tableColumn(QStringLiteral("Състояние"), 0, 1, false)};
    // Runs down the plan, not the books: each month is subtracted whether or not it has a
    // document. A total of 1200.00 in months of 100.00 shows 1100.00 after the first and 0.00
    // after the twelfth. The remainder in the list is based on recognised amounts instead, so the
    // two figures can differ.
    Money remaining = d.total;
    for (const DeferralMonth &m : service.months(d)) {
        remaining -= m.amount;
        Row row;
        row.docId = m.documentId;
        // The state is tested in order: no document means that the month is still ahead, a posted
        // document that it is recognised, and the remaining case is a draft. The posted flag is
        // thus read just for months that have a document.
        row.cells = {cell(monthLabel(m.period), QStringLiteral("mono bold")), cell(date(m.lastDay), QStringLiteral("mono")),
                     cell(m.amount.toString(), QStringLiteral("right")), cell(remaining.toString(), QStringLiteral("right muted")),
                     m.documentId == 0 ? cell(QStringLiteral("предстои"), QStringLiteral("muted"))
                     : m.posted        ? cell(QStringLiteral("признато"), QStringLiteral("ok"))
                                       : cell(QStringLiteral("чернова в „Операции“"), QStringLiteral("warn"))};
        t.rows.append(row);
    }
    return t;
}

} // namespace

// The argument must be a whole positive decimal number to select a card. An empty or non-numeric
// argument, zero, a negative number or an id that load does not find all end in the list, so an
// old link still shows something useful.
Table deferralsView(const Context &ctx)
{
    const DeferralService service(ctx.db, ctx.user);
    bool ok = false;
    const qint64 id = ctx.arg.toLongLong(&ok, 10);
    if (ok && id > 0) {
        if (const std::optional<Deferral> d = service.load(id))
            return deferralCard(service, *d);
    }
    return deferralList(ctx, service);
}

// Just the year of the period counts here; moving between months of one year changes nothing in
// the rows. Each row describes two documents, the accrual itself and its reversal, with separate
// states.
Table accrualsView(const Context &ctx)
{
    const DeferralService service(ctx.db, ctx.user);
    const int year = ctx.period.year();
    Table t;
    t.title = QStringLiteral("Начисления");
    t.subtitle = QStringLiteral("за %1 г. · всяко начисление има обратна статия на по-късна дата").arg(year);
    t.emptyText = QStringLiteral("Няма начисления за годината.");
    t.buttons = {Button{QStringLiteral("Разсрочвания"), QStringLiteral("go:fs.df"), false},
                 Button{QStringLiteral("Ново начисление"), QStringLiteral("form:accrual:new"), true}};
    t.columns = {tableColumn(QStringLiteral("Дата"), 92, 1, false),
                 tableColumn(QStringLiteral("Основание"), 0, 1, false),
                 tableColumn(QStringLiteral("Дебит"), 70, 1, false),
                 tableColumn(QStringLiteral("Кредит"), 70, 1, false),
                 tableColumn(QStringLiteral("Сума, EUR"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Състояние"), 110, 1, false),
                 tableColumn(QStringLiteral("Обратна статия"), 190, 1, false),
                 tableColumn(QString(), 110, 1, false)};
    for (const Accrual &a : service.accruals(year)) {
        Row row;
        // The row opens the accrual's own document, while the action set further down concerns the
        // reversal.
        row.docId = a.documentId;
        row.cells = {cell(date(a.date), QStringLiteral("mono")), cell(a.basis, QStringLiteral("bold")),
                     cell(a.debit, QStringLiteral("mono")), cell(a.credit, QStringLiteral("mono")),
                     cell(a.amount.toString(), QStringLiteral("right bold")),
                     a.posted ? cell(QStringLiteral("осчетоводено"), QStringLiteral("ok")) : cell(QStringLiteral("чернова"), QStringLiteral("warn"))};
        // Each branch must complete the row after the six cells above. A reversal id of 0 is shown
        // as a deleted reversal, and it has to be tested first because the other branches speak of
        // a reversal that exists.
        if (a.reversalId == 0) {
            row.cells << cell(QStringLiteral("изтрита"), QStringLiteral("danger")) << cell(QString());
        } else if (a.reversalPosted) {
            row.cells << cell(QStringLiteral("%1 · осчетоводена").arg(date(a.reverseOn)), QStringLiteral("ok")) << cell(QString());
        } else {
            // The comparison is strict, so the warning starts on the reversal date itself: a draft
            // dated 1 February is muted on 31 January and marked on 1 February.
            row.cells << cell(QStringLiteral("%1 · чернова").arg(date(a.reverseOn)),
                              a.reverseOn > ctx.today ? QStringLiteral("muted") : QStringLiteral("warn"));
            // The action takes the place of the blank eighth cell that the other branches append.
            // Its key carries the reversal's id, so pressing it posts the reversal and not the
            // accrual.
            row.action = QStringLiteral("Осчетоводи");
            row.key = QStringLiteral("post:%1").arg(a.reversalId);
        }
        t.rows.append(row);
    }
    return t;
}

// Returns the view function itself, not a table, so a lookup reads no data; the database is used
// when the builder is later called with a context.
Builder deferralBuilder(const QString &sub)
{
    if (sub == QLatin1String("df"))
        return deferralsView;
    if (sub == QLatin1String("ac"))
        return accrualsView;
    return Builder();
}

} // namespace tolmo::views
