#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/NotificationService.h"
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitDocRule(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const DocRuleService service(ctx.db, ctx.user);
    DocRule rule;
    if (argument != QLatin1String("new")) {
        const std::optional<DocRule> stored = service.rule(idOf(argument));
        if (!stored)
            return errorResult(QStringLiteral("Правилото вече не съществува."));
        rule = *stored;
    }
    rule.kind = formValue(values, QStringLiteral("kind"));
    rule.partnerId = formId(values, QStringLiteral("partner"));
    rule.basisText = formValue(values, QStringLiteral("basis"));
    rule.account = formValue(values, QStringLiteral("account"));
    rule.note = formValue(values, QStringLiteral("note"));
    rule.active = formFlag(values, QStringLiteral("active"));
    rule.vatRate.reset();
    const QString rate = formValue(values, QStringLiteral("rate"));
    if (!rate.isEmpty()) {
        rule.vatRate = Decimal::parse(rate);
        if (!rule.vatRate)
            return errorResult(QStringLiteral("Ставката на ДДС е процент от 0 до 100."));
    }
    return finishResult(ctx, service.save(rule), QStringLiteral("Правилото е записано."));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitAutomationForm(const SubmitContext &ctx, const FormKey &key,
                                                              const QVariantMap &values)
{
    if (key.kind == QLatin1String("docrule"))
        return submitDocRule(ctx, key.argument, values);
    if (key.kind == QLatin1String("reminder"))
        return finishResult(ctx,
                            NotificationService(ctx.db, ctx.user)
                                .addReminder(parseFormDate(formValue(values, QStringLiteral("due"))),
                                             formValue(values, QStringLiteral("text"))),
                            QStringLiteral("Напомнянето е записано."));
    return std::nullopt;
}
