#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"

using namespace tolmo;
using namespace tolmo::forms;

std::optional<QVariantMap> tolmo::forms::submitCurrencyForm(const SubmitContext &ctx, const FormKey &key,
                                                            const QVariantMap &values)
{
    const CurrencyService service(ctx.db, ctx.user);
    if (key.kind == QLatin1String("currency")) {
        const QString code = key.argument == QLatin1String("new") ? formValue(values, QStringLiteral("code")) : key.argument;
        return resultWithGo(ctx,
                            service.saveCurrency(code, formValue(values, QStringLiteral("name")),
                                                 formFlag(values, QStringLiteral("active"))),
                            QStringLiteral("Валутата е записана."), QStringLiteral("nom.cur"));
    }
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
    return std::nullopt;
}
