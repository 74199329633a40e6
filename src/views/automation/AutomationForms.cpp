#include "views/forms/FormCatalogue.h"

#include "services/automation/DocRuleService.h"
#include "services/automation/TaskService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormValues.h"

#include <QDir>

namespace tolmo::forms {

namespace {

QVariantMap docRuleForm(const FormContext &ctx, const QString &argument)
{
    DocRule rule;
    rule.kind = QStringLiteral("buy");
    if (argument != QLatin1String("new")) {
        if (const std::optional<DocRule> stored = DocRuleService(ctx.db, ctx.user).rule(idOf(argument)))
            rule = *stored;
    }
    const QVariantList kinds{makeOption(QStringLiteral("buy"), QStringLiteral("Покупка")),
                             makeOption(QStringLiteral("sell"), QStringLiteral("Продажба"))};
    const QVariantList fields{
        makeField(QStringLiteral("kind"), QStringLiteral("Документ"), rule.kind, QStringLiteral("combo"), kinds, true),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QString::number(rule.partnerId),
                  QStringLiteral("combo"), partnerOptions(ctx.db), true),
        placeholderField(QStringLiteral("basis"), QStringLiteral("Текст в основанието"), rule.basisText,
                         QStringLiteral("празно = всяко основание")),
        makeField(QStringLiteral("account"), QStringLiteral("Сметка"), rule.account, QStringLiteral("combo"),
                  accountOptions(ctx.db, false), true),
        placeholderField(QStringLiteral("rate"), QStringLiteral("Ставка на ДДС, %"),
                         rule.vatRate ? rule.vatRate->toString() : QString(), QStringLiteral("празно = без промяна")),
        makeField(QStringLiteral("note"), QStringLiteral("Бележка"), rule.note, QStringLiteral("text")),
        makeField(QStringLiteral("active"), QStringLiteral("Активно"), rule.active, QStringLiteral("check"), {}, true),
    };
    return makeForm(rule.id > 0 ? QStringLiteral("Правило по документ") : QStringLiteral("Ново правило по документ"),
                    QStringLiteral("правилото с най-много изпълнени условия решава сметката на новия документ"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap reminderForm()
{
    return makeForm(QStringLiteral("Напомняне"), QStringLiteral("показва се в известията десет дни преди срока"),
                    QStringLiteral("Запиши"),
                    {dateField(QStringLiteral("due"), QStringLiteral("Срок"), todayText()),
                     makeField(QStringLiteral("text"), QStringLiteral("За какво"), QString(), QStringLiteral("text"))});
}

QVariantMap taskForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Task> task = TaskService(ctx.db, ctx.user).task(argument);
    if (!task)
        return closedForm(QStringLiteral("Планирана задача"), QStringLiteral("Няма такава задача."));
    const QVariantList periods{makeOption(QStringLiteral("daily"), QStringLiteral("всеки ден")),
                               makeOption(QStringLiteral("weekly"), QStringLiteral("всяка седмица")),
                               makeOption(QStringLiteral("monthly"), QStringLiteral("всеки месец"))};
    const QVariantList fields{
        makeField(QStringLiteral("enabled"), QStringLiteral("Включена"), task->enabled, QStringLiteral("check")),
        makeField(QStringLiteral("every"), QStringLiteral("Колко често"), task->every, QStringLiteral("combo"), periods,
                  true),
        placeholderField(QStringLiteral("hour"), QStringLiteral("Час"), QString::number(task->hour),
                         QStringLiteral("0–23")),
        placeholderField(QStringLiteral("day"), QStringLiteral("Ден"), QString::number(task->day),
                         QStringLiteral("седмица: 1–7, понеделник е 1; месец: 1–28")),
    };
    return makeForm(Task::title(task->key), QStringLiteral("изпълнява се, докато програмата е отворена"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap statementFolderForm(const FormContext &ctx)
{
    QVariantMap folder = placeholderField(QStringLiteral("folder"), QStringLiteral("Папка"),
                                          QDir::toNativeSeparators(TaskService(ctx.db, ctx.user).statementFolder()),
                                          QStringLiteral("пълен път; празно = без папка"));
    folder.insert(QStringLiteral("half"), false);
    return makeForm(QStringLiteral("Папка за банкови извлечения"),
                    QStringLiteral("внесените файлове отиват в „Импортирани“, отказаните в „Неразчетени“"),
                    QStringLiteral("Запиши"), {folder});
}

QVariantMap describeAutomationForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("docrule"))
        return docRuleForm(ctx, key.argument);
    if (key.kind == QLatin1String("reminder"))
        return reminderForm();
    if (key.kind == QLatin1String("task"))
        return taskForm(ctx, key.argument);
    if (key.kind == QLatin1String("stmtfolder"))
        return statementFolderForm(ctx);
    return {};
}

} // namespace

const AreaForms &automationForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("docrule"), QStringLiteral("reminder"),
                                             QStringLiteral("task"), QStringLiteral("stmtfolder")},
                                 describeAutomationForm};
    return forms;
}

} // namespace tolmo::forms
