/*
 * Describes the dialogs for deferrals, month-end accruals and loans as QVariantMaps of title,
 * subtitle, button and fields. deferralForms hands the list of form kinds to the catalogue
 * together with describeDeferralForm, which sends a key to the builder for its kind. A builder
 * reads the stored record through DeferralService or LoanService, or by a query, and fills the
 * fields from it or from defaults based on today or the period. The dialogs that act on an
 * existing loan fall back to closedLoanForm when the record they need is not there.
 */
#include "views/deferrals/DeferralForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo::forms {

namespace {

// Serves both a new loan and a stored one. The defaults are set first and a stored loan replaces
// them as a whole; an id that finds nothing leaves the defaults, so the dialog opens as for a new
// loan.
QVariantMap loanForm(const FormContext &ctx, const QString &argument)
{
    const LoanService service(ctx.db, ctx.user);
    Loan loan;
    loan.start = ctx.today;
    // addMonths stays within the shorter month: a loan started on 31 January 2026 gets 28 February
    // as its first due date.
    loan.firstDue = ctx.today.addMonths(1);
    if (argument != QLatin1String("new")) {
        if (const std::optional<Loan> stored = service.load(idOf(argument)))
            loan = *stored;
    }
    // The option "0" stands for no chosen account and matches a cashAccountId of 0. It is added
    // before the query so that it comes first in the list.
    QVariantList cash{makeOption(QStringLiteral("0"), QStringLiteral("банковата сметка по подразбиране"))};
    // The bank accounts and cash desks in the order of the cash-account
    // list; card settlements never pay an instalment.
    QSqlQuery accounts = ctx.db.exec(QStringLiteral(
        "SELECT id, name FROM cash_accounts WHERE active = 1 AND kind IN ('bank', 'cash') "
        "ORDER BY CASE kind WHEN 'bank' THEN 1 ELSE 2 END, is_default DESC, account_code"));
    while (accounts.next())
        cash.append(makeOption(accounts.value(0).toString(), accounts.value(1).toString()));
    // The first value of an option is the code compared with loan.kind, and isBorrowing takes the
    // same code. The label can be reworded freely, the code cannot.
    const QVariantList kinds{makeOption(QStringLiteral("taken"), QStringLiteral("Получен кредит")),
                             makeOption(QStringLiteral("lease"), QStringLiteral("Лизинг")),
                             makeOption(QStringLiteral("given"), QStringLiteral("Предоставен заем")),
                             makeOption(QStringLiteral("deposit"), QStringLiteral("Депозит"))};
    // By these labels, 1200.00 over 12 instalments under "linear" repays 100.00 of principal a
    // month, while "bullet" leaves the whole 1200.00 to the last one. An annuity keeps the sum of
    // principal and interest level instead.
    const QVariantList methods{makeOption(QStringLiteral("annuity"), QStringLiteral("Равни вноски")),
                               makeOption(QStringLiteral("linear"), QStringLiteral("Равни главници")),
                               makeOption(QStringLiteral("bullet"), QStringLiteral("Главницата накрая"))};
    // The choice changes the interest of a month. For 12000.00 at 6 % and a month of 31 days,
    // "month" gives 60.00, "act360" gives 12000 x 0.06 x 31 / 360 = 62.00, and "act365" gives
    // 61.15.
    const QVariantList bases{makeOption(QStringLiteral("month"), QStringLiteral("1/12 от годишната")),
                             makeOption(QStringLiteral("act360"), QStringLiteral("действителни дни / 360")),
                             makeOption(QStringLiteral("act365"), QStringLiteral("действителни дни / 365"))};
    // Month-end interest waits there for the instalment: a payable or a
    // receivable within a year, never the principal's account.
    QVariantList accrued = accountOptions(ctx.db, true);
    // The empty code means that no account was picked, and its label tells which one is then used
    // for which kind of loan. It goes in front of the real accounts so that the default is met
    // first.
    accrued.prepend(makeOption(QString(), QStringLiteral("— 499 за получен кредит, 498 за депозит или заем —")));
    // The combo values are passed as text in the same form as the option codes, hence
    // QString::number for the ids. A principal of zero is shown as a blank field, not as 0.00. An
    // id of 0 marks a loan not yet stored, and its active box starts ticked whatever the struct
    // holds.
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование (банка, номер на договора)"), loan.name,
                  QStringLiteral("text")),
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), loan.kind, QStringLiteral("combo"), kinds, true),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QString::number(loan.partnerId),
                  QStringLiteral("combo"), partnerOptions(ctx.db), true),
        makeField(QStringLiteral("principal"), QStringLiteral("Главница, EUR"),
                  loan.principal.cents == 0 ? QString() : loan.principal.toString(), QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("rate"), QStringLiteral("Годишна лихва, %"), loan.rate.toString(), QStringLiteral("text"),
                  {}, true),
        dateField(QStringLiteral("start"), QStringLiteral("Начална дата"), dateText(loan.start)),
        dateField(QStringLiteral("first"), QStringLiteral("Първа вноска на"), dateText(loan.firstDue)),
        makeField(QStringLiteral("count"), QStringLiteral("Брой месечни вноски"), QString::number(loan.instalments),
                  QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("method"), QStringLiteral("Погасяване"), loan.method, QStringLiteral("combo"), methods, true),
        makeField(QStringLiteral("basis"), QStringLiteral("Лихва за периода"), loan.dayBasis, QStringLiteral("combo"), bases,
                  true),
        makeField(QStringLiteral("account"), QStringLiteral("Плаща се от / постъпва в"), QString::number(loan.cashAccountId),
                  QStringLiteral("combo"), cash, true),
        makeField(QStringLiteral("principalAccount"), QStringLiteral("Сметка за главницата"), loan.principalAccount,
                  QStringLiteral("combo"), accountOptions(ctx.db, true), true),
        makeField(QStringLiteral("interestAccount"), QStringLiteral("Сметка за лихвите"), loan.interestAccount,
                  QStringLiteral("combo"), accountOptions(ctx.db, false), true),
        makeField(QStringLiteral("accruedAccount"), QStringLiteral("Сметка за начислените лихви"), loan.accruedAccount,
                  QStringLiteral("combo"), accrued, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активен"), loan.id == 0 ? true : loan.active,
                  QStringLiteral("check")),
    };
    return makeForm(loan.id != 0 ? loan.name : QStringLiteral("Нов кредит, лизинг или депозит"),
                    QStringLiteral("погасителният план се смята от главницата, годишната лихва и броя на месечните "
                                   "вноски; след първата платена вноска се променя само лихвата"),
                    QStringLiteral("Запиши"), fields);
}

// A dialog without fields whose button only closes it. The subtitle carries the reason why there
// is nothing to do, so the user gets an explanation instead of fields that lead nowhere.
QVariantMap closedLoanForm(const QString &title, const QString &subtitle)
{
    return makeForm(title, subtitle, QStringLiteral("Затвори"), {});
}

QVariantMap loanRateForm(const FormContext &ctx, const QString &argument)
{
    const LoanService service(ctx.db, ctx.user);
    const std::optional<Loan> loan = service.load(idOf(argument));
    // The loan is tested before its id is used. A missing loan and a loan whose instalments all
    // have documents both end with an empty next, and so in the same closed dialog.
    const std::optional<LoanInstalment> next = loan ? service.nextDue(loan->id) : std::nullopt;
    if (!loan || !next)
        return closedLoanForm(QStringLiteral("Нова лихва"), QStringLiteral("няма вноски без документ"));
    // With documents for instalments 1 to 4, the form proposes number 5, the earliest one that can
    // still be recalculated. The bare percent sign after %1 stays in the text, since arg replaces
    // only a percent sign followed by a place number.
    return makeForm(QStringLiteral("Нова лихва · %1").arg(loan->name),
                    QStringLiteral("сега %1 %. Вноските без документ от избраната нататък се смятат наново върху "
                                   "неплатената главница.")
                        .arg(loan->rate.toString()),
                    QStringLiteral("Преизчисли"),
                    {makeField(QStringLiteral("rate"), QStringLiteral("Годишна лихва, %"), loan->rate.toString(),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("from"), QStringLiteral("От вноска №"), QString::number(next->number),
                               QStringLiteral("text"), {}, true)});
}

// The bank's new plan, pasted from its table or typed, one instalment a
// line. It starts with the first instalment without a document.
QVariantMap loanPlanForm(const FormContext &ctx, const QString &argument)
{
    const LoanService service(ctx.db, ctx.user);
    const std::optional<Loan> loan = service.load(idOf(argument));
    if (!loan)
        return closedLoanForm(QStringLiteral("Нов план"), QStringLiteral("няма такъв договор"));
    // Unlike the form for a new rate, this one also opens when no instalment is left: the text is
    // then empty and the date is today.
    const std::optional<LoanInstalment> next = service.nextDue(loan->id);
    QString lines;
    // Only the instalments still without a document are offered for editing, chosen by number and
    // not by date. They are written as due date, principal and interest with semicolons between,
    // the layout the placeholder shows; a comma could not separate them, as it is the decimal sign
    // in the amounts.
    for (const LoanInstalment &row : service.schedule(loan->id)) {
        if (next && row.number >= next->number)
            lines += QStringLiteral("%1; %2; %3\n").arg(dateText(row.due), row.principal.toString(), row.interest.toString());
    }
    QVariantMap plan = makeField(QStringLiteral("plan"), QStringLiteral("Вноски: падеж; главница; лихва, по една на ред"),
                                 lines, QStringLiteral("lines"));
    plan.insert(QStringLiteral("placeholder"), QStringLiteral("15.01.2027; 590,27; 78,39"));
    // The proposed date is the earlier of the next due date and today. If the next instalment is
    // due on 15 March and today is 20 February, it is 20 February; if that instalment was due on
    // 15 January, it is 15 January, so the overdue one falls within the replaced part.
    return makeForm(QStringLiteral("Нов план · %1").arg(loan->name),
                    QStringLiteral("погасителният план на банката след предсрочно погасяване или ново споразумение: "
                                   "заменя вноските без документ от датата нататък. Главницата му е дължимата по "
                                   "книгите към датата."),
                    QStringLiteral("Замени плана"),
                    {dateField(QStringLiteral("from"), QStringLiteral("Важи от"),
                               dateText(next ? std::min(next->due, ctx.today) : ctx.today)),
                     plan});
}

QVariantMap loanDrawForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Loan> loan = LoanService(ctx.db, ctx.user).load(idOf(argument));
    if (!loan)
        return closedLoanForm(QStringLiteral("Главница"), QStringLiteral("няма такъв договор"));
    // The amount is the whole principal and appears only in the subtitle. There is no field for
    // it, so the user can change just the date and whether to post.
    const QString amount = loan->principal.toString();
    const bool borrowing = LoanService::isBorrowing(loan->kind);
    // The kind decides the direction. Borrowed money debits the bank and credits the principal's
    // account; money lent or deposited does the reverse. Both texts take the amount as %1 and the
    // account as %2, although the accounts stand in a different order. The date starts from the
    // loan's start, not from today.
    return makeForm(
        (borrowing ? QStringLiteral("Усвояване · %1") : QStringLiteral("Предоставяне · %1")).arg(loan->name),
        borrowing ? QStringLiteral("%1 EUR постъпват по сметката на договора: Дт банка / Кт %2").arg(amount, loan->principalAccount)
                  : QStringLiteral("%1 EUR излизат от сметката на договора: Дт %2 / Кт банка").arg(amount, loan->principalAccount),
        QStringLiteral("Създай документа"),
        {dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(loan->start)),
         makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true)});
}

QVariantMap loanPayForm(const FormContext &ctx, const QString &argument)
{
    // The argument is the id of a row in loan_schedule, not of a loan as in the other loan forms;
    // the loan is found from that row. The values are read by position below, so the order of the
    // selected columns must not change alone.
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT s.loan_id, s.no, s.due_date, s.principal_cents, s.interest_cents "
                                             "FROM loan_schedule s WHERE s.id = ?"),
                              {idOf(argument)});
    if (!q.next())
        return closedLoanForm(QStringLiteral("Вноска"), QStringLiteral("няма такава вноска"));
    const LoanService loans(ctx.db, ctx.user);
    const std::optional<Loan> loan = loans.load(q.value(0).toLongLong());
    // The principal is only told, not asked, while the interest can be corrected. If the plan says
    // 78.39 and 40.00 of it is already accrued, the user still enters 78.39: 40.00 is cleared and
    // 38.39 is new.
    QString subtitle = QStringLiteral("главница %1 EUR. Лихвата е по плана; ако банката е начислила друга сума, въведете нея.")
                           .arg(Money{q.value(3).toLongLong()}.toString());
    // The user enters the whole interest paid; the part already accrued is
    // cleared, not booked again, and saying so spares a worried correction.
    if (const Money accrued = loans.accruedInterest(q.value(0).toLongLong(), q.value(1).toInt()); accrued.cents > 0)
        subtitle += QStringLiteral(" От нея %1 EUR са начислени в края на предходни месеци и само се закриват.")
                        .arg(accrued.toString());
    // The name goes in last, so a percent sign with a digit in it is not taken for a place to
    // fill. The date starts from the instalment's due date, and the interest from the plan.
    return makeForm(QStringLiteral("Вноска %1 · %2").arg(q.value(1).toInt()).arg(loan ? loan->name : QString()),
                    subtitle,
                    QStringLiteral("Създай документа"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата на плащането"),
                               dateText(fromIsoDate(q.value(2).toString()))),
                     makeField(QStringLiteral("interest"), QStringLiteral("Лихва, EUR"),
                               Money{q.value(4).toLongLong()}.toString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"))});
}

QVariantMap deferralForm(const FormContext &ctx, const QString &argument)
{
    Deferral d;
    // A new deferral covers a year from the start of the period: from 1 March 2026 the end is 1
    // March 2027 less a day, 28 February 2027. The day is taken off because the end date belongs
    // to the deferral.
    d.start = ctx.period;
    d.end = ctx.period.addYears(1).addDays(-1);
    // An id that finds nothing leaves the defaults in place, and the dialog then opens as for a
    // new deferral.
    if (argument != QLatin1String("new")) {
        if (const std::optional<Deferral> stored = DeferralService(ctx.db, ctx.user).load(idOf(argument)))
            d = *stored;
    }
    const QVariantList kinds{makeOption(QStringLiteral("expense"), QStringLiteral("Разход за бъдещи периоди")),
                             makeOption(QStringLiteral("income"), QStringLiteral("Приход за бъдещи периоди"))};
    // By days, 365.00 over a common calendar year gives 31.00 for January and 28.00 for February;
    // by months both get about 30.42.
    const QVariantList methods{makeOption(QStringLiteral("months"), QStringLiteral("Поравно по месеци")),
                               makeOption(QStringLiteral("days"), QStringLiteral("По дните на всеки месец"))};
    // The record keeps the method as a flag, so byDays is turned into one of the two option codes
    // here. As with loans, a zero total is shown blank and a record with id 0 starts as active.
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Какво се разсрочва"), d.name, QStringLiteral("text")),
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), d.kind, QStringLiteral("combo"), kinds, true),
        makeField(QStringLiteral("total"), QStringLiteral("Сума, EUR"), d.total.cents == 0 ? QString() : d.total.toString(),
                  QStringLiteral("text"), {}, true),
        dateField(QStringLiteral("start"), QStringLiteral("От дата"), dateText(d.start)),
        dateField(QStringLiteral("end"), QStringLiteral("До дата"), dateText(d.end)),
        makeField(QStringLiteral("method"), QStringLiteral("Как се дели"), d.byDays ? QStringLiteral("days") : QStringLiteral("months"),
                  QStringLiteral("combo"), methods, true),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QString::number(d.partnerId), QStringLiteral("combo"),
                  partnerOptions(ctx.db), true),
        makeField(QStringLiteral("balance"), QStringLiteral("Балансова сметка, по която чака"), d.balanceAccount,
                  QStringLiteral("combo"), accountOptions(ctx.db, true)),
        makeField(QStringLiteral("result"), QStringLiteral("Сметка за разхода или прихода"), d.resultAccount,
                  QStringLiteral("combo"), accountOptions(ctx.db, false)),
        makeField(QStringLiteral("active"), QStringLiteral("Активно"), d.id == 0 ? true : d.active, QStringLiteral("check")),
    };
    return makeForm(d.id != 0 ? d.name : QStringLiteral("Ново разсрочване"),
                    QStringLiteral("сумата чака по балансова сметка и месец по месец става разход или приход: „Отчети › "
                                   "Още › Разсрочвания › Признай за месеца“. Документът, с който сумата е отишла по "
                                   "балансовата сметка, се въвежда отделно."),
                    QStringLiteral("Запиши"), fields);
}

// Takes no argument, since an accrual is always entered anew and never reopened from this form.
QVariantMap accrualForm(const FormContext &ctx)
{
    // The accrual falls on the last day of the period's month and the reversal on the day after.
    // For a period of 1 February 2026 that is 28 February and 1 March, so the two entries land in
    // different months.
    const QDate end = ctx.period.addMonths(1).addDays(-1);
    // One list serves both the debit and the credit field, so the accounts are read once.
    const QVariantList accounts = accountOptions(ctx.db, false);
    // The posting box starts ticked here, unlike in the loan payment and drawing forms, and covers
    // the accrual only: the reversal stays a draft, as the subtitle says. Both accounts and the
    // amount start blank, so nothing is proposed that the user did not choose.
    return makeForm(QStringLiteral("Начисление"),
                    QStringLiteral("разход или приход за месеца, за който документът още не е дошъл. Създават се две "
                                   "статии: начислението и обратната му на по-късна дата (чернова)."),
                    QStringLiteral("Създай"),
                    {makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("text")),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата на начислението"), dateText(end)),
                     dateField(QStringLiteral("reverse"), QStringLiteral("Обратна статия на"), dateText(end.addDays(1))),
                     makeField(QStringLiteral("debit"), QStringLiteral("Дебит"), QString(), QStringLiteral("combo"), accounts, true),
                     makeField(QStringLiteral("credit"), QStringLiteral("Кредит"), QString(), QStringLiteral("combo"), accounts, true),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи начислението веднага"), true,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QStringLiteral("0"),
                               QStringLiteral("combo"), partnerOptions(ctx.db))});
}

// Sends a key to its builder by kind alone; what the argument means, a record's id, an
// instalment's id or "new", is left to the builder.
QVariantMap describeDeferralForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("deferral"))
        return deferralForm(ctx, key.argument);
    if (key.kind == QLatin1String("accrual"))
        return accrualForm(ctx);
    if (key.kind == QLatin1String("loan"))
        return loanForm(ctx, key.argument);
    if (key.kind == QLatin1String("loanrate"))
        return loanRateForm(ctx, key.argument);
    if (key.kind == QLatin1String("loandraw"))
        return loanDrawForm(ctx, key.argument);
    if (key.kind == QLatin1String("loanplan"))
        return loanPlanForm(ctx, key.argument);
    // The last kind, "loanpay", is not compared. A kind added to the list in deferralForms without
    // a branch above would end up here, with its argument read as the id of an instalment.
    return loanPayForm(ctx, key.argument);
}

} // namespace

const AreaForms &deferralForms()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The names must be spelled exactly as in the comparisons of describeDeferralForm.
    static const AreaForms forms{{QStringLiteral("deferral"), QStringLiteral("accrual"), QStringLiteral("loan"), QStringLiteral("loanrate"), QStringLiteral("loandraw"),
                                  QStringLiteral("loanpay"), QStringLiteral("loanplan")},
                                 describeDeferralForm};
    return forms;
}

} // namespace tolmo::forms
