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

QVariantMap submitTask(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const TaskService service(ctx.db, ctx.user);
    std::optional<Task> task = service.task(argument);
    if (!task)
        return errorResult(QStringLiteral("Няма такава задача."));
    task->enabled = formFlag(values, QStringLiteral("enabled"));
    task->every = formValue(values, QStringLiteral("every"));
    // A text that is no number is out of every range: the service names it.
    task->hour = formInt(values, QStringLiteral("hour")).value_or(-1);
    task->day = formInt(values, QStringLiteral("day")).value_or(task->every == QLatin1String("daily") ? 1 : -1);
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
                                .addReminder(parseFormDate(formValue(values, QStringLiteral("due"))),
                                             formValue(values, QStringLiteral("text"))),
                            QStringLiteral("Напомнянето е записано."));
    if (key.kind == QLatin1String("task"))
        return submitTask(ctx, key.argument, values);
    if (key.kind == QLatin1String("stmtfolder"))
        return finishResult(ctx,
                            TaskService(ctx.db, ctx.user)
                                .setStatementFolder(QDir::fromNativeSeparators(formValue(values, QStringLiteral("folder")))),
                            QStringLiteral("Папката за извлечения е записана."));
    return std::nullopt;
}
