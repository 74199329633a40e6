#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "views/forms/FormOptions.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

#include <QSqlQuery>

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
                          QStringLiteral("празно, ако е в употреба"))});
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
    const QVariantMap post =
        makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {}, true);
    if (key.kind == QLatin1String("assetrevalue"))
        return makeForm(
            QStringLiteral("Преоценка или обезценка на ") + label,
            QStringLiteral("положителна сума е преоценка (Дт %1 / Кт сметката на резерва), отрицателна е обезценка "
                           "(Дт сметката на разхода / Кт %1). Данъчната стойност не се променя (ЗКПО, чл. 61).")
                .arg(a->account),
            QStringLiteral("Създай ордера"),
            {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
             assetPlaceholder(makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(),
                                        assetTextField, {}, true),
                              QStringLiteral("с минус за обезценка")),
             makeField(QStringLiteral("account"), QStringLiteral("Сметка на резерва или на разхода"), QString(),
                       assetComboField, accountOptions(ctx.db, false), true),
             post});
    return makeForm(
        QStringLiteral("Отписване на ") + label,
        QStringLiteral("мемориален ордер: Дт %1 / Кт %2 за натрупаната амортизация и Дт избраната сметка / Кт %2 за "
                       "балансовата стойност. За месеца на отписването не се начислява амортизация. При продажба "
                       "фактурата към купувача се издава отделно.")
            .arg(a->depreciationAccount, a->account),
        QStringLiteral("Създай ордера"),
        {dateField(QStringLiteral("date"), QStringLiteral("Дата"), todayText()),
         makeField(QStringLiteral("why"), QStringLiteral("Причина"), QStringLiteral("scrap"), assetComboField,
                   {makeOption(QStringLiteral("sale"), QStringLiteral("Продажба")),
                    makeOption(QStringLiteral("scrap"), QStringLiteral("Брак")),
                    makeOption(QStringLiteral("loss"), QStringLiteral("Липса"))},
                   true),
         makeField(QStringLiteral("account"), QStringLiteral("Сметка за балансовата стойност"), QString(),
                   assetComboField, accountOptions(ctx.db, false), true),
         post});
}

QVariantMap describeAssetForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("asset"))
        return assetCardForm(ctx, key.argument);
    if (key.kind == QLatin1String("assetrevalue") || key.kind == QLatin1String("assetdispose"))
        return assetLifeForm(ctx, key);
    return {};
}

} // namespace

const AreaForms &assetForms()
{
    static const AreaForms forms{
        {QStringLiteral("asset"), QStringLiteral("assetrevalue"), QStringLiteral("assetdispose")}, describeAssetForm};
    return forms;
}

} // namespace tolmo::forms
