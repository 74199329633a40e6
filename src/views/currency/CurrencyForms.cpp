#include "views/currency/CurrencyForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/SettlementService.h"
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

QVariantMap revaluationForm(const FormContext &ctx)
{
    const QDate day = ctx.period.addMonths(1).addDays(-1);
    const QList<FxPosition> positions = CurrencyService(ctx.db, ctx.user).positions(day);
    bool missingRate = false;
    Money result;
    for (const FxPosition &p : positions) {
        if (!p.rate) {
            missingRate = true;
            continue;
        }
        result += p.kind == QLatin1String("payable") ? p.book - p.value : p.value - p.book;
    }
    QString subtitle;
    if (positions.isEmpty())
        subtitle = QStringLiteral("няма неплатени фактури и наличности във валута");
    else if (missingRate)
        subtitle = QStringLiteral("за някоя валута няма курс към %1: изтеглете курсовете или въведете курса").arg(dateText(day));
    else
        subtitle = QStringLiteral("%1 позиции · резултат по курса към %2: %3 EUR. Създава се един мемориален ордер; неплатените "
                                  "фактури се водят нататък по новата стойност.")
                       .arg(positions.size())
                       .arg(dateText(day), result.toString());
    return makeForm(QStringLiteral("Преоценка на валутните позиции"), subtitle, QStringLiteral("Създай ордера"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Към дата"), dateText(day)),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true)});
}

QVariantMap currencyPaymentForm(const FormContext &ctx, const QString &key)
{
    const std::optional<OpenItem> item = SettlementService(ctx.db).item(key);
    if (!item || item->reversed || item->currency.isEmpty() || item->fxAmount <= item->fxPaid)
        return closedForm(QStringLiteral("Плащане във валута"), QStringLiteral("фактурата вече е платена или не е във валута"));
    const Money remainingFx = item->fxAmount - item->fxPaid;
    const Money remainingEur = item->amount - item->paid;
    // Bank accounts, then cash desks, the default first: the order of the
    // accounts everywhere else. Card accounts only pass money on.
    QVariantList accounts;
    QString chosen;
    QString firstAny;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, name, currency FROM cash_accounts WHERE active = 1 AND kind <> 'pos' "
                                             "AND currency IN ('EUR', ?) ORDER BY CASE kind WHEN 'bank' THEN 1 WHEN 'cash' THEN 2 "
                                             "ELSE 3 END, is_default DESC, account_code"),
                              {item->currency});
    while (q.next()) {
        const QString id = QString::number(q.value(0).toLongLong());
        accounts.append(makeOption(id, q.value(1).toString() + QStringLiteral(" · ") + q.value(2).toString()));
        if (firstAny.isEmpty())
            firstAny = id;
        if (chosen.isEmpty() && q.value(2).toString() == item->currency)
            chosen = id;
    }
    if (chosen.isEmpty())
        chosen = firstAny;
    const std::optional<FxRate> rate = CurrencyService(ctx.db, ctx.user).rate(item->currency, ctx.today);
    const bool receivable = item->side == SettlementSide::Receivable;
    return makeForm(QStringLiteral("%1 · %2").arg(item->reference(), item->partnerName),
                    QStringLiteral("остават %1 %2, по счетоводство %3 EUR. Разликата до курса на плащането се осчетоводява като "
                                   "курсова разлика.")
                        .arg(remainingFx.toString(), item->currency, remainingEur.toString()),
                    QStringLiteral("Създай документа"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("account"), receivable ? QStringLiteral("Постъпва в") : QStringLiteral("Плаща се от"),
                               chosen, QStringLiteral("combo"), accounts),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума, %1").arg(item->currency), remainingFx.toString(),
                               QStringLiteral("text"), {}, true),
                     placeholderField(QStringLiteral("rate"), QStringLiteral("Курс: %1 за 1 EUR").arg(item->currency),
                                      rate ? rate->rate.toString() : QString(),
                                      rate ? QString() : QStringLiteral("няма курс за датата")),
                     [] {
                         QVariantMap eur = makeField(QStringLiteral("eur"), QStringLiteral("Сума в евро по извлечението (вместо курса)"),
                                                     QString(), QStringLiteral("text"));
                         eur.insert(QStringLiteral("placeholder"), QStringLiteral("празно = по курса"));
                         return eur;
                     }()});
}

QVariantMap describeCurrencyForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("currency"))
        return currencyForm(ctx, key.argument);
    if (key.kind == QLatin1String("rate"))
        return rateForm(ctx, key.argument);
    if (key.kind == QLatin1String("report2"))
        return reportCurrencyForm(ctx);
    if (key.kind == QLatin1String("fxrevalue"))
        return revaluationForm(ctx);
    if (key.kind == QLatin1String("fxpay"))
        return currencyPaymentForm(ctx, key.argument);
    return differenceAccountsForm(ctx);
}

} // namespace

const AreaForms &currencyForms()
{
    static const AreaForms forms{{QStringLiteral("currency"), QStringLiteral("rate"), QStringLiteral("report2"),
                                  QStringLiteral("fxaccounts"), QStringLiteral("fxrevalue"), QStringLiteral("fxpay")},
                                 describeCurrencyForm};
    return forms;
}

} // namespace tolmo::forms
