#include "views/admin/AdminForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "views/forms/FormBuilders.h"

#include <QVariant>

namespace tolmo::forms {

namespace {

QVariantMap processingActivityForm(const FormContext &ctx, const QString &argument)
{
    ProcessingActivity activity;
    if (argument != QLatin1String("new")) {
        if (const std::optional<ProcessingActivity> stored = GdprService(ctx.db, ctx.user).activity(idOf(argument)))
            activity = *stored;
    }
    const QVariantList fields{
        makeField(QStringLiteral("activity"), QStringLiteral("Дейност"), activity.activity, QStringLiteral("text")),
        makeField(QStringLiteral("purpose"), QStringLiteral("Цел на обработването"), activity.purpose,
                  QStringLiteral("text")),
        makeField(QStringLiteral("subjects"), QStringLiteral("Категории лица"), activity.subjects, QStringLiteral("text")),
        makeField(QStringLiteral("data"), QStringLiteral("Категории лични данни"), activity.data, QStringLiteral("text")),
        makeField(QStringLiteral("recipients"), QStringLiteral("Получатели на данните"), activity.recipients,
                  QStringLiteral("text")),
        makeField(QStringLiteral("basis"), QStringLiteral("Правно основание"), activity.basis, QStringLiteral("text"), {},
                  true),
        makeField(QStringLiteral("retention"), QStringLiteral("Срок за пазене"), activity.retention,
                  QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("measures"), QStringLiteral("Мерки за защита"), activity.measures,
                  QStringLiteral("text")),
    };
    return makeForm(activity.id != 0 ? QStringLiteral("Дейност по обработване")
                                     : QStringLiteral("Нова дейност по обработване"),
                    QStringLiteral("ред от регистъра на обработванията на лични данни. Основанието и срокът за пазене "
                                   "се определят от фирмата."),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap keepYearsForm(const FormContext &ctx)
{
    const int years = GdprService(ctx.db, ctx.user).keepYears();
    return makeForm(QStringLiteral("Срок за пазене на лични данни"),
                    QStringLiteral("години след напускането на служителя или след последния документ на контрагента, "
                                   "през които данните на лицето не могат да бъдат заличени. Срокът се определя от "
                                   "фирмата по законите, които я задължават да пази документите; програмата не го "
                                   "задава."),
                    QStringLiteral("Запиши"),
                    {placeholderField(QStringLiteral("years"), QStringLiteral("Години"),
                                      years >= 1 ? QString::number(years) : QString(),
                                      QStringLiteral("не е зададен"))});
}

QVariantMap eraseForm(const FormContext &ctx)
{
    const GdprService gdpr(ctx.db, ctx.user);
    QVariantList options;
    for (const PersonRef &person : gdpr.persons()) {
        if (!gdpr.eraseObstacle(person, ctx.today).isEmpty())
            continue;
        options.append(makeOption(personRefKey(person),
                                  QStringLiteral("%1 · %2").arg(person.name, person.kind == QLatin1String("employee")
                                                                                  ? QStringLiteral("служител")
                                                                                  : QStringLiteral("контрагент"))));
    }
    const QString title = QStringLiteral("Заличаване на лични данни");
    if (options.isEmpty()) {
        return makeForm(title,
                        gdpr.keepYears() < 1
                            ? QStringLiteral("първо задайте срока за пазене на лични данни: без него нищо не се заличава.")
                            : QStringLiteral("няма лице с изтекъл срок за пазене. Данните на работещите служители и на "
                                             "лицата в срока не се заличават."),
                        QStringLiteral("Затвори"), {});
    }
    // The erasure reaches the person's own records; the audit trail and the
    // posted documents are evidence and keep what they say, and the copies
    // already made keep what they hold.
    return makeForm(title,
                    QStringLiteral("името, ЕГН, адресът, телефонът, имейлът и банковата сметка се заменят със „Заличено "
                                   "лице“. Сумите в счетоводните записи остават. Одитната следа и осчетоводените "
                                   "документи не се променят: каквото е записано в тях за лицето, остава. Архивите, "
                                   "направени преди заличаването, пазят данните, докато не бъдат изтрити с изтичането "
                                   "на срока им. Действието не може да бъде върнато."),
                    QStringLiteral("Заличи"),
                    {makeField(QStringLiteral("person"), QStringLiteral("Лице с изтекъл срок"),
                               options.first().toMap().value(QStringLiteral("value")), QStringLiteral("combo"), options),
                     makeField(QStringLiteral("sure"), QStringLiteral("Данните на лицето не трябва да се пазят повече"),
                               false, QStringLiteral("check"))});
}

QVariantMap describePrivacyForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("gdprreg"))
        return processingActivityForm(ctx, key.argument);
    if (key.kind == QLatin1String("gdprkeep"))
        return keepYearsForm(ctx);
    if (key.kind == QLatin1String("gdprerase"))
        return eraseForm(ctx);
    return {};
}

} // namespace

const AreaForms &privacyForms()
{
    static const AreaForms forms{
        QStringList{QStringLiteral("gdprreg"), QStringLiteral("gdprkeep"), QStringLiteral("gdprerase")},
        describePrivacyForm};
    return forms;
}

} // namespace tolmo::forms
