#include "views/exchange/SaftForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/exchange/SaftService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>

namespace tolmo::forms {

namespace {

SaftService saftFormService(const FormContext &ctx)
{
    return SaftService(ctx.db, QString(), QStringLiteral("Brinmark"), QStringLiteral("1"));
}

QVariantMap saftSettingsForm(const FormContext &ctx)
{
    const SaftSettings s = saftFormService(ctx).settings();
    const QVariantList bases{makeOption(QStringLiteral("A"), QStringLiteral("Търговско предприятие")),
                             makeOption(QStringLiteral("P"), QStringLiteral("Бюджетно предприятие")),
                             makeOption(QStringLiteral("BANK"), QStringLiteral("Кредитна или финансова институция")),
                             makeOption(QStringLiteral("INSURANCE"), QStringLiteral("Застраховател"))};
    const QVariantList groups{makeOption(QStringLiteral("5"), QStringLiteral("Не")),
                              makeOption(QStringLiteral("1"), QStringLiteral("Централа на местна група")),
                              makeOption(QStringLiteral("2"), QStringLiteral("Централа на мултинационална група")),
                              makeOption(QStringLiteral("3"), QStringLiteral("Част от местна група")),
                              makeOption(QStringLiteral("4"), QStringLiteral("Част от мултинационална група"))};
    const QVariantList fields{
        makeField(QStringLiteral("city"), QStringLiteral("Населено място"), s.city, QStringLiteral("text"), {}, true),
        placeholderField(QStringLiteral("postcode"), QStringLiteral("Пощенски код"), s.postcode, QStringLiteral("1000")),
        makeField(QStringLiteral("street"), QStringLiteral("Улица"), s.street, QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("number"), QStringLiteral("Номер"), s.number, QStringLiteral("text"), {}, true),
        placeholderField(QStringLiteral("region"), QStringLiteral("Област, код по ISO 3166-2"), s.region,
                         QStringLiteral("например BG-22")),
        makeField(QStringLiteral("basis"), QStringLiteral("Вид на предприятието"), s.basis, QStringLiteral("combo"), bases, true),
        makeField(QStringLiteral("first"), QStringLiteral("Лице за контакт: име"), s.contactFirst, QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("last"), QStringLiteral("Лице за контакт: фамилия"), s.contactLast, QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("group"), QStringLiteral("Част от група"), QString::number(s.group), QStringLiteral("combo"), groups),
        [&] {
            QVariantMap field = placeholderField(QStringLiteral("software"), QStringLiteral("Производител на програмата"),
                                                 s.softwareCompany, QStringLiteral("празно: името на програмата"));
            field.insert(QStringLiteral("half"), false);
            return field;
        }(),
    };
    return makeForm(QStringLiteral("Данни за файла SAF-T"),
                    QStringLiteral("влизат в заглавната част на стандартния одитен файл. Телефонът и имейлът са тези от "
                                   "„Данни за НАП“ в „ТРЗ › Декларации“."),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap saftAccountForm(const FormContext &ctx, const QString &code)
{
    const QString name = ctx.db.scalar(QStringLiteral("SELECT name FROM accounts WHERE code = ?"), {code}).toString();
    const QHash<QString, QString> &chart = SaftService::nomenclatureAccounts();
    QStringList codes = chart.keys();
    saftCodeOrder(codes, code);
    QVariantList options{makeOption(QString(), QStringLiteral("— по кода на сметката —"))};
    for (const QString &c : std::as_const(codes))
        options.append(makeOption(c, QStringLiteral("%1 %2").arg(c, chart.value(c))));
    const QString mapped =
        ctx.db.scalar(QStringLiteral("SELECT saft_code FROM saft_accounts WHERE account_code = ?"), {code}).toString();
    return makeForm(QStringLiteral("Сметка %1 във файла SAF-T").arg(code),
                    QStringLiteral("„%1“ се подава като сметката от номенклатурата на НАП, която отговаря на съдържанието ѝ, "
                                   "не на кода")
                        .arg(name),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("saft"), QStringLiteral("Сметка от номенклатурата"), mapped, QStringLiteral("combo"),
                               options)});
}

QVariantMap saftUnitForm(const FormContext &ctx, const QString &unit)
{
    QVariantMap field = makeField(QStringLiteral("code"), QStringLiteral("Код"), saftFormService(ctx).unitOf(unit),
                                  QStringLiteral("text"));
    field.insert(QStringLiteral("placeholder"), QStringLiteral("H87"));
    return makeForm(QStringLiteral("Мерна единица „%1“ във файла SAF-T").arg(unit),
                    QStringLiteral("код от номенклатурата на мерните единици на НАП, например H87 за брой, KGM за килограм, "
                                   "MTR за метър, LTR за литър, HUR за час"),
                    QStringLiteral("Запиши"), {field});
}

QVariantMap saftPartyForm(const FormContext &ctx, const QString &argument)
{
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT name, related_party, COALESCE(related_from, '') FROM partners WHERE id = ?"), {argument.toLongLong()});
    if (!q.next())
        return makeForm(QStringLiteral("Свързано лице"), QStringLiteral("контрагентът вече не съществува"),
                        QStringLiteral("Затвори"), {});
    return makeForm(QStringLiteral("Свързано лице: %1").arg(q.value(0).toString()),
                    QStringLiteral("свързаността е по § 1, т. 3 от допълнителните разпоредби на ДОПК и се подава във файла "
                                   "SAF-T за всеки клиент и доставчик"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("related"), QStringLiteral("Свързано лице"), q.value(1).toInt() != 0,
                               QStringLiteral("check")),
                     dateField(QStringLiteral("from"), QStringLiteral("От дата"), dateText(fromIsoDate(q.value(2).toString())))});
}

QVariantMap describeSaftForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("saftset"))
        return saftSettingsForm(ctx);
    if (key.kind == QLatin1String("saftacc"))
        return saftAccountForm(ctx, key.argument);
    if (key.kind == QLatin1String("saftunit"))
        return saftUnitForm(ctx, key.argument);
    if (key.kind == QLatin1String("saftparty"))
        return saftPartyForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &saftForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("saftset"), QStringLiteral("saftacc"), QStringLiteral("saftunit"),
                                             QStringLiteral("saftparty")},
                                 describeSaftForm};
    return forms;
}

} // namespace tolmo::forms
