/*
 * Builds the tables of the bank area: the bank and cash books, the bank reconciliation, the list
 * of accounts and desks, and the payments to the budget. bankBuilder maps the part of a view key
 * after "bank." to a function that reads the database through the services and returns a finished
 * Table. Both books choose their account with shownAccount and share bookTable, then add their own
 * chips and buttons. Nothing is written here: rows and buttons carry string keys such as "go:",
 * "form:" and "budgetpay:", and those must match the names bankBuilder, submitBankForm and the
 * registered verbs expect.
 */
#include "views/bank/BankViews.h"

#include "data/Database.h"
#include "services/bank/CashAccountService.h"
#include "services/bank/BankService.h"
#include "services/bank/PaymentApproval.h"
#include "services/common/Identifiers.h"
#include "services/ledger/Ledger.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo::views {

namespace {

// Balances run to the end of the period's year, not to the end of the period: a period starting on
// 1 March 2025 gives 31 December 2025.
QDate yearEnd(const Context &ctx)
{
    return QDate(ctx.period.year(), 12, 31);
}

// The account a view of the kind shows: the one the key names when it is of
// that kind (active or not), else the kind's default.
std::optional<CashAccount> shownAccount(const Context &ctx, const QString &kind)
{
    // An empty or non-numeric argument leaves ok false and goes straight to the default.
    const CashAccountService service(ctx.db, ctx.user);
    bool ok = false;
    const qint64 id = ctx.arg.toLongLong(&ok);
    if (ok) {
        // The kind is compared because one lookup serves desks, bank accounts and card terminals
        // alike: the id of a cash desk in a bank view must not open the desk's book under bank
        // headings.
        if (const std::optional<CashAccount> named = service.account(id); named && named->kind == kind)
            return named;
    }
    // There may be no default either, so callers test the result and show noAccountTable instead.
    return service.defaultOf(kind);
}

Table noAccountTable(const QString &title, const QString &noun)
{
    Table t;
    t.title = title;
    // The table has no rows, only one untitled column and the empty text; its button leads to the
    // view where an account can be added.
    t.columns = {Column{QString(), 0, 1, false}};
    t.buttons = {Button{QStringLiteral("Сметки и каси"), QStringLiteral("go:bank.a"), true}};
    t.emptyText = QStringLiteral("Няма %1. Добавете я от „Сметки и каси“.").arg(noun);
    return t;
}

void accountButtons(Table &table, const Database &db, const QString &kind, const QString &sub, qint64 currentId)
{
    const QList<CashAccount> accounts = CashAccountService(db, QString()).accounts(kind, true);
    // The count includes the account on show when it is in the list. With four accounts the other
    // three get buttons; with five none does, and the button to the full list below is the way to
    // switch.
    if (accounts.size() <= 4) {
        for (const CashAccount &a : accounts) {
            if (a.id == currentId)
                continue;
            // A name of 22 characters stays whole; one of 23 is cut to 21 plus the ellipsis, so a
            // label is never longer than 22.
            const QString label = a.name.size() <= 22 ? a.name : a.name.left(21) + QStringLiteral("…");
            // The key repeats the caller's own view, for example "go:bank.r:7", so switching
            // accounts in the reconciliation stays in the reconciliation.
            table.buttons.append(Button{label, QStringLiteral("go:bank.%1:%2").arg(sub).arg(a.id), false});
        }
    }
    table.buttons.append(Button{QStringLiteral("Сметки и каси"), QStringLiteral("go:bank.a"), false});
}

// The balance of the account in its own currency at the date.
Money foreignBalance(const Database &db, const QString &account, const QString &currency, const QDate &date)
{
    // Debits to the account add and credits subtract, in the cents of the entry's own currency: a
    // debit of 500.00 and a credit of 120.00 give 380.00. Drafts are left out by the status test,
    // and COALESCE turns the NULL that SUM gives over no rows into 0. The placeholders are
    // positional, which is why the account is bound three times before the currency.
    const QVariant sum = db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.fx_amount_cents ELSE -e.fx_amount_cents END), 0) "
                       "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' "
                       "AND (e.debit_code = ? OR e.credit_code = ?) AND e.currency = ? AND d.doc_date BETWEEN ? AND ?"),
        {account, account, account, currency, isoDate(QDate(date.year(), 1, 1)), isoDate(date)});
    return Money{sum.toLongLong()};
}

// Shared body of the bank and the cash book: an opening row, one row per ledger line with a
// running balance, and a total row, followed by the chips. The callers pass only wording, so a
// change to the arithmetic here changes both books.
Table bookTable(const Context &ctx, const QString &account, const QString &title, const QString &subtitle,
                const QString &debitTitle, const QString &creditTitle, const QString &balanceWord)
{
    Table t;
    t.title = title;
    t.subtitle = subtitle;
    t.columns = {
        Column{QStringLiteral("Дата"), 92, 1, false},
        Column{QStringLiteral("Документ"), 100, 1, false},
        Column{QStringLiteral("Основание"), 0, 1, false},
        Column{QStringLiteral("Кор. сметка"), 96, 1, false},
        Column{debitTitle, 124, 0, true, true},
        Column{creditTitle, 124, 0, true, true},
        Column{QStringLiteral("Салдо"), 150, 0, true, true},
    };
    // The book starts at the period's date but ends with the year, so the opening balance is the
    // one at the period's start, not necessarily that of 1 January.
    const QDate from = ctx.period;
    const QDate to = yearEnd(ctx);
    const Ledger ledger(ctx.db);
    const Turnover turnover = ledger.turnover(account, from, to);
    Row opening;
    opening.cells = {cell(QString()), cell(QString()), cell(QStringLiteral("Начално салдо"), QStringLiteral("muted")),
                     cell(QString()), cell(QString()), cell(QString()),
                     cell(balanceText(turnover.opening.cents), QStringLiteral("right bold"))};
    t.rows.append(opening);
    // Starts from the opening so that each row shows the balance after its own line: opening
    // 100.00, a debit of 50.00 and a credit of 30.00 show 150.00 and then 120.00.
    Money running = turnover.opening;
    for (const LedgerLine &line : ledger.lines(account, from, to)) {
        running += line.debit ? line.amount : -line.amount;
        Row row;
        // Ties the row to the document the line comes from; the opening and total rows leave it
        // unset.
        row.docId = line.documentId;
        row.cells = {cell(date(line.date), QStringLiteral("mono")), cell(line.reference, QStringLiteral("mono")),
                     cell(line.note), cell(line.account, QStringLiteral("mono bold")),
                     cell(line.debit ? line.amount.toString() : QString(), QStringLiteral("right")),
                     cell(line.debit ? QString() : line.amount.toString(), QStringLiteral("right")),
                     cell(balanceText(running.cents), QStringLiteral("right bold"))};
        t.rows.append(row);
    }
    // Computed from the turnover and not taken from running. The last line's balance equals it as
    // long as turnover() and lines() are asked for the same account and dates, so change from and
    // to for both together.
    const Money closing = turnover.opening + turnover.debit - turnover.credit;
    Row total;
    total.kind = QStringLiteral("total");
    total.cells = {cell(QString()), cell(QString()), cell(QStringLiteral("Обороти и крайно салдо")), cell(QString()),
                   cell(turnover.debit.toString(), QStringLiteral("right")),
                   cell(turnover.credit.toString(), QStringLiteral("right")),
                   cell(balanceText(closing.cents), QStringLiteral("right"))};
    t.rows.append(total);
    // The flag is set only for a balance below zero; a zero balance gives a plain chip.
    t.chips.append(Chip{balanceWord + QLatin1Char(' ') + balanceText(closing.cents), closing.cents < 0});
    // The year's opening is the year before's closing as its documents now
    // stand: openings carried (provisionally, say) before a later change to
    // that year no longer are, and the book says so.
    const int year = from.year();
    // The comparison is made only if the previous year holds something for the account, either an
    // opening balance or a posted entry on its debit or credit side. Without this test an account
    // whose books begin this year would have its entered opening compared with a year that has no
    // data. The fiscal year and both date bounds are those of year - 1.
    if (ctx.db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ? AND account_code = ?) "
                                     "OR EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id "
                                     "WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? "
                                     "AND ? IN (e.debit_code, e.credit_code))"),
                      {year - 1, account, isoDate(QDate(year - 1, 1, 1)), isoDate(QDate(year - 1, 12, 31)), account})
            .toBool()) {
        // The turnover of the single day 1 January is asked for only to read its opening. The
        // opening computed earlier belongs to the period's start and may already include movements
        // of this year.
        const Money stored = ledger.turnover(account, QDate(year, 1, 1), QDate(year, 1, 1)).opening;
        const Money before = ledger.balance(account, QDate(year - 1, 12, 31));
        // A difference of one cent is enough. The chip names both figures, so a carried 1000.00
        // against a recomputed 1050.00 can be seen without opening the previous year.
        if (stored != before)
            t.chips.append(Chip{QStringLiteral("Началното салдо %1 не е салдото към 31.12.%2 (%3): прехвърлете салдата на %2 г. "
                                               "отново")
                                    .arg(balanceText(stored.cents), QString::number(year - 1), balanceText(before.cents)),
                                true});
    }
    return t;
}

Table bankBookView(const Context &ctx)
{
    const std::optional<CashAccount> account = shownAccount(ctx, QStringLiteral("bank"));
    if (!account)
        return noAccountTable(QStringLiteral("Банкова сметка"), QStringLiteral("банкова сметка"));
    QString subtitle;
    // The IBAN part brings its own separator, so an account without one gets a subtitle that
    // begins with the ledger account.
    if (!account->iban.isEmpty())
        subtitle = QStringLiteral("IBAN %1 · ").arg(iban::format(account->iban));
    subtitle += QStringLiteral("сметка %1 · %2").arg(account->accountCode, account->currency);
    Table t = bookTable(ctx, account->accountCode, account->name, subtitle, QStringLiteral("Постъпления"),
                        QStringLiteral("Плащания"), QStringLiteral("Салдо"));
    // The book's columns show the ledger amounts; for an account in another currency this chip
    // adds the balance in that currency at the same closing date.
    if (account->currency != QLatin1String("EUR"))
        t.chips.append(Chip{QStringLiteral("%1 %2")
                                .arg(foreignBalance(ctx.db, account->accountCode, account->currency, yearEnd(ctx)).toString(),
                                     account->currency),
                            false});
    accountButtons(t, ctx.db, QStringLiteral("bank"), QStringLiteral("b"), account->id);
    return t;
}

Table cashBookView(const Context &ctx)
{
    const std::optional<CashAccount> desk = shownAccount(ctx, QStringLiteral("cash"));
    if (!desk)
        return noAccountTable(QStringLiteral("Касова книга"), QStringLiteral("каса"));
    QString subtitle = QStringLiteral("сметка %1 · %2").arg(desk->accountCode, desk->currency);
    // A desk without a limit is different from one with a limit of zero: the first shows no limit
    // at all, the second shows it and is exceeded by any positive balance.
    if (desk->cashLimit)
        subtitle += QStringLiteral(" · лимит на наличността %1").arg(desk->cashLimit->toString());
    Table t = bookTable(ctx, desk->accountCode, QStringLiteral("Касова книга · %1").arg(desk->name), subtitle,
                        QStringLiteral("Приход"), QStringLiteral("Разход"), QStringLiteral("Наличност"));
    // Taken at the year's end, the date to which the book itself runs.
    const Money balance = Ledger(ctx.db).balance(desk->accountCode, yearEnd(ctx));
    // Exactly at the limit there is no chip. With a limit of 1000.00 and a balance of 1250.00 the
    // chip reports 250.00 over.
    if (desk->cashLimit && balance > *desk->cashLimit)
        t.chips.append(Chip{QStringLiteral("Над лимита с %1").arg((balance - *desk->cashLimit).toString()), true});
    if (desk->currency != QLatin1String("EUR"))
        t.chips.append(Chip{QStringLiteral("%1 %2")
                                .arg(foreignBalance(ctx.db, desk->accountCode, desk->currency, yearEnd(ctx)).toString(),
                                     desk->currency),
                            false});
    accountButtons(t, ctx.db, QStringLiteral("cash"), QStringLiteral("c"), desk->id);
    return t;
}

Row reconciliationRow(const QString &label, Money amount, const QString &status, const QString &style)
{
    Row row;
    row.cells = {cell(label), cell(amount.toString(), QStringLiteral("right")), cell(status, style)};
    return row;
}

Table reconciliationView(const Context &ctx)
{
    const std::optional<CashAccount> account = shownAccount(ctx, QStringLiteral("bank"));
    if (!account)
        return noAccountTable(QStringLiteral("Банково равнение"), QStringLiteral("банкова сметка"));
    // The reconciliation works by ledger account code, not by the id of the bank account, and
    // takes no period from the view: the statement found by the service sets the date.
    const BankReconciliation r = BankService(ctx.db, ctx.user).reconcile(account->accountCode);
    Table t;
    t.title = QStringLiteral("Банково равнение · %1").arg(account->name);
    t.subtitle = r.hasStatement ? QStringLiteral("сметка %1 към %2").arg(account->accountCode, date(r.statementDate))
                                : QStringLiteral("сметка %1").arg(account->accountCode);
    t.emptyText = QStringLiteral("Няма импортирано банково извлечение за тази сметка. Използвайте „Импорт на извлечение“ "
                                 "(CAMT.053, MT940 или CSV).");
    // Buttons and columns are filled before the early return, so an account without a statement
    // still shows the way to the other accounts along with the empty text.
    accountButtons(t, ctx.db, QStringLiteral("bank"), QStringLiteral("r"), account->id);
    t.columns = {Column{QStringLiteral("Показател"), 0, 1, false}, Column{QStringLiteral("Сума, EUR"), 170, 0, true, true},
                 Column{QStringLiteral("Статус"), 320, 1, false}};
    // Without a statement there is no closing balance to compare with; rows built from it would
    // hide the empty text and present a difference that means nothing.
    if (!r.hasStatement)
        return t;
    // What neither the posted books nor the drafts from the statement explain. Closing 1000.00,
    // books 800.00 and drafts 200.00 leave 0.00; with drafts of 150.00 the unexplained 50.00
    // remains. A negative result means books and drafts together exceed the bank's figure.
    const Money difference = r.closing - r.bookBalance - r.draftMovement;
    t.rows.append(reconciliationRow(QStringLiteral("Салдо по последното банково извлечение"), r.closing,
                                    QStringLiteral("извлечение %1 · %2").arg(r.statementRef, r.fileName), QStringLiteral("muted")));
    t.rows.append(reconciliationRow(
        QStringLiteral("Счетоводно салдо по сметка %1 към %2").arg(account->accountCode, date(r.statementDate)), r.bookBalance,
        QString(), QString()));
    // Tested against zero and not by sign, because drafts can move the balance either way.
    const bool draft = r.draftMovement.cents != 0;
    t.rows.append(reconciliationRow(QStringLiteral("Движения от извлечението, още в чернова"), r.draftMovement,
                                    draft ? QStringLiteral("черновата чака осчетоводяване") : QStringLiteral("няма"),
                                    draft ? QStringLiteral("warn") : QStringLiteral("ok")));
    QString status = QStringLiteral("Неравнено");
    QString style = QStringLiteral("warn");
    // A zero difference is not yet a finished reconciliation: if it is reached only with the help
    // of drafts, the status stays a warning and asks for them to be posted. In the example of
    // 800.00 plus 200.00 the books still lack the 200.00.
    if (difference.cents == 0) {
        status = draft ? QStringLiteral("Осчетоводете черновата") : QStringLiteral("Равнено ✓");
        style = draft ? QStringLiteral("warn") : QStringLiteral("ok");
    }
    Row last = reconciliationRow(QStringLiteral("Неизяснена разлика"), difference, status, style);
    last.kind = QStringLiteral("total");
    t.rows.append(last);
    return t;
}

Table cashAccountsView(const Context &ctx)
{
    const CashAccountService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Сметки и каси");
    t.buttons = {Button{QStringLiteral("Контрол на касата"), QStringLiteral("form:cashctl"), false},
                 Button{QStringLiteral("Нова каса"), QStringLiteral("form:cashacc:new:cash"), false},
                 Button{QStringLiteral("Карти и ПОС"), QStringLiteral("form:cashacc:new:pos"), false},
                 Button{QStringLiteral("Нова банкова сметка"), QStringLiteral("form:cashacc:new:bank"), true}};
    t.columns = {Column{QStringLiteral("Вид"), 130, 1, false},
                 Column{QStringLiteral("Наименование"), 0, 1, false},
                 Column{QStringLiteral("Сметка"), 80, 1, false},
                 Column{QStringLiteral("IBAN / лимит / постъпва в"), 0, 1, false},
                 Column{QStringLiteral("Валута"), 70, 1, false},
                 Column{QStringLiteral("Салдо"), 140, 0, true, true},
                 Column{QString(), 100, 1, false}};
    const Ledger ledger(ctx.db);
    for (const CashAccount &a : service.accounts(QString(), false)) {
        QString name = a.name;
        if (a.isDefault)
            name += QStringLiteral(" · по подразбиране");
        if (!a.active)
            name += QStringLiteral(" (неактивна)");
        // One column serves three kinds: a bank account shows IBAN and BIC, a desk its limit, and
        // a card terminal the account its money arrives in with the fee account. If the settlement
        // account is not found, the cell stays empty.
        QString particulars;
        if (a.kind == QLatin1String("bank")) {
            particulars = a.iban.isEmpty() ? QStringLiteral("без IBAN")
                                           : iban::format(a.iban) + (a.bic.isEmpty() ? QString() : QStringLiteral(" · ") + a.bic);
        } else if (a.kind == QLatin1String("cash")) {
            particulars = a.cashLimit ? QStringLiteral("лимит %1").arg(a.cashLimit->toString())
                                      : QStringLiteral("без лимит на наличността");
        } else if (const std::optional<CashAccount> settle = service.account(a.settleAccountId)) {
            particulars = QStringLiteral("%1 · такса по сметка %2").arg(settle->name, a.feeAccount);
        }
        Row row;
        // The form kind and the id: submitBankForm gets the kind "cashacc" with this id as
        // argument and so updates the stored account, where the "new:" keys of the buttons above
        // create one.
        row.rowKey = QStringLiteral("cashacc:%1").arg(a.id);
        row.cells = {cell(CashAccountService::kindName(a.kind), a.active ? QString() : QStringLiteral("muted")),
                     cell(name, a.active ? QStringLiteral("bold") : QStringLiteral("muted")),
                     cell(a.accountCode, QStringLiteral("mono")), cell(particulars, QStringLiteral("muted")),
                     cell(a.currency, QStringLiteral("mono")),
                     cell(balanceText(ledger.balance(a.accountCode, yearEnd(ctx)).cents), QStringLiteral("right"))};
        // A card terminal has no book view here, so its action opens the settlement form. The
        // other kinds go to their book, "bank" to "b" and the rest to "c"; the id in the key lets
        // shownAccount open even an inactive account.
        if (a.kind == QLatin1String("pos")) {
            row.action = QStringLiteral("Отчети");
            row.key = QStringLiteral("form:possettle:%1").arg(a.id);
        } else {
            row.action = QStringLiteral("Движения");
            row.key = QStringLiteral("go:bank.%1:%2").arg(a.kind == QLatin1String("bank") ? QStringLiteral("b") : QStringLiteral("c")).arg(a.id);
        }
        t.rows.append(row);
    }
    return t;
}

Row bankSectionRow(const QString &title)
{
    Row row;
    row.kind = QStringLiteral("section");
    // Six cells, one for each column of the budget payments table; a column added there needs a
    // cell here too.
    row.cells = {cell(QString()), cell(title), cell(QString()), cell(QString()), cell(QString()), cell(QString())};
    return row;
}

Table budgetPaymentsView(const Context &ctx)
{
    const CashAccountService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Плащания към бюджета");
    t.subtitle = QStringLiteral("влизат в SEPA файла заедно с плащанията към доставчици · двойно щракване върху сметка на "
                                "НАП сменя нейния IBAN");
    t.buttons = {Button{QStringLiteral("SEPA файл"), QStringLiteral("ui:sepa"), false},
                 Button{QStringLiteral("Ново плащане"), QStringLiteral("form:budgetpay:new"), true}};
    t.columns = {Column{QStringLiteral("Създадено"), 110, 1, false}, Column{QStringLiteral("За какво"), 0, 2, false},
                 Column{QStringLiteral("Основание"), 0, 2, false},   Column{QStringLiteral("Сума, EUR"), 120, 0, true, true},
                 Column{QStringLiteral("Състояние"), 230, 1, false}, Column{QString(), 90, 1, false}};
    t.rows.append(bankSectionRow(QStringLiteral("Сметки на НАП")));
    for (const BudgetAccount &a : service.budgetAccounts()) {
        Row row;
        // The account's code becomes the argument under which submitBankForm saves the new IBAN
        // through saveBudgetAccount, so the code must go into the key unchanged.
        row.rowKey = QStringLiteral("budgetacc:") + a.code;
        row.cells = {cell(QString()), cell(a.name), cell(iban::format(a.iban), QStringLiteral("mono")), cell(QString()),
                     cell(a.source, QStringLiteral("muted")), cell(QString())};
        t.rows.append(row);
    }
    t.rows.append(bankSectionRow(QStringLiteral("Плащания")));
    const QList<BudgetPayment> payments = service.budgetPayments(false);
    // The section headings are always present, so the table is never without rows; an ordinary row
    // has to say that there are no payments.
    if (payments.isEmpty()) {
        Row row;
        row.cells = {cell(QString()), cell(QStringLiteral("Няма наредени плащания към бюджета."), QStringLiteral("muted")),
                     cell(QString()), cell(QString()), cell(QString()), cell(QString())};
        t.rows.append(row);
    }
    // A payment is in one of three states, and each row offers at most one action: exported offers
    // none, waiting for approval offers approval, and approved but not yet exported offers
    // cancellation.
    for (const BudgetPayment &p : payments) {
        Row row;
        const bool exported = p.exportedAt.isValid();
        // The payee the file will carry is the one the payment was ordered with.
        row.cells = {cell(p.createdAt.date().toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("mono")),
                     cell(p.accountName), cell(p.basis), cell(p.amount.toString(), QStringLiteral("right bold")),
                     exported ? cell(QStringLiteral("във файл от %1").arg(p.exportedAt.date().toString(QStringLiteral("dd.MM.yyyy"))),
                                     QStringLiteral("ok"))
                              : cell(QStringLiteral("чака файл"), QStringLiteral("warn"))};
        // The five cells set so far cover the data columns. An exported payment gets an empty
        // sixth cell in place of an action; the other two branches set an action instead. The
        // approval branch replaces cell 4, the state, so the order of the cells matters to it.
        if (exported) {
            row.cells.append(cell(QString()));
        } else if (!approval::isApproved(ctx.db, ApprovedTable::BudgetPayments, p.id)) {
            // Payments to the budget wait for the same approval as payment orders;
            // the approver sees the payee and IBAN the file will carry.
            row.cells[4] = cell(QStringLiteral("чака файл · %1 · %2, %3")
                                    .arg(approval::state(ctx.db, ApprovedTable::BudgetPayments, p.id), p.payee,
                                         iban::format(p.iban)),
                                QStringLiteral("warn"));
            row.action = QStringLiteral("Одобри");
            // Must keep the prefix registered for the verb, with the id as the third part:
            // "budgetpay:approve:12" is read with key.id(2) as 12. The delete key below follows
            // the same pattern.
            row.key = QStringLiteral("budgetpay:approve:%1").arg(p.id);
        } else {
            row.action = QStringLiteral("Откажи");
            row.key = QStringLiteral("budgetpay:delete:%1").arg(p.id);
            // Cancelling asks first, naming the amount; approving sets no such question.
            row.confirmTitle = QStringLiteral("Отказ от плащане");
            row.confirmText = QStringLiteral("Плащането от %1 EUR към бюджета няма да влезе във файла за банката.").arg(p.amount.toString());
            row.confirmOk = QStringLiteral("Откажи плащането");
            row.confirmUndoes = true;
        }
        t.rows.append(row);
    }
    return t;
}

} // namespace

// The names compared here are the second half of the keys used elsewhere: "go:bank.b:7" leads to
// "b", and the form for a new budget payment returns to "bank.bp". Renaming one means changing the
// keys that the buttons, rows and forms build.
Builder bankBuilder(const QString &sub)
{
    if (sub == QLatin1String("b"))
        return bankBookView;
    if (sub == QLatin1String("c"))
        return cashBookView;
    if (sub == QLatin1String("r"))
        return reconciliationView;
    if (sub == QLatin1String("a"))
        return cashAccountsView;
    if (sub == QLatin1String("bp"))
        return budgetPaymentsView;
    // An unknown name gives an empty Builder, which the caller must test before calling, since
    // invoking an empty std::function throws.
    return Builder();
}

} // namespace tolmo::views
