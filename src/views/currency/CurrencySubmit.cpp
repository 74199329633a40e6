/*
 * Turns the values of a submitted currency dialog into a call of CurrencyService and the answer
 * for the window. submitCurrencyForm picks the branch by key.kind; the payment of an open item has
 * a function of its own, because it first reads the item and checks several fields. Input a branch
 * cannot work with is answered by errorResult before the service is called, and the service's
 * result goes through finishResult or resultWithGo. Payments and revaluations also hand back the
 * id of their document.
 */
#include "views/currency/CurrencyForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/SettlementService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// The window selects the new document in the journal.
QVariantMap currencyResultWithId(QVariantMap answer, const IdResult &result)
{
    // A failed result leaves the answer without an id, so the window gets nothing to select.
    if (result.ok())
        answer.insert(QStringLiteral("id"), result.id);
    return answer;
}

std::optional<QVariantMap> submitCurrencyPayment(const SubmitContext &ctx, const QString &key, const QVariantMap &values)
{
    // The item is read again here, since it may have been paid or reversed after the dialog
    // opened. With fxAmount 500.00 and fxPaid 500.00 nothing is left, and pay is not reached.
    const std::optional<OpenItem> item = SettlementService(ctx.db).item(key);
    // The dialog showed only why it cannot pay: closing it changes nothing.
    if (!item || item->reversed || item->currency.isEmpty() || item->fxAmount <= item->fxPaid)
        return formResult(IdResult::success(), QString());
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!date.isValid() || !amount)
        return errorResult(QStringLiteral("Въведете дата и сума."));
    // Stays empty when the field is blank; an amount that was entered must parse and be at least
    // one cent.
    std::optional<Money> eur;
    if (const QString eurText = formValue(values, QStringLiteral("eur")); !eurText.isEmpty()) {
        eur = Money::parse(eurText);
        if (!eur || eur->cents < 1)
            return errorResult(QStringLiteral("Невалидна сума в евро."));
    }
    // A blank or unreadable rate counts as none. That is an error only without a euro amount: a
    // blank rate with 92.40 EUR from the statement goes on, and pay gets both values.
    const Decimal rate = Decimal::parse(formValue(values, QStringLiteral("rate"))).value_or(Decimal{});
    if (!eur && rate.value <= 0)
        return errorResult(QStringLiteral("Въведете курса или сумата в евро по извлечението."));
    const bool post = formFlag(values, QStringLiteral("post"));
    const IdResult result = CurrencyService(ctx.db, ctx.user)
                                .pay(key, date, formValue(values, QStringLiteral("account")).toLongLong(), *amount, rate, post, eur);
    QString message = (item->side == SettlementSide::Receivable ? QStringLiteral("Постъплението по %1 е записано.")
                                                                : QStringLiteral("Плащането по %1 е записано."))
                          .arg(item->reference());
    if (!post)
        message += QStringLiteral(" Документът е чернова в „Операции“.");
    return currencyResultWithId(finishResult(ctx, result, message), result);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitCurrencyForm(const SubmitContext &ctx, const FormKey &key,
                                                            const QVariantMap &values)
{
    const CurrencyService service(ctx.db, ctx.user);
    if (key.kind == QLatin1String("currency")) {
        // The code field counts only for a new currency; for a stored one the key decides, so a
        // save cannot rename it.
        const QString code = key.argument == QLatin1String("new") ? formValue(values, QStringLiteral("code")) : key.argument;
        return resultWithGo(ctx,
                            service.saveCurrency(code, formValue(values, QStringLiteral("name")),
                                                 formFlag(values, QStringLiteral("active"))),
                            QStringLiteral("Валутата е записана."), QStringLiteral("nom.cur"));
    }
    // The currency comes from the fields, as the button on the rates screen opens this form with
    // the argument "new".
    if (key.kind == QLatin1String("rate")) {
        const std::optional<Decimal> rate = Decimal::parse(formValue(values, QStringLiteral("rate")));
        if (!rate)
            return errorResult(QStringLiteral("Невалиден курс."));
        return resultWithGo(ctx,
                            service.setRate(formValue(values, QStringLiteral("currency")),
                                            parseFormDate(formValue(values, QStringLiteral("date"))), *rate),
                            QStringLiteral("Курсът е записан."), QStringLiteral("nom.x"));
    }
    if (key.kind == QLatin1String("report2")) {
        const QString code = formValue(values, QStringLiteral("currency"));
        return finishResult(ctx, service.setReportCurrency(code), QStringLiteral("Втората валута на справките е %1.").arg(code));
    }
    if (key.kind == QLatin1String("fxaccounts"))
        return finishResult(ctx,
                            service.setAccounts(formValue(values, QStringLiteral("gain")), formValue(values, QStringLiteral("loss"))),
                            QStringLiteral("Сметките за курсовите разлики са записани."));
    if (key.kind == QLatin1String("fxpay"))
        return submitCurrencyPayment(ctx, key.argument, values);
    if (key.kind == QLatin1String("fxrevalue")) {
        const bool post = formFlag(values, QStringLiteral("post"));
        const IdResult result =
            service.revalue(parseFormDate(formValue(values, QStringLiteral("date"))), post);
        return currencyResultWithId(
            finishResult(ctx, result,
                         post ? QStringLiteral("Преоценката е осчетоводена.")
                              : QStringLiteral("Ордерът за преоценката е чернова в „Операции“. Тя важи, след като го осчетоводите.")),
            result);
    }
    // Empty means that the kind is none of these, which a caller can tell from a submission that
    // failed with a message.
    return std::nullopt;
}
