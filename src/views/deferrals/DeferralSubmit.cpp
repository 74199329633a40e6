/*
 * Turns the submitted values of the loan, deferral and accrual forms into calls on LoanService and
 * DeferralService, and the outcome into the map that answers the form. Control enters at the
 * dispatcher at the bottom, which picks a handler by the form key's kind and hands it the key's
 * argument where the form concerns a stored record. Amounts and rates are parsed first, and a
 * failed parse returns an error answer before the service is asked to change anything. The
 * handlers keep no state between calls, so everything they need comes from the context, the key
 * and the values.
 */
#include "views/deferrals/DeferralForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// Serves both creation and editing: the argument "new" starts from a blank Loan, while an id
// starts from the stored one. Loading first matters because the assignments below overwrite just
// the fields that the form carries; whatever else a stored Loan holds, its id included, reaches
// save unchanged.
QVariantMap submitLoan(const SubmitContext &ctx, const LoanService &service, const QString &argument,
                       const QVariantMap &values)
{
    Loan loan;
    if (argument != QLatin1String("new")) {
        if (const std::optional<Loan> stored = service.load(idOf(argument)))
            loan = *stored;
    }
    // The three numbers stay optional until all of them have been checked, so one message covers
    // them and no half-filled loan goes further.
    const std::optional<Money> principal = Money::parse(formValue(values, QStringLiteral("principal")));
    const QString rateText = formValue(values, QStringLiteral("rate"));
    // A blank rate is accepted as a default Decimal, so a contract without interest needs no typed
    // zero. Text that is present but does not parse leaves the optional empty and ends in the
    // error below.
    const std::optional<Decimal> rate = rateText.isEmpty() ? Decimal{} : Decimal::parse(rateText);
    const std::optional<int> count = formInt(values, QStringLiteral("count"));
    if (!principal || !rate || !count)
        return errorResult(QStringLiteral("Въведете главницата, лихвата и броя на вноските с числа."));
    loan.name = formValue(values, QStringLiteral("name"));
    loan.kind = formValue(values, QStringLiteral("kind"));
    loan.partnerId = formId(values, QStringLiteral("partner"));
    loan.principal = *principal;
    loan.rate = *rate;
    loan.start = parseFormDate(formValue(values, QStringLiteral("start")));
    loan.firstDue = parseFormDate(formValue(values, QStringLiteral("first")));
    loan.instalments = *count;
    loan.method = formValue(values, QStringLiteral("method"));
    loan.dayBasis = formValue(values, QStringLiteral("basis"));
    loan.cashAccountId = formId(values, QStringLiteral("account"));
    loan.principalAccount = formValue(values, QStringLiteral("principalAccount"));
    loan.interestAccount = formValue(values, QStringLiteral("interestAccount"));
    loan.accruedAccount = formValue(values, QStringLiteral("accruedAccount"));
    loan.active = formFlag(values, QStringLiteral("active"));
    // Save must come before the answer is built, because the link to the loan's card takes its id
    // from the result. With an id of 12 the answer leads to "bank.ln:12", for a new loan and an
    // edited one alike.
    const IdResult result = service.save(loan);
    return resultWithGo(ctx, result, QStringLiteral("„%1“ е записан с погасителния си план.").arg(loan.name.simplified()),
                        QStringLiteral("bank.ln:%1").arg(result.id));
}

// Has three ways out: nothing entered counts as a success without a message, an unusable rate is
// an error, and a readable rate goes to changeRate for the loan named by the argument.
QVariantMap submitLoanRate(const SubmitContext &ctx, const LoanService &service, const QString &argument,
                           const QVariantMap &values)
{
    const QString rateText = formValue(values, QStringLiteral("rate"));
    const QString fromText = formValue(values, QStringLiteral("from"));
    const std::optional<Decimal> rate = Decimal::parse(rateText);
    if (!rate) {
        // Both fields must be blank for the form to pass as left untouched. If a starting
        // instalment was given but the rate is missing, the user meant a change, so the answer is
        // an error and not a silent success.
        if (rateText.isEmpty() && fromText.isEmpty())
            return formResult(IdResult::success(), QString());
        return errorResult(QStringLiteral("Невалидна лихва."));
    }
    const std::optional<int> from = formInt(values, QStringLiteral("from"));
    // A starting instalment that is blank or not a number is handed on as 0, so the service gets a
    // plain int and decides what it means.
    return finishResult(ctx, service.changeRate(idOf(argument), from.value_or(0), *rate),
                        QStringLiteral("Вноските са преизчислени с новата лихва."));
}

QVariantMap submitLoanPlan(const SubmitContext &ctx, const LoanService &service, const QString &argument,
                           const QVariantMap &values)
{
    // The error text is the failure signal of parsePlan: the returned list is used just when this
    // string is still empty, so a plan of zero rows without an error text would still go on to
    // replacePlan.
    QString error;
    const QList<PlanInstalment> plan = LoanService::parsePlan(formValue(values, QStringLiteral("plan")), &error);
    if (!error.isEmpty())
        return errorResult(error);
    const IdResult result = service.replacePlan(idOf(argument), parseFormDate(formValue(values, QStringLiteral("from"))), plan);
    // The link is built from the form's argument, since the plan belongs to a loan that already
    // exists; submitLoan needs the id from the result because its loan may be new.
    return resultWithGo(ctx, result, QStringLiteral("Новият погасителен план е въведен: %1 вноски.").arg(plan.size()),
                        QStringLiteral("bank.ln:%1").arg(idOf(argument)));
}

// Follows the same pattern as submitLoan: a stored deferral is loaded and then overwritten field
// by field, so members that the form does not carry survive an edit.
QVariantMap submitDeferral(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const DeferralService service(ctx.db, ctx.user);
    Deferral d;
    if (argument != QLatin1String("new")) {
        if (const std::optional<Deferral> stored = service.load(idOf(argument)))
            d = *stored;
    }
    // Checked before any field is copied, so an unreadable total ends here with nothing saved.
    const std::optional<Money> total = Money::parse(formValue(values, QStringLiteral("total")));
    if (!total)
        return errorResult(QStringLiteral("Невалидна сума."));
    d.name = formValue(values, QStringLiteral("name"));
    d.kind = formValue(values, QStringLiteral("kind"));
    d.total = *total;
    d.start = parseFormDate(formValue(values, QStringLiteral("start")));
    d.end = parseFormDate(formValue(values, QStringLiteral("end")));
    // The text "days" alone selects the split by days. Any other value, a missing one included,
    // gives the even split by months.
    d.byDays = formValue(values, QStringLiteral("method")) == QLatin1String("days");
    d.partnerId = formId(values, QStringLiteral("partner"));
    d.balanceAccount = formValue(values, QStringLiteral("balance"));
    d.resultAccount = formValue(values, QStringLiteral("result"));
    d.active = formFlag(values, QStringLiteral("active"));
    const IdResult result = service.save(d);
    return resultWithGo(ctx, result, QStringLiteral("Разсрочването „%1“ е записано.").arg(d.name.simplified()),
                        QStringLiteral("fs.df:%1").arg(result.id));
}

// Takes no argument, unlike its neighbours, because the form has no editing path here: each
// successful submission goes to accrue as a new accrual.
QVariantMap submitAccrual(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    // Kept as text because it is used twice: parsed as the reversal date for accrue, and repeated
    // in the message exactly as the form delivered it.
    const QString reverse = formValue(values, QStringLiteral("reverse"));
    const IdResult result = DeferralService(ctx.db, ctx.user)
                                .accrue(parseFormDate(formValue(values, QStringLiteral("date"))),
                                        formValue(values, QStringLiteral("debit")), formValue(values, QStringLiteral("credit")),
                                        *amount, formValue(values, QStringLiteral("basis")),
                                        formId(values, QStringLiteral("partner")), parseFormDate(reverse),
                                        formFlag(values, QStringLiteral("post")));
    return resultWithGo(ctx, result,
                        QStringLiteral("Начислението е записано; обратната статия е чернова с дата %1.").arg(reverse),
                        QStringLiteral("fs.ac"));
}

// Adds the id of the document to an answer already built, and just on success, so a failed result
// never offers the caller an id to open. The map is taken by value, so the insertion changes this
// function's own copy.
QVariantMap withDocumentId(QVariantMap answer, const IdResult &result)
{
    if (result.ok())
        answer.insert(QStringLiteral("id"), result.id);
    return answer;
}

} // namespace

// An empty optional means that the kind belongs to another area, which differs from a map holding
// an error: that one says the form was recognised and refused. A new form kind therefore needs its
// branch above the final return.
std::optional<QVariantMap> tolmo::forms::submitDeferralForm(const SubmitContext &ctx, const FormKey &key,
                                                            const QVariantMap &values)
{
    if (key.kind == QLatin1String("deferral"))
        return submitDeferral(ctx, key.argument, values);
    if (key.kind == QLatin1String("accrual"))
        return submitAccrual(ctx, values);
    // Built after the deferral and accrual branches have returned, since they make their own
    // service; the loan branches below share this one.
    const LoanService loans(ctx.db, ctx.user);
    if (key.kind == QLatin1String("loan"))
        return submitLoan(ctx, loans, key.argument, values);
    if (key.kind == QLatin1String("loanrate"))
        return submitLoanRate(ctx, loans, key.argument, values);
    if (key.kind == QLatin1String("loanplan"))
        return submitLoanPlan(ctx, loans, key.argument, values);
    if (key.kind == QLatin1String("loandraw")) {
        // A blank date means that the drawdown is skipped: the form closes with a success without
        // a message, and no document is made.
        const QString dateText = formValue(values, QStringLiteral("date"));
        if (dateText.isEmpty())
            return formResult(IdResult::success(), QString());
        // Read once, because the same choice decides how the document is made and which of the two
        // messages describes it.
        const bool post = formFlag(values, QStringLiteral("post"));
        const IdResult result = loans.drawdown(idOf(key.argument), parseFormDate(dateText), post);
        return withDocumentId(finishResult(ctx, result,
                                           post ? QStringLiteral("Главницата е осчетоводена.")
                                                : QStringLiteral("Документът за главницата е чернова в „Операции“.")),
                              result);
    }
    if (key.kind == QLatin1String("loanpay")) {
        // As with the drawdown, a blank date ends in a success that does nothing. This test comes
        // before the interest is parsed, so an untouched form is not refused for its interest.
        const QString dateText = formValue(values, QStringLiteral("date"));
        if (dateText.isEmpty())
            return formResult(IdResult::success(), QString());
        // The interest is taken from the form, which lets the user's figure reach the payment. It
        // is handed on as an optional, but the check below ensures that it holds a value by then.
        const std::optional<Money> interest = Money::parse(formValue(values, QStringLiteral("interest")));
        if (!interest)
            return errorResult(QStringLiteral("Невалидна лихва."));
        const bool post = formFlag(values, QStringLiteral("post"));
        const IdResult result = loans.pay(idOf(key.argument), parseFormDate(dateText), interest, post);
        return withDocumentId(finishResult(ctx, result,
                                           post ? QStringLiteral("Вноската е платена.")
                                                : QStringLiteral("Документът за вноската е чернова в „Операции“.")),
                              result);
    }
    // No kind matched, so the caller learns that this area did not handle the form.
    return std::nullopt;
}
