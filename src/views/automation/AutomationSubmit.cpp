#include "views/automation/AutomationForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/NotificationService.h"
#include "services/automation/TaskService.h"

#include <QDir>
#include "views/forms/FormValues.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// An empty box is 0; a text that is no whole number is out of every range,
// so that the service names the range rather than saving 0.
int wholeOrZero(const QVariantMap &values, const QString &key)
{
    if (formValue(values, key).isEmpty())
        return 0;
    return formInt(values, key).value_or(-1);
}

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
    rule.basisText = formValue(values, QStringLiteral("text"));
    rule.account = formValue(values, QStringLiteral("account"));
    rule.vatRate.reset();
    const QString rate = formValue(values, QStringLiteral("rate"));
    if (!rate.isEmpty()) {
        rule.vatRate = Decimal::parse(rate);
        if (!rule.vatRate)
            return errorResult(QStringLiteral("Ставката на ДДС е число, например 20."));
    }
    rule.note = formValue(values, QStringLiteral("note"));
    rule.active = formFlag(values, QStringLiteral("active"));
    return finishResult(ctx, service.save(rule), QStringLiteral("Правилото е записано."));
}

QVariantMap submitTask(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const TaskService service(ctx.db, ctx.user);
    std::optional<Task> task = service.task(argument);
    if (!task)
        return errorResult(QStringLiteral("Няма такава задача."));
    task->enabled = formFlag(values, QStringLiteral("enabled"));
    task->every = formValue(values, QStringLiteral("every"));
    task->day = wholeOrZero(values, QStringLiteral("day"));
    task->hour = wholeOrZero(values, QStringLiteral("hour"));
    return finishResult(ctx, service.save(*task), QStringLiteral("Задачата е записана."));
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
                                .addReminder(parseFormDate(formValue(values, QStringLiteral("date"))),
                                             formValue(values, QStringLiteral("text"))),
                            QStringLiteral("Напомнянето е добавено."));
    if (key.kind == QLatin1String("task"))
        return submitTask(ctx, key.argument, values);
    if (key.kind == QLatin1String("stmtfolder"))
        return finishResult(ctx,
                            TaskService(ctx.db, ctx.user)
                                .setStatementFolder(QDir::fromNativeSeparators(formValue(values, QStringLiteral("folder")))),
                            QStringLiteral("Папката за банкови извлечения е записана."));
    return std::nullopt;
}
