#include "views/forms/FormCatalogue.h"

#include "services/automation/DocRuleService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormValues.h"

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

QVariantMap describeAutomationForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("docrule"))
        return docRuleForm(ctx, key.argument);
    if (key.kind == QLatin1String("reminder"))
        return reminderForm();
    return {};
}

} // namespace

const AreaForms &automationForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("docrule"), QStringLiteral("reminder")},
                                 describeAutomationForm};
    return forms;
}

} // namespace tolmo::forms
