#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo::forms {

namespace {

QVariantList activeCurrencyOptions(const CurrencyService &service)
{
    QVariantList options;
    for (const Currency &c : service.currencies(true))
        options.append(makeOption(c.code, c.code + QStringLiteral(" · ") + c.name));
    return options;
}

QVariantMap currencyForm(const FormContext &ctx, const QString &argument)
{
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT code, name, active FROM currencies WHERE code = ?"), {argument});
    const bool stored = q.next();
    QVariantMap code = makeField(QStringLiteral("code"), QStringLiteral("Код"), stored ? q.value(0).toString() : QString(),
                                 QStringLiteral("text"), {}, true);
    code.insert(QStringLiteral("readOnly"), stored);
    return makeForm(stored ? q.value(0).toString() + QStringLiteral(" · ") + q.value(1).toString() : QStringLiteral("Нова валута"),
                    QStringLiteral("трибуквен код по ISO 4217; курсовете се теглят от ЕЦБ или се въвеждат на ръка"),
                    QStringLiteral("Запиши"),
                    {code,
                     makeField(QStringLiteral("active"), QStringLiteral("Активна"), stored ? q.value(2).toLongLong() != 0 : true,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("name"), QStringLiteral("Наименование"), stored ? q.value(1).toString() : QString(),
                               QStringLiteral("text"))});
}

QVariantMap rateForm(const FormContext &ctx, const QString &argument)
{
    const CurrencyService service(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Курс на валута"),
                    QStringLiteral("колко единици от валутата са 1 EUR; важи от тази дата до следващия курс. Изтеглен курс "
                                   "на ЕЦБ за същата дата го заменя."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("currency"), QStringLiteral("Валута"),
                               argument == QLatin1String("new") ? QStringLiteral("USD") : argument, QStringLiteral("combo"),
                               activeCurrencyOptions(service)),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("rate"), QStringLiteral("Курс за 1 EUR"), QString(), QStringLiteral("text"), {}, true)});
}

QVariantMap reportCurrencyForm(const FormContext &ctx)
{
    const CurrencyService service(ctx.db, ctx.user);
    QVariantList options{makeOption(QStringLiteral("BGN"), QStringLiteral("BGN · лев по фиксирания курс 1,95583"))};
    options += activeCurrencyOptions(service);
    return makeForm(QStringLiteral("Втора валута на справките"),
                    QStringLiteral("бутонът „Втора валута“ показва справките и отчетите в нея: в лева по фиксирания курс, а "
                                   "в друга валута по курса към края на периода"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("currency"), QStringLiteral("Валута"), service.reportCurrency(),
                               QStringLiteral("combo"), options)});
}

QVariantMap differenceAccountsForm(const FormContext &ctx)
{
    const CurrencyService service(ctx.db, ctx.user);
    const QVariantList accounts = accountOptions(ctx.db, false);
    QVariantList gain{makeOption(service.gainAccount(), service.gainAccount())};
    gain += accounts;
    QVariantList loss{makeOption(service.lossAccount(), service.lossAccount())};
    loss += accounts;
    return makeForm(QStringLiteral("Сметки за курсовите разлики"),
                    QStringLiteral("по тях отиват разликите при плащане и при преоценка; ако сметката липсва в "
                                   "сметкоплана, се добавя при първата разлика"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("gain"), QStringLiteral("Положителни разлики (приход)"), service.gainAccount(),
                               QStringLiteral("combo"), gain),
                     makeField(QStringLiteral("loss"), QStringLiteral("Отрицателни разлики (разход)"), service.lossAccount(),
                               QStringLiteral("combo"), loss)});
}

QVariantMap describeCurrencyForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("currency"))
        return currencyForm(ctx, key.argument);
    if (key.kind == QLatin1String("rate"))
        return rateForm(ctx, key.argument);
    if (key.kind == QLatin1String("report2"))
        return reportCurrencyForm(ctx);
    return differenceAccountsForm(ctx);
}

} // namespace

const AreaForms &currencyForms()
{
    static const AreaForms forms{{QStringLiteral("currency"), QStringLiteral("rate"), QStringLiteral("report2"),
                                  QStringLiteral("fxaccounts")},
                                 describeCurrencyForm};
    return forms;
}

} // namespace tolmo::forms
