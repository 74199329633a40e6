#include "views/automation/AutomationForms.h"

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
    QVariantMap text = placeholderField(QStringLiteral("text"), QStringLiteral("Текст в основанието"),
                                        rule.basisText, QStringLiteral("например: наем"));
    text.insert(QStringLiteral("half"), false);
    const QVariantList fields{
        makeField(QStringLiteral("kind"), QStringLiteral("Документ"), rule.kind, QStringLiteral("combo"), kinds, true),
        makeField(QStringLiteral("partner"), QStringLiteral("Контрагент"), QString::number(rule.partnerId),
                  QStringLiteral("combo"), partnerOptions(ctx.db), true),
        text,
        makeField(QStringLiteral("account"), QStringLiteral("Сметка"), rule.account, QStringLiteral("combo"),
                  accountOptions(ctx.db, false), true),
        placeholderField(QStringLiteral("rate"), QStringLiteral("ДДС, %"),
                         rule.vatRate ? rule.vatRate->toString() : QString(), QStringLiteral("празно: не се променя")),
        makeField(QStringLiteral("note"), QStringLiteral("Бележка"), rule.note, QStringLiteral("text")),
        makeField(QStringLiteral("active"), QStringLiteral("Активно"), rule.id > 0 ? rule.active : true,
                  QStringLiteral("check")),
    };
    return makeForm(rule.id > 0 ? QStringLiteral("Правило по документ") : QStringLiteral("Ново правило по документ"),
                    QStringLiteral("при въвеждане на покупка или продажба сметката се попълва по правилото с "
                                   "най-много изпълнени условия; текстът се търси в основанието без оглед на главни "
                                   "и малки букви"),
                    QStringLiteral("Запиши"), fields);
}

// A reminder is first offered a week ahead.
QVariantMap reminderForm(const FormContext &ctx)
{
    return makeForm(QStringLiteral("Напомняне"),
                    QStringLiteral("показва се в „Известия“ от десет дни преди датата, докато не го отбележите като "
                                   "готово"),
                    QStringLiteral("Добави"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today.addDays(7))),
                     makeField(QStringLiteral("text"), QStringLiteral("За какво"), QString(), QStringLiteral("text"))});
}

QString taskSubtitle(const QString &key)
{
    if (key == QLatin1String("statements"))
        return QStringLiteral("внася като чернови файловете с извлечения (camt.053, MT940, CSV) от избраната папка и "
                              "ги мести в подпапка „Импортирани“");
    if (key == QLatin1String("rates"))
        return QStringLiteral("изтегля дневните курсове на ЕЦБ; нужна е връзка с интернет");
    return QStringLiteral("за предходния месец създава като чернови амортизациите, разсрочванията, периодичните "
                          "документи и преоценката на валутните позиции");
}

QVariantMap taskForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Task> task = TaskService(ctx.db, ctx.user).task(argument);
    if (!task)
        return closedForm(QStringLiteral("Планирана задача"), QStringLiteral("няма такава задача"));
    const QVariantList periods{makeOption(QStringLiteral("daily"), QStringLiteral("Всеки ден")),
                               makeOption(QStringLiteral("weekly"), QStringLiteral("Всяка седмица")),
                               makeOption(QStringLiteral("monthly"), QStringLiteral("Всеки месец"))};
    // A daily task has no day: the field goes while "Всеки ден" is chosen.
    const QVariantList fields{
        makeField(QStringLiteral("enabled"), QStringLiteral("Включена"), task->enabled, QStringLiteral("check")),
        makeField(QStringLiteral("every"), QStringLiteral("Колко често"), task->every, QStringLiteral("combo"), periods,
                  true),
        dailyHidesDay(placeholderField(QStringLiteral("day"), QStringLiteral("Ден"), QString::number(task->day),
                                       QStringLiteral("седмица: 1–7, месец: 1–28")),
                      QStringLiteral("every")),
        makeField(QStringLiteral("hour"), QStringLiteral("Час"), QString::number(task->hour), QStringLiteral("text"),
                  {}, true),
    };
    return makeForm(Task::title(task->key), taskSubtitle(task->key), QStringLiteral("Запиши"), fields);
}

QVariantMap statementFolderForm(const FormContext &ctx)
{
    QVariantMap folder = placeholderField(QStringLiteral("folder"), QStringLiteral("Папка"),
                                          QDir::toNativeSeparators(TaskService(ctx.db, ctx.user).statementFolder()),
                                          QStringLiteral("пълен път до папката"));
    folder.insert(QStringLiteral("half"), false);
    return makeForm(QStringLiteral("Папка за банкови извлечения"),
                    QStringLiteral("файловете от банката, записани в нея, се внасят от задачата „Банкови извлечения от "
                                   "папка“ или с „Изпълни“; празно изключва папката"),
                    QStringLiteral("Запиши"), {folder});
}

QVariantMap describeAutomationForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("docrule"))
        return docRuleForm(ctx, key.argument);
    if (key.kind == QLatin1String("reminder"))
        return reminderForm(ctx);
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
