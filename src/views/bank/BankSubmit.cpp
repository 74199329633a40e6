/*
 * Turns the submitted fields of the bank forms into calls on CashAccountService and the outcome
 * into a map for the form. submitBankForm picks the branch by the key's kind; the key's argument,
 * where a form uses it, says which record is meant. Amounts are parsed here, and one that does not
 * parse ends the submission before the service is called, so nothing is written for it. The
 * service's own result, good or bad, is passed on through the shared form helpers.
 */
#include "views/bank/BankForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/bank/CashAccountService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// No value means the text did not parse, which callers must keep apart from a parsed zero.
std::optional<Money> moneyOf(const QVariantMap &values, const QString &key)
{
    return Money::parse(formValue(values, key));
}

QVariantMap submitCashAccount(const SubmitContext &ctx, const CashAccountService &service, const QString &argument,
                              const QVariantMap &values)
{
    // The argument is either "new:" plus a kind or the id of a stored account: "new:cash" gives
    // the kind "cash", since mid(4) drops the four characters of the prefix. The kind is cleared
    // first, so an id that finds nothing reaches save() with an empty kind instead of the struct's
    // default.
    CashAccount account;
    account.kind.clear();
    if (argument.startsWith(QLatin1String("new:")))
        account.kind = argument.mid(4);
    else if (const std::optional<CashAccount> stored = service.account(idOf(argument)))
        account = *stored;
    account.name = formValue(values, QStringLiteral("name"));
    account.accountCode = formValue(values, QStringLiteral("account"));
    account.currency = formValue(values, QStringLiteral("currency"));
    if (account.currency.isEmpty())
        account.currency = QStringLiteral("EUR");
    account.iban = formValue(values, QStringLiteral("iban"));
    account.bic = formValue(values, QStringLiteral("bic"));
    account.bankName = formValue(values, QStringLiteral("bank"));
    // The limit is rebuilt on each save: emptying the field, or a kind other than cash, removes a
    // limit the stored account had.
    account.cashLimit.reset();
    if (account.kind == QLatin1String("cash") && !formValue(values, QStringLiteral("limit")).isEmpty()) {
        account.cashLimit = moneyOf(values, QStringLiteral("limit"));
        if (!account.cashLimit)
            return errorResult(QStringLiteral("Невалиден лимит."));
    }
    account.settleAccountId = formId(values, QStringLiteral("settle"));
    account.feeAccount = formValue(values, QStringLiteral("fee"));
    account.isDefault = formFlag(values, QStringLiteral("default"));
    account.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, service.save(account), QStringLiteral("„%1“ е записана.").arg(account.name));
}

QVariantMap submitCardSettlement(const SubmitContext &ctx, const CashAccountService &service, const QVariantMap &values)
{
    // Without a chosen terminal there is nothing to settle; the form ends as a success with no
    // message, and settlePos is not called.
    if (formValue(values, QStringLiteral("pos")).isEmpty())
        return formResult(IdResult::success(), QString());
    const std::optional<Money> gross = moneyOf(values, QStringLiteral("gross"));
    // An empty fee counts as zero, while a fee that was typed but does not parse leaves the
    // optional empty and is refused below together with a bad gross amount.
    const std::optional<Money> fee =
        formValue(values, QStringLiteral("fee")).isEmpty() ? Money{} : moneyOf(values, QStringLiteral("fee"));
    if (!gross || !fee)
        return errorResult(QStringLiteral("Невалидна сума."));
    const bool post = formFlag(values, QStringLiteral("post"));
    const IdResult result = service.settlePos(formId(values, QStringLiteral("pos")),
                                              parseFormDate(formValue(values, QStringLiteral("date"))), *gross, *fee, post);
    QVariantMap answer = finishResult(ctx, result,
                                      post ? QStringLiteral("Плащанията с карти са отчетени.")
                                           : QStringLiteral("Документът е записан като чернова в „Операции“."));
    // The id is added only on success, when there is a document for it to name.
    if (result.ok())
        answer.insert(QStringLiteral("id"), result.id);
    return answer;
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitBankForm(const SubmitContext &ctx, const FormKey &key,
                                                        const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    const CashAccountService service(db, user);
    if (key.kind == QLatin1String("cashacc"))
        return submitCashAccount(ctx, service, key.argument, values);
    // Here "limit" is a flag that switches a control, unlike the field of the same name in the
    // cash account form, which holds an amount.
    if (key.kind == QLatin1String("cashctl"))
        return finishResult(ctx,
                            service.setControls(formFlag(values, QStringLiteral("negative")), formFlag(values, QStringLiteral("limit"))),
                            QStringLiteral("Контролът на касата е записан."));
    if (key.kind == QLatin1String("possettle"))
        return submitCardSettlement(ctx, service, values);
    if (key.kind == QLatin1String("budgetacc"))
        return finishResult(ctx, service.saveBudgetAccount(key.argument, formValue(values, QStringLiteral("iban"))),
                            QStringLiteral("Сметката е записана."));
    if (key.kind == QLatin1String("budgetpay")) {
        const std::optional<Money> amount = moneyOf(values, QStringLiteral("amount"));
        if (!amount)
            return errorResult(QStringLiteral("Невалидна сума."));
        // "bank.bp" is the budget payments view, so the new payment shows up in its list.
        return resultWithGo(ctx,
                            service.orderBudgetPayment(formValue(values, QStringLiteral("account")), *amount,
                                                       formValue(values, QStringLiteral("basis"))),
                            QStringLiteral("Плащането към бюджета е наредено. Ще влезе в следващия SEPA файл."),
                            QStringLiteral("bank.bp"));
    }
    // No value means the kind is not one of these forms; a form that was handled but failed
    // returns a map with the error instead.
    return std::nullopt;
}
