#include "views/exchange/SaftForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/exchange/SaftService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitSaftSettings(const SubmitContext &ctx, const SaftService &service, const QVariantMap &values)
{
    SaftSettings s;
    s.city = formValue(values, QStringLiteral("city"));
    s.postcode = formValue(values, QStringLiteral("postcode"));
    s.street = formValue(values, QStringLiteral("street"));
    s.number = formValue(values, QStringLiteral("number"));
    s.region = formValue(values, QStringLiteral("region"));
    s.basis = formValue(values, QStringLiteral("basis"));
    s.contactFirst = formValue(values, QStringLiteral("first"));
    s.contactLast = formValue(values, QStringLiteral("last"));
    s.group = formInt(values, QStringLiteral("group")).value_or(0);
    s.softwareCompany = formValue(values, QStringLiteral("software"));
    return finishResult(ctx, service.saveSettings(s), QStringLiteral("Данните за файла SAF-T са записани."));
}

QVariantMap submitSaftParty(const SubmitContext &ctx, const SaftService &service, const QString &argument,
                            const QVariantMap &values)
{
    const QString fromText = formValue(values, QStringLiteral("from"));
    const QDate from = fromText.isEmpty() ? QDate() : parseFormDate(fromText);
    if (!fromText.isEmpty() && !from.isValid())
        return errorResult(QStringLiteral("Датата е във вида дд.мм.гггг."));
    return finishResult(ctx, service.setRelatedParty(idOf(argument), formFlag(values, QStringLiteral("related")), from),
                        QStringLiteral("Записано."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitSaftForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const SaftService service(ctx.db, ctx.user, QStringLiteral("Brinmark"), QStringLiteral("1"));
    if (key.kind == QLatin1String("saftset"))
        return submitSaftSettings(ctx, service, values);
    if (key.kind == QLatin1String("saftacc"))
        return finishResult(ctx, service.mapAccount(key.argument, formValue(values, QStringLiteral("saft"))),
                            QStringLiteral("Съответствието на сметката е записано."));
    if (key.kind == QLatin1String("saftunit"))
        return finishResult(ctx, service.mapUnit(key.argument, formValue(values, QStringLiteral("code"))),
                            QStringLiteral("Кодът на мерната единица е записан."));
    if (key.kind == QLatin1String("saftparty"))
        return submitSaftParty(ctx, service, key.argument, values);
    return std::nullopt;
}
