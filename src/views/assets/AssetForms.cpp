#include "views/assets/AssetForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/common/AccountingBasis.h"
#include "services/ledger/ChartService.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include <QSqlQuery>

#include <algorithm>

namespace tolmo::forms {

namespace {

const QString assetTextField = QStringLiteral("text");
const QString assetComboField = QStringLiteral("combo");

QString assetMoneyText(Money amount)
{
    return amount.cents == 0 ? QString() : amount.toString();
}

QString assetDecimalText(Decimal number)
{
    return number.value == 0 ? QString() : number.toString();
}

QVariantMap assetPlaceholder(QVariantMap field, const QString &hint)
{
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

// The register card of a new or a stored asset.
QVariantMap assetCardForm(const FormContext &ctx, const QString &argument)
{
    FixedAsset a;
    a.commissionedOn = ctx.period.isValid() ? QDate(ctx.period.year(), ctx.period.month(), 1) : QDate();
    if (argument != QLatin1String("new")) {
        if (const std::optional<FixedAsset> stored = AssetService(ctx.db, ctx.user).asset(idOf(argument)))
            a = *stored;
    }
    QVariantList categories;
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT code, name, max_rate_micros FROM tax_categories ORDER BY rowid"));
    while (q.next())
        categories << makeOption(q.value(0).toString(),
                                 QStringLiteral("%1 · %2 (до %3 %)")
                                     .arg(q.value(0).toString(), q.value(1).toString(),
                                          Decimal{q.value(2).toLongLong()}.toString()));
    QVariantList accounts;
    for (const Account &account : ReferenceRepository(ctx.db).accounts()) {
        if (account.kind != QLatin1String("group") && account.active && account.code.startsWith(QLatin1Char('2'))
            && account.code != QLatin1String("241"))
            accounts << makeOption(account.code, account.code + QStringLiteral(" · ") + account.name);
    }
    const QString title = a.id != 0 ? a.inventoryNo + QLatin1Char(' ') + a.name : QStringLiteral("Нов дълготраен актив");
    return makeForm(
        title, QStringLiteral("линейна амортизация от месеца след въвеждането; разход 603, натрупана 241"),
        QStringLiteral("Запиши"),
        {makeField(QStringLiteral("inv"), QStringLiteral("Инвентарен номер"), a.inventoryNo, assetTextField, {}, true),
         makeField(QStringLiteral("account"), QStringLiteral("Сметка"), a.account, assetComboField, accounts, true),
         makeField(QStringLiteral("name"), QStringLiteral("Наименование"), a.name, assetTextField),
         makeField(QStringLiteral("cost"), QStringLiteral("Отчетна стойност"), assetMoneyText(a.cost), assetTextField,
                   {}, true),
         dateField(QStringLiteral("date"), QStringLiteral("Въведен в експлоатация"), dateText(a.commissionedOn)),
         makeField(QStringLiteral("category"), QStringLiteral("Категория по ЗКПО"), a.taxCategory, assetComboField,
                   categories),
         assetPlaceholder(makeField(QStringLiteral("rate"), QStringLiteral("Счетоводна норма, %"),
                                    assetDecimalText(a.rate), assetTextField, {}, true),
                          QStringLiteral("празно = по политиката")),
         assetPlaceholder(makeField(QStringLiteral("taxRate"), QStringLiteral("Данъчна норма, %"),
                                    assetDecimalText(a.taxRate), assetTextField, {}, true),
                          QStringLiteral("празно = най-високата по ЗКПО")),
         makeField(QStringLiteral("acc"), QStringLiteral("Натрупана преди програмата"), assetMoneyText(a.openingAccum),
                   assetTextField, {}, true),
         assetPlaceholder(makeField(QStringLiteral("until"), QStringLiteral("…до края на месец"),
                                    a.openingUntil.isValid() ? a.openingUntil.toString(QStringLiteral("MM.yyyy"))
                                                             : QString(),
                                    assetTextField, {}, true),
                          QStringLiteral("мм.гггг")),
         assetPlaceholder(makeField(QStringLiteral("disposed"), QStringLiteral("Отписан на"), dateText(a.disposedOn),
                                    assetTextField, {}, true),
                          QStringLiteral("празно, ако е в употреба")),
         assetPlaceholder(makeField(QStringLiteral("vatcredit"), QStringLiteral("Ползван данъчен кредит"),
                                    a.vatCredit ? assetMoneyText(*a.vatCredit) : QString(), assetTextField, {}, true),
                          QStringLiteral("празно = от фактурата за покупка"))});
}

// The active objects, then every employee, each after the choice of none.
QVariantList assetObjectOptions(const FormContext &ctx)
{
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("—"))};
    QSqlQuery q =
        ctx.db.exec(QStringLiteral("SELECT id, code || ' ' || name FROM objects WHERE active = 1 ORDER BY code"));
    while (q.next())
        options << makeOption(q.value(0).toString(), q.value(1).toString());
    return options;
}

QVariantList assetEmployeeOptions(const FormContext &ctx)
{
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("—"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, name FROM employee_persons ORDER BY name"));
    while (q.next())
        options << makeOption(q.value(0).toString(), q.value(1).toString());
    return options;
}

QVariantMap assetPostField()
{
    return makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {},
                     true);
}

QVariantMap assetRevalueForm(const FormContext &ctx, const FixedAsset &a, const QString &label)
{
    // A company on the national standards measures its assets at cost and
    // only impairs them (СС 16), and reverses an impairment to income (СС
    // 36): the form offers no revaluation that the posting refuses.
    const bool national =
        ctx.db.scalar(QStringLiteral("SELECT accounting_basis FROM company ORDER BY rowid LIMIT 1")).toString()
        == QStringLiteral("НСС");
    const QVariantList fields{
        dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
        assetPlaceholder(
            makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), assetTextField, {}, true),
            national ? QStringLiteral("например −500,00") : QStringLiteral("с минус за обезценка")),
        makeField(QStringLiteral("account"),
                  national ? QStringLiteral("Сметка на разхода или на прихода")
                           : QStringLiteral("Сметка на резерва или на разхода"),
                  QString(), assetComboField, accountOptions(ctx.db, false), true),
        assetPostField()};
    if (national)
        return makeForm(QStringLiteral("Обезценка на ") + label,
                        QStringLiteral("сумата с минус е обезценка: Дт сметката на разхода / Кт %1; положителна сума "
                                       "възстановява призната обезценка: Дт %1 / Кт сметката на прихода, до "
                                       "стойността без обезценката (СС 36). По СС 16 активите не се преоценяват "
                                       "нагоре. Данъчната стойност не се променя (ЗКПО, чл. 65).")
                            .arg(a.account),
                        QStringLiteral("Създай ордера"), fields);
    return makeForm(
        QStringLiteral("Преоценка или обезценка на ") + label,
        QStringLiteral("положителна сума е преоценка (Дт %1 / Кт сметката на резерва от последващи оценки), "
                       "отрицателна е обезценка (Дт сметката на разхода / Кт %1). Данъчната стойност не се "
                       "променя (ЗКПО, чл. 65).")
            .arg(a.account),
        QStringLiteral("Създай ордера"), fields);
}

// Every postable account, with the disposal's own account offered first
// and listed even before its first use adds it to the chart.
QVariantMap assetDisposalAccountField(const FormContext &ctx)
{
    QVariantList accounts = accountOptions(ctx.db, false);
    const QString proposed = AssetLife::disposalAccount();
    const bool listed = std::any_of(accounts.cbegin(), accounts.cend(), [&](const QVariant &option) {
        return option.toMap().value(QStringLiteral("value")).toString() == proposed;
    });
    const bool missing = !accountExists(ctx.db, proposed);
    if (missing) {
        const auto after = std::find_if(accounts.begin(), accounts.end(), [&](const QVariant &option) {
            return option.toMap().value(QStringLiteral("value")).toString() > proposed;
        });
        accounts.insert(after, makeOption(proposed, proposed + QStringLiteral(" · ") + AssetLife::disposalAccountName()));
    }
    return makeField(QStringLiteral("account"), QStringLiteral("Сметка за балансовата стойност"),
                     listed || missing ? proposed : QString(), assetComboField, accounts, true);
}

// The posted sales invoices of the last two years, newest first, that a
// sale of an asset may name.
QVariantList assetSaleOptions(const FormContext &ctx)
{
    QVariantList options{makeOption(QStringLiteral("0"), QStringLiteral("—"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT d.id, d.type_code || ' ' || d.number || ' от ' || "
                                             "strftime('%d.%m.%Y', d.doc_date) || ' · ' || COALESCE(p.name, "
                                             "d.partner_label, '') FROM documents d LEFT JOIN partners p ON "
                                             "p.id = d.partner_id WHERE d.kind = 'sell' AND d.status = 'posted' "
                                             "AND d.doc_date >= date('now', '-2 years') "
                                             "ORDER BY d.doc_date DESC, d.id DESC LIMIT 300"));
    while (q.next())
        options << makeOption(q.value(0).toString(), q.value(1).toString());
    return options;
}

QVariantMap assetDisposeForm(const FormContext &ctx, const FixedAsset &a, const QString &label)
{
    return makeForm(
        QStringLiteral("Отписване на ") + label,
        QStringLiteral("мемориален ордер: Дт %1 / Кт %2 за натрупаната амортизация и Дт избраната сметка / Кт %2 за "
                       "балансовата стойност. За месеца на отписването не се начислява амортизация. При продажба "
                       "фактурата към купувача се издава отделно.")
            .arg(a.depreciationAccount, a.account),
        QStringLiteral("Създай ордера"),
        {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
         makeField(QStringLiteral("why"), QStringLiteral("Причина"), QStringLiteral("scrap"), assetComboField,
                   {makeOption(QStringLiteral("sale"), QStringLiteral("Продажба")),
                    makeOption(QStringLiteral("scrap"), QStringLiteral("Брак")),
                    makeOption(QStringLiteral("loss"), QStringLiteral("Липса"))},
                   true),
         assetDisposalAccountField(ctx),
         makeField(QStringLiteral("sale"), QStringLiteral("Фактура за продажбата"), QStringLiteral("0"),
                   assetComboField, assetSaleOptions(ctx), false),
         makeField(QStringLiteral("forcemajeure"), QStringLiteral("Липсата е от непреодолима сила"), false,
                   QStringLiteral("check"), {}, false),
         makeField(QStringLiteral("lossvat"), QStringLiteral("ДДС при брак или липса"), QString(), assetComboField,
                   {makeOption(QString(), QStringLiteral("Попитай, ако за актива е ползван данъчен кредит")),
                    makeOption(QStringLiteral("charge"),
                               QStringLiteral("Начислява се за оставащите години (чл. 79, ал. 3 и 6 ЗДДС)")),
                    makeOption(QStringLiteral("exempt"),
                               QStringLiteral("Не се начислява: случай по чл. 80, ал. 2 ЗДДС"))},
                   false),
         assetPostField()});
}

QVariantMap assetCommissionForm(const FormContext &ctx, const FixedAsset &a, const QString &label)
{
    QVariantList accounts;
    for (const Account &account : ReferenceRepository(ctx.db).accounts()) {
        if (account.kind != QLatin1String("group") && account.active && account.code.startsWith(QLatin1Char('2'))
            && account.code != a.account && account.code != a.depreciationAccount)
            accounts << makeOption(account.code, account.code + QStringLiteral(" · ") + account.name);
    }
    return makeForm(QStringLiteral("Въвеждане в експлоатация на ") + label,
                    QStringLiteral("стойността с всички подобрения се прехвърля от сметка %1 по сметката на готовия "
                                   "актив; амортизацията започва от следващия месец")
                        .arg(a.account),
                    QStringLiteral("Създай ордера"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка на актива"), QString(),
                               assetComboField, accounts, true),
                     assetPostField()});
}

QVariantMap assetImproveForm(const QString &label)
{
    return makeForm(QStringLiteral("Подобрение на ") + label,
                    QStringLiteral("последващи разходи, които увеличават стойността на актива: счетоводната и "
                                   "данъчната (ЗКПО, чл. 63), от следващия месец. Фактурата за тях се въвежда "
                                   "отделно по сметката на актива."),
                    QStringLiteral("Добави"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
                     makeField(QStringLiteral("amount"), QStringLiteral("Стойност, EUR"), QString(), assetTextField,
                               {}, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Какво е направено"), QString(),
                               assetTextField)});
}

QVariantMap assetSuspendForm(const FormContext &ctx, const QString &label)
{
    const QDate today = ctx.today.isValid() ? ctx.today : QDate::currentDate();
    // Under IFRS an idle asset is depreciated all the same (МСС 16, т. 55).
    const QString accounting = mainBookUnderIfrs(ctx.db)
                                   ? QStringLiteral("в тези месеци счетоводната амортизация продължава (МСС 16, т. 55).")
                                   : QStringLiteral("в тези месеци активът не се амортизира счетоводно.");
    return makeForm(
        QStringLiteral("Консервация на ") + label,
        accounting
            + QStringLiteral(" Данъчната амортизация спира само ако "
                             "отбележите: по ЗКПО, чл. 59 тя се преустановява, когато активът не се използва повече от "
                             "дванадесет месеца. Празен край означава до второ нареждане; за край на такава консервация "
                             "въведете само последния месец без употреба и отбележете „Край на консервацията“."),
        QStringLiteral("Запиши"),
        {assetPlaceholder(makeField(QStringLiteral("from"), QStringLiteral("От месец"),
                                    today.toString(QStringLiteral("MM.yyyy")), assetTextField, {}, true),
                          QStringLiteral("мм.гггг")),
         assetPlaceholder(makeField(QStringLiteral("until"), QStringLiteral("До месец"), QString(), assetTextField,
                                    {}, true),
                          QStringLiteral("мм.гггг или празно")),
         makeField(QStringLiteral("tax"), QStringLiteral("Спира и данъчната амортизация"), false,
                   QStringLiteral("check"), {}, true),
         makeField(QStringLiteral("resume"), QStringLiteral("Край на консервацията"), false, QStringLiteral("check"),
                   {}, true),
         makeField(QStringLiteral("note"), QStringLiteral("Причина"), QString(), assetTextField)});
}

QVariantMap assetUnitsForm(const FormContext &ctx, const FixedAsset &a, const QString &label)
{
    return makeForm(QStringLiteral("Произведено от ") + label,
                    QStringLiteral("амортизацията за месеца е стойността без остатъчната, умножена по произведеното "
                                   "и разделена на очакваното общо (%1)")
                        .arg(a.unitsTotal.toString()),
                    QStringLiteral("Запиши"),
                    {assetPlaceholder(makeField(QStringLiteral("month"), QStringLiteral("Месец"),
                                                ctx.period.isValid() ? ctx.period.toString(QStringLiteral("MM.yyyy"))
                                                                     : QString(),
                                                assetTextField, {}, true),
                                      QStringLiteral("мм.гггг")),
                     makeField(QStringLiteral("units"), QStringLiteral("Произведено"), QString(), assetTextField, {},
                               true)});
}

QVariantMap assetTaxMonthsForm(const QString &label)
{
    return makeForm(AssetLife::taxMonthsTitle() + QStringLiteral(" на ") + label,
                    QStringLiteral("месеците, в които активът има само данъчна амортизация, записана без документ. "
                                   "Отменените от избрания месец нататък се начисляват наново с „Начисли "
                                   "амортизации“, ако активът още се амортизира в тях."),
                    QStringLiteral("Отмени"),
                    {assetPlaceholder(makeField(QStringLiteral("from"), QStringLiteral("От месец"), QString(),
                                                assetTextField, {}, true),
                                      QStringLiteral("мм.гггг"))});
}

QVariantMap assetPlaceForm(const FixedAsset &a, const QString &label, const QVariantList &objects,
                           const QVariantList &employees)
{
    return makeForm(
        label,
        QStringLiteral("вид, група, място, отговорно лице и метод на амортизация. Методът и остатъчната стойност не "
                       "се сменят, след като има начислени амортизации; данъчният план е винаги линеен."),
        QStringLiteral("Запиши"),
        {makeField(QStringLiteral("kind"), QStringLiteral("Вид"), a.kind, assetComboField,
                   {makeOption(QStringLiteral("tangible"), QStringLiteral("Материален актив")),
                    makeOption(QStringLiteral("intangible"), QStringLiteral("Нематериален актив")),
                    makeOption(QStringLiteral("construction"), QStringLiteral("В процес на изграждане")),
                    makeOption(QStringLiteral("right_of_use"), QStringLiteral("Право на ползване (лизинг)"))},
                   true),
         makeField(QStringLiteral("group"), QStringLiteral("Група"), a.group, assetTextField, {}, true),
         makeField(QStringLiteral("object"), QStringLiteral("Обект"), QString::number(a.objectId), assetComboField,
                   objects, true),
         makeField(QStringLiteral("location"), QStringLiteral("Място в обекта"), a.location, assetTextField, {}, true),
         makeField(QStringLiteral("custodian"), QStringLiteral("Материално отговорно лице"),
                   QString::number(a.custodianId), assetComboField, employees),
         makeField(QStringLiteral("method"), QStringLiteral("Метод на амортизация"), a.method, assetComboField,
                   {makeOption(QStringLiteral("linear"), QStringLiteral("Линеен")),
                    makeOption(QStringLiteral("declining"), QStringLiteral("Намаляващ остатък")),
                    makeOption(QStringLiteral("units"), QStringLiteral("Според производителността"))},
                   true),
         makeField(QStringLiteral("factor"), QStringLiteral("Коефициент при намаляващ остатък"), a.factor.toString(),
                   assetTextField, {}, true),
         assetPlaceholder(makeField(QStringLiteral("units"), QStringLiteral("Очаквано производство общо"),
                                    assetDecimalText(a.unitsTotal), assetTextField, {}, true),
                          QStringLiteral("за метода според производителността")),
         makeField(QStringLiteral("salvage"), QStringLiteral("Остатъчна стойност, EUR"), assetMoneyText(a.salvage),
                   assetTextField, {}, true)});
}

QVariantMap assetMoveForm(const FixedAsset &a, const QString &label, const QVariantList &objects,
                          const QVariantList &employees)
{
    return makeForm(QStringLiteral("Преместване на ") + label,
                    QStringLiteral("новото място и отговорно лице; старите остават в историята на актива"),
                    QStringLiteral("Премести"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
                     makeField(QStringLiteral("object"), QStringLiteral("Обект"), QString::number(a.objectId),
                               assetComboField, objects, true),
                     makeField(QStringLiteral("location"), QStringLiteral("Място в обекта"), a.location,
                               assetTextField, {}, true),
                     makeField(QStringLiteral("custodian"), QStringLiteral("Материално отговорно лице"),
                               QString::number(a.custodianId), assetComboField, employees, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Основание"), QString(), assetTextField)});
}

// The forms of an asset's life open on a stored asset; one deleted
// meanwhile leaves nothing to submit.
QVariantMap assetLifeForm(const FormContext &ctx, const FormKey &key)
{
    const std::optional<FixedAsset> a = AssetService(ctx.db, ctx.user).asset(idOf(key.argument));
    if (!a)
        return makeForm(QStringLiteral("Дълготраен актив"), QStringLiteral("активът вече не съществува"),
                        QStringLiteral("Затвори"), {});
    const QString label = a->inventoryNo + QLatin1Char(' ') + a->name;
    const QString &kind = key.kind;
    if (kind == QLatin1String("assetrevalue"))
        return assetRevalueForm(ctx, *a, label);
    if (kind == QLatin1String("assetdispose"))
        return assetDisposeForm(ctx, *a, label);
    if (kind == QLatin1String("assetcommission"))
        return assetCommissionForm(ctx, *a, label);
    if (kind == QLatin1String("assetimprove"))
        return assetImproveForm(label);
    if (kind == QLatin1String("assetsuspend"))
        return assetSuspendForm(ctx, label);
    if (kind == QLatin1String("assetunits"))
        return assetUnitsForm(ctx, *a, label);
    if (kind == QLatin1String("assettaxmonths"))
        return assetTaxMonthsForm(label);
    const QVariantList objects = assetObjectOptions(ctx);
    const QVariantList employees = assetEmployeeOptions(ctx);
    if (kind == QLatin1String("assetplace"))
        return assetPlaceForm(*a, label, objects, employees);
    return assetMoveForm(*a, label, objects, employees);
}

QVariantMap assetCountForm(const FormContext &ctx, const QString &kind)
{
    const QVariantList objects = assetObjectOptions(ctx);
    const QVariantList employees = assetEmployeeOptions(ctx);
    if (kind == QLatin1String("assetscan"))
        return makeForm(QStringLiteral("Намерен актив"),
                        QStringLiteral("сканирайте баркода от етикета или въведете номера му или инвентарния номер; "
                                       "актив от друго място се добавя като излишък тук"),
                        QStringLiteral("Отбележи"),
                        {makeField(QStringLiteral("code"), QStringLiteral("Номер"), QString(), assetTextField)});
    if (kind == QLatin1String("assetcountclose"))
        return makeForm(QStringLiteral("Приключване на инвентаризацията"),
                        QStringLiteral("след приключването ведомостта не се променя. Липсите и излишъците се "
                                       "отразяват отделно: с отписване или с преместване на актива."),
                        QStringLiteral("Приключи"), QVariantList());
    return makeForm(QStringLiteral("Нова инвентаризация на активите"),
                    QStringLiteral("взима активите на обекта или на отговорното лице по регистъра (или всички, ако не "
                                   "изберете нищо); след това отбелязвате намерените"),
                    QStringLiteral("Започни"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Към дата"), todayText()),
                     makeField(QStringLiteral("object"), QStringLiteral("Обект"), QStringLiteral("0"),
                               assetComboField, objects, true),
                     makeField(QStringLiteral("custodian"), QStringLiteral("Отговорно лице"), QStringLiteral("0"),
                               assetComboField, employees, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), assetTextField)});
}

QVariantMap describeAssetForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("asset"))
        return assetCardForm(ctx, key.argument);
    if (key.kind == QLatin1String("assetcount") || key.kind == QLatin1String("assetscan")
        || key.kind == QLatin1String("assetcountclose"))
        return assetCountForm(ctx, key.kind);
    return assetLifeForm(ctx, key);
}

} // namespace

const AreaForms &assetForms()
{
    static const AreaForms forms{
        {QStringLiteral("asset"), QStringLiteral("assetcommission"), QStringLiteral("assetimprove"),
         QStringLiteral("assetrevalue"), QStringLiteral("assetsuspend"), QStringLiteral("assetdispose"),
         QStringLiteral("assetunits"), QStringLiteral("assetplace"), QStringLiteral("assetmove"),
         QStringLiteral("assetcount"), QStringLiteral("assetscan"), QStringLiteral("assetcountclose"),
         QStringLiteral("assettaxmonths")},
        describeAssetForm};
    return forms;
}

} // namespace tolmo::forms
