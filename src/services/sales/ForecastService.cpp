#include "services/sales/ForecastService.h"

#include "data/Database.h"
#include "services/common/PaymentDays.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"

#include <QSet>
#include <QSqlQuery>

namespace tolmo {

ForecastService::ForecastService(const Database &database) : db(database) {}

CashForecast ForecastService::cash(const QDate &date, int weeks) const
{
    CashForecast f;
    f.date = date;
    // Each ledger account once, however many desks share it; card terminals
    // hold no money of the company's own.
    QSet<QString> seen;
    QStringList accounts;
    QSqlQuery q = db.exec(QStringLiteral("SELECT account_code FROM cash_accounts WHERE active = 1 AND kind <> 'pos' ORDER BY id"));
    while (q.next()) {
        const QString account = q.value(0).toString();
        if (seen.contains(account))
            continue;
        seen.insert(account);
        accounts << account;
    }
    if (!accounts.isEmpty()) {
        const QHash<QString, Money> balances = Ledger(db).balances(accounts, date);
        for (const QString &account : std::as_const(accounts))
            f.cash += balances.value(account);
    }
    if (weeks <= 0)
        return f;
    for (int k = 0; k < weeks; ++k) {
        ForecastWeek w;
        w.from = date.addDays(1 + 7 * k);
        w.to = w.from.addDays(6);
        f.weeks.append(w);
    }
    const QDate firstEnd = f.weeks.first().to;
    const QDate horizon = f.weeks.last().to;
    // Money due on a day off comes on the next working day (ЗЗД, чл. 72,
    // ал. 2): the week of a due date is the week of that expected day, and
    // what was expected by the date itself is in the first week. -1 beyond
    // the horizon.
    const PaymentDays days = PaymentDays::around(db, date);
    auto weekOf = [&](const QDate &due) {
        const QDate expected = days.lastDayToPay(due);
        if (!expected.isValid() || expected <= firstEnd)
            return 0;
        if (expected > horizon)
            return -1;
        return int(f.weeks.first().from.daysTo(expected) / 7);
    };
    // What is owed as the ageing has it on the date: a payment that named no
    // invoice has lowered what its partner owes, and an opening balance no
    // invoice details is owed too.
    const ReceivablesService receivables(db, QString());
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable}) {
        for (const OpenItem &item : receivables.itemsAsOf(side, date)) {
            const Money open = item.amount - item.paid;
            if (item.reversed || open.cents <= 0)
                continue;
            const int week = weekOf(item.dueDate);
            if (week < 0)
                continue;
            const bool receivable = side == SettlementSide::Receivable;
            (receivable ? f.weeks[week].receipts : f.weeks[week].payments) += open;
            // Overdue as the notice and the ageing count it: from the day
            // after the last day to pay (ЗЗД, чл. 72), not on that day.
            if (days.daysLate(item.dueDate, date) > 0)
                (receivable ? f.dueReceivables : f.duePayables) += open;
        }
    }
    // An instalment is paid once its document is posted, and due again
    // when a storno reverses that document, as the loan's own schedule
    // shows it.
    QSqlQuery loans = db.exec(QStringLiteral(
        "SELECT l.kind, s.due_date, s.principal_cents + s.interest_cents FROM loan_schedule s JOIN loans l ON l.id = s.loan_id "
        "WHERE l.active = 1 AND NOT EXISTS (SELECT 1 FROM documents d WHERE d.id = s.document_id AND d.status = 'posted' "
        "AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id)) "
        "ORDER BY l.id, s.no"));
    while (loans.next()) {
        const int week = weekOf(fromIsoDate(loans.value(1).toString()));
        if (week < 0)
            continue;
        const QString kind = loans.value(0).toString();
        const Money amount{loans.value(2).toLongLong()};
        if (kind == QLatin1String("taken") || kind == QLatin1String("lease"))
            f.weeks[week].loans += amount;
        else
            f.weeks[week].loans -= amount;
    }
    Money balance = f.cash;
    for (ForecastWeek &w : f.weeks) {
        balance = balance + w.receipts - w.payments - w.loans;
        w.balance = balance;
    }
    return f;
}

} // namespace tolmo
