/*
 * Builds the tables for loans, leases and deposits that the window shows under the "bank" keys: a
 * list of contracts, or one contract with its instalment schedule. The view function makes a
 * LoanService for the call and chooses between the two by the context's argument. Amounts and
 * states come from the service; the code here sums them, compares due dates with the context's
 * today and decides which actions to offer. Those actions are strings such as "form:loanpay:5",
 * whose last part becomes the argument of the submitted form.
 */
#include "views/deferrals/LoanViews.h"

#include "services/deferrals/LoanService.h"

namespace tolmo::views {

namespace {

// Asks the service for the unpaid principal and the next instalment of each contract, and sorts
// the unpaid amounts into what is owed and what is claimed for the closing row.
Table loanList(const Context &ctx, const LoanService &service)
{
    Table t;
    t.title = QStringLiteral("Кредити, лизинги и депозити");
    t.subtitle = QStringLiteral("погасителни планове към %1").arg(date(ctx.today));
    t.emptyText = QStringLiteral("Няма кредити, лизинги и депозити.");
    t.buttons = {Button{QStringLiteral("Нов договор"), QStringLiteral("form:loan:new"), true}};
    t.columns = {tableColumn(QStringLiteral("Договор"), 0, 1, false),
                 tableColumn(QStringLiteral("Вид"), 140, 1, false),
                 tableColumn(QStringLiteral("Главница"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Лихва, %"), 90, 0, true),
                 tableColumn(QStringLiteral("Неплатена главница"), 160, 0, true, true),
                 tableColumn(QStringLiteral("Следваща вноска"), 130, 1, false),
                 tableColumn(QStringLiteral("Сума, EUR"), 120, 0, true, true)};
    // Two sums are kept because the list mixes both directions. With 5000.00 unpaid on a borrowing
    // and 2000.00 on a contract of the other direction, the last row states both figures; a single
    // sum would hide which side owes what.
    Money debt;
    Money claims;
    for (const Loan &loan : service.list(false)) {
        const Money unpaid = service.outstanding(loan.id);
        // Empty when the service finds no next instalment; the row then shows a dash for the date
        // and nothing for the amount.
        const std::optional<LoanInstalment> next = service.nextDue(loan.id);
        Row row;
        row.rowKey = QStringLiteral("loan:%1").arg(loan.id);
        row.link = QStringLiteral("bank.ln:%1").arg(loan.id);
        // An instalment due today is already marked as a warning, since the comparison includes
        // equality. The amount beside it is principal and interest together, unlike the unpaid
        // column, which is principal alone.
        row.cells = {cell(loan.active ? loan.name : loan.name + QStringLiteral(" · спрян"),
                          loan.active ? QStringLiteral("bold") : QStringLiteral("muted")),
                     cell(LoanService::kindName(loan.kind), QStringLiteral("muted")),
                     cell(loan.principal.toString(), QStringLiteral("right")),
                     cell(loan.rate.toString(), QStringLiteral("right mono")),
                     cell(unpaid.toString(), QStringLiteral("right bold")),
                     next ? cell(date(next->due), next->due <= ctx.today ? QStringLiteral("mono warn") : QStringLiteral("mono"))
                          : cell(QStringLiteral("—"), QStringLiteral("mono")),
                     next ? cell((next->principal + next->interest).toString(), QStringLiteral("right")) : cell(QString())};
        if (LoanService::isBorrowing(loan.kind))
            debt += unpaid;
        else
            claims += unpaid;
        t.rows.append(row);
    }
    if (!t.rows.isEmpty()) {
        Row total;
        total.kind = QStringLiteral("total");
        // The text needs one cell because it holds both sums. The six blanks that follow bring the
        // row to seven cells, the number of columns above.
        total.cells = {cell(QStringLiteral("Дължим %1 · дължат ни %2").arg(debt.toString(), claims.toString()))};
        for (int i = 0; i < 6; ++i)
            total.cells.append(cell(QString()));
        t.rows.append(total);
    }
    return t;
}

// Shows a heading row, then the schedule in the order the service gives it, then the totals. The
// drawdown button is offered for kinds other than a lease while no live principal document exists.
Table loanCard(const Context &ctx, const LoanService &service, const Loan &loan)
{
    Table t;
    t.title = loan.name;
    t.buttons = {Button{QStringLiteral("Всички"), QStringLiteral("go:bank.ln"), false},
                 Button{QStringLiteral("Промени"), QStringLiteral("form:loan:%1").arg(loan.id), false},
                 Button{QStringLiteral("Нова лихва"), QStringLiteral("form:loanrate:%1").arg(loan.id), false},
                 Button{QStringLiteral("Нов план"), QStringLiteral("form:loanplan:%1").arg(loan.id), false}};
    // A deleted or reversed principal document leaves the loan without one,
    // so the drawdown can be made again.
    if (loan.kind != QLatin1String("lease") && !service.hasLivePrincipalDocument(loan))
        t.buttons.append(Button{loan.kind == QLatin1String("taken") ? QStringLiteral("Усвояване") : QStringLiteral("Предоставяне"),
                                QStringLiteral("form:loandraw:%1").arg(loan.id), true});
    t.columns = {tableColumn(QStringLiteral("Вноска"), 0, 1, false),
                 tableColumn(QStringLiteral("Главница"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Лихва"), 110, 0, true, true),
                 tableColumn(QStringLiteral("Общо, EUR"), 120, 0, true, true),
                 tableColumn(QStringLiteral("Остатък главница"), 150, 0, true, true),
                 tableColumn(QStringLiteral("Състояние"), 160, 1, false),
                 tableColumn(QString(), 90, 1, false)};
    Row section;
    section.kind = QStringLiteral("section");
    // The three values are filled in by one arg call, so none of them is searched again for place
    // markers. The lone percent sign is followed by a space, not a digit, and therefore stays as
    // text.
    section.cells = {cell(QStringLiteral("%1 · %2 % · неплатени %3 EUR")
                              .arg(LoanService::kindName(loan.kind), loan.rate.toString(),
                                   service.outstanding(loan.id).toString()),
                          QStringLiteral("bold"))};
    t.rows.append(section);
    // Sums over the whole schedule, paid instalments included, so the closing row gives the full
    // cost of the plan; the unpaid principal is the separate figure in the heading row.
    Money principal;
    Money interest;
    // Lets one row at most carry the payment button, namely the first instalment that is neither
    // paid, drafted nor empty. With the first paid, the second a draft and two more open, the
    // third gets the button and the fourth a blank cell, so payment from this card follows the
    // schedule.
    bool buttonGiven = false;
    for (const LoanInstalment &item : service.schedule(loan.id)) {
        Row row;
        row.docId = item.documentId;
        row.cells = {cell(QStringLiteral("%1 · %2").arg(item.number).arg(date(item.due)), QStringLiteral("mono")),
                     cell(item.principal.toString(), QStringLiteral("right")),
                     cell(item.interest.toString(), QStringLiteral("right")),
                     cell((item.principal + item.interest).toString(), QStringLiteral("right bold")),
                     cell(item.balance.toString(), QStringLiteral("right muted"))};
        // Paid, drafted and empty instalments are named one by one, and any other state falls into
        // the last branch as payable. A new state that must not offer payment therefore needs its
        // own branch here.
        if (item.state == QLatin1String("paid")) {
            row.cells << cell(QStringLiteral("платена"), QStringLiteral("ok")) << cell(QString());
        } else if (item.state == QLatin1String("draft")) {
            row.cells << cell(QStringLiteral("чернова"), QStringLiteral("warn")) << cell(QString());
        } else if (item.state == QLatin1String("empty")) {
            row.cells << cell(QStringLiteral("без сума"), QStringLiteral("muted")) << cell(QString());
        } else {
            // The due date itself already counts as fallen due, the same rule as in the list.
            row.cells << (item.due <= ctx.today ? cell(QStringLiteral("с настъпил падеж"), QStringLiteral("warn"))
                                                : cell(QStringLiteral("предстои"), QStringLiteral("muted")));
            if (!buttonGiven) {
                row.action = QStringLiteral("Плати");
                // Carries the id of the instalment, not of the loan, because the payment form
                // passes its argument on to LoanService::pay. The button stands where the other
                // rows have a blank seventh cell.
                row.key = QStringLiteral("form:loanpay:%1").arg(item.id);
                buttonGiven = true;
            } else {
                row.cells << cell(QString());
            }
        }
        principal += item.principal;
        interest += item.interest;
        t.rows.append(row);
    }
    // Added without a test for rows, unlike in the list: the heading row is there in any case, so
    // a contract without instalments shows totals of zero.
    Row total;
    total.kind = QStringLiteral("total");
    total.cells = {cell(QStringLiteral("Общо")), cell(principal.toString(), QStringLiteral("right")),
                   cell(interest.toString(), QStringLiteral("right")),
                   cell((principal + interest).toString(), QStringLiteral("right")), cell(QString()), cell(QString()),
                   cell(QString())};
    t.rows.append(total);
    return t;
}

} // namespace

// An argument that is not a positive decimal number, or an id that load does not find, falls
// through to the list, so the view has a table to return in each case.
Table loansView(const Context &ctx)
{
    const LoanService service(ctx.db, ctx.user);
    bool ok = false;
    const qint64 id = ctx.arg.toLongLong(&ok, 10);
    if (ok && id > 0) {
        if (const std::optional<Loan> loan = service.load(id))
            return loanCard(ctx, service, *loan);
    }
    return loanList(ctx, service);
}

// The sub-key is matched exactly, and the empty Builder tells the caller that the key is not
// served here, which leaves other "bank" sub-keys to other screens.
Builder loanBuilder(const QString &sub)
{
    if (sub == QLatin1String("ln"))
        return loansView;
    return Builder();
}

} // namespace tolmo::views
