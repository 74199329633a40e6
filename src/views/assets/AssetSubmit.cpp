#include "views/assets/AssetForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// A rate as typed, with its per cent signs and blanks dropped; an empty
// text is 0, which the register fills from the policy or the tax category.
std::optional<Decimal> assetRate(const QVariantMap &values, const QString &key)
{
    QString text = formValue(values, key);
    text.remove(QLatin1Char('%'));
    text = text.trimmed();
    if (text.isEmpty())
        return Decimal{};
    return Decimal::parse(text);
}

QVariantMap submitAsset(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const AssetService assets(ctx.db, ctx.user);
    FixedAsset a;
    if (argument != QLatin1String("new")) {
        if (const std::optional<FixedAsset> stored = assets.asset(idOf(argument)))
            a = *stored;
    }
    a.inventoryNo = formValue(values, QStringLiteral("inv"));
    a.name = formValue(values, QStringLiteral("name"));
    const QString account = formValue(values, QStringLiteral("account"));
    if (!account.isEmpty())
        a.account = account;
    const QString category = formValue(values, QStringLiteral("category"));
    if (!category.isEmpty())
        a.taxCategory = category;
    a.commissionedOn = parseFormDate(formValue(values, QStringLiteral("date")));
    const std::optional<Money> cost = Money::parse(formValue(values, QStringLiteral("cost")));
    const std::optional<Decimal> rate = assetRate(values, QStringLiteral("rate"));
    const std::optional<Decimal> taxRate = assetRate(values, QStringLiteral("taxRate"));
    const std::optional<Money> opening = optionalMoney(values, QStringLiteral("acc"));
    if (!cost || !rate || !taxRate || !opening)
        return errorResult(QStringLiteral("Проверете стойността, нормите и натрупаната амортизация."));
    a.cost = *cost;
    a.rate = *rate;
    a.taxRate = *taxRate;
    a.openingAccum = *opening;
    a.openingTaxAccum = *opening;
    const QString until = formValue(values, QStringLiteral("until"));
    a.openingUntil = QDate();
    if (!until.isEmpty()) {
        const QDate first = QDate::fromString(QStringLiteral("01.") + until, QStringLiteral("dd.M.yyyy"));
        if (!first.isValid())
            return errorResult(QStringLiteral("Месецът е във вид мм.гггг."));
        a.openingUntil = first.addMonths(1).addDays(-1);
    }
    if (a.openingAccum.cents != 0 && !a.openingUntil.isValid())
        return errorResult(QStringLiteral("Въведете до кой месец е натрупаната амортизация."));
    a.disposedOn = parseFormDate(formValue(values, QStringLiteral("disposed")));
    // The credit of an asset entered with its opening balances, charged back
    // if it is scrapped or lost; empty reads it from the purchase invoice.
    const QString creditText = formValue(values, QStringLiteral("vatcredit")).trimmed();
    std::optional<Money> credit;
    if (!creditText.isEmpty()) {
        credit = Money::parse(creditText);
        if (!credit || credit->cents < 0)
            return errorResult(QStringLiteral("Невалидна сума на ползвания данъчен кредит."));
    }
    IdResult saved = assets.save(a);
    if (saved.ok() && credit != a.vatCredit) {
        const IdResult kept = AssetLife(ctx.db, ctx.user).setVatCredit(saved.id, credit);
        if (!kept.ok())
            saved = kept;
    }
    return finishResult(ctx, saved, QStringLiteral("Активът %1 е записан.").arg(a.inventoryNo));
}

QString assetOrderMessage(bool post)
{
    return post ? QStringLiteral("Мемориалният ордер е осчетоводен.")
                : QStringLiteral("Мемориалният ордер е чернова в „Операции“.");
}

QVariantMap submitAssetOrder(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const AssetLife life(ctx.db, ctx.user);
    const bool post = formFlag(values, QStringLiteral("post"));
    const qint64 id = idOf(key.argument);
    const QDate date = parseFormDate(formValue(values, QStringLiteral("date")));
    const QString account = formValue(values, QStringLiteral("account"));
    const QString go = QStringLiteral("fa.card:") + key.argument;
    if (key.kind == QLatin1String("assetdispose")) {
        AssetDisposalTerms terms;
        const QString why = formValue(values, QStringLiteral("why"));
        terms.forceMajeure = why == QLatin1String("loss") && formFlag(values, QStringLiteral("forcemajeure"));
        const QString vat = formValue(values, QStringLiteral("lossvat"));
        terms.vat = vat == QLatin1String("charge")
            ? AssetLossVat::Charged
            : (vat == QLatin1String("exempt") ? AssetLossVat::Exempt : AssetLossVat::Unasked);
        terms.saleDocumentId = why == QLatin1String("sale") ? idOf(formValue(values, QStringLiteral("sale"))) : 0;
        return resultWithGo(ctx, life.dispose(id, date, why, account, post, terms), assetOrderMessage(post), go);
    }
    if (key.kind == QLatin1String("assetcommission"))
        return resultWithGo(ctx, life.commission(id, date, account, post), assetOrderMessage(post), go);
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    if (key.kind == QLatin1String("assetimprove"))
        return resultWithGo(ctx, life.improve(id, date, *amount, formValue(values, QStringLiteral("note"))),
                            QStringLiteral("Подобрението е записано."), go);
    return resultWithGo(ctx, life.revalue(id, date, *amount, account, post), assetOrderMessage(post), go);
}

// The register data, the output of a month, a move and a conservation: the
// asset's own life without a document.
QVariantMap submitAssetLife(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const AssetLife life(ctx.db, ctx.user);
    const qint64 id = idOf(key.argument);
    const QString go = QStringLiteral("fa.card:") + key.argument;
    if (key.kind == QLatin1String("assetplace")) {
        AssetPlace place;
        place.kind = formValue(values, QStringLiteral("kind"));
        place.group = formValue(values, QStringLiteral("group"));
        place.objectId = formId(values, QStringLiteral("object"));
        place.location = formValue(values, QStringLiteral("location"));
        place.custodianId = formId(values, QStringLiteral("custodian"));
        place.method = formValue(values, QStringLiteral("method"));
        const QString factorText = formValue(values, QStringLiteral("factor"));
        const std::optional<Decimal> factor = factorText.isEmpty() ? Decimal{2000000} : Decimal::parse(factorText);
        const std::optional<Decimal> units = optionalDecimal(values, QStringLiteral("units"));
        const std::optional<Money> salvage = optionalMoney(values, QStringLiteral("salvage"));
        if (!factor || !units || !salvage)
            return errorResult(QStringLiteral("Невалидно число."));
        place.factor = *factor;
        place.unitsTotal = *units;
        place.salvage = *salvage;
        return resultWithGo(ctx, life.setPlace(id, place), QStringLiteral("Данните за актива са записани."), go);
    }
    if (key.kind == QLatin1String("assetunits")) {
        const QString unitsText = formValue(values, QStringLiteral("units"));
        const std::optional<Decimal> units = unitsText.isEmpty() ? std::nullopt : Decimal::parse(unitsText);
        const QDate month = formMonth(values, QStringLiteral("month"));
        if (!units || !month.isValid())
            return errorResult(QStringLiteral("Въведете месеца (мм.гггг) и произведеното."));
        return resultWithGo(ctx, life.setUnits(id, month.year(), month.month(), *units),
                            QStringLiteral("Произведеното за %1 е записано.")
                                .arg(formValue(values, QStringLiteral("month"))),
                            go);
    }
    if (key.kind == QLatin1String("assettaxmonths")) {
        const QDate from = formMonth(values, QStringLiteral("from"));
        if (!from.isValid())
            return errorResult(QStringLiteral("Въведете от кой месец (мм.гггг)."));
        return resultWithGo(ctx, life.cancelTaxMonths(id, from),
                            QStringLiteral("Данъчните амортизации без документ от %1 са отменени.")
                                .arg(formValue(values, QStringLiteral("from"))),
                            go);
    }
    if (key.kind == QLatin1String("assetmove"))
        return resultWithGo(ctx,
                            life.transfer(id, parseFormDate(formValue(values, QStringLiteral("date"))),
                                          formId(values, QStringLiteral("object")),
                                          formValue(values, QStringLiteral("location")),
                                          formId(values, QStringLiteral("custodian")),
                                          formValue(values, QStringLiteral("note"))),
                            QStringLiteral("Активът е преместен."), go);
    const QDate from = formMonth(values, QStringLiteral("from"));
    const QDate until = formMonth(values, QStringLiteral("until"));
    if (formFlag(values, QStringLiteral("resume")))
        return resultWithGo(ctx, life.resume(id, until.isValid() ? until : from),
                            QStringLiteral("Консервацията е прекратена."), go);
    return resultWithGo(ctx,
                        life.suspend(id, from, until, formFlag(values, QStringLiteral("tax")),
                                     formValue(values, QStringLiteral("note"))),
                        QStringLiteral("Консервацията е записана."), go);
}

QVariantMap submitAssetCount(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const AssetLife life(ctx.db, ctx.user);
    if (key.kind == QLatin1String("assetcount")) {
        const IdResult started = life.startCount(parseFormDate(formValue(values, QStringLiteral("date"))),
                                                 formId(values, QStringLiteral("object")),
                                                 formId(values, QStringLiteral("custodian")),
                                                 formValue(values, QStringLiteral("note")));
        return resultWithGo(ctx, started, QStringLiteral("Инвентаризацията е започната."),
                            QStringLiteral("fa.cnt:%1").arg(started.id));
    }
    const QString go = QStringLiteral("fa.cnt:") + key.argument;
    if (key.kind == QLatin1String("assetscan"))
        return resultWithGo(ctx, life.markByCode(idOf(key.argument), formValue(values, QStringLiteral("code"))),
                            QStringLiteral("Активът е отбелязан като намерен."), go);
    return resultWithGo(ctx, life.closeCount(idOf(key.argument)), QStringLiteral("Инвентаризацията е приключена."),
                        go);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitAssetForm(const SubmitContext &ctx, const FormKey &key,
                                                         const QVariantMap &values)
{
    if (key.kind == QLatin1String("asset"))
        return submitAsset(ctx, key.argument, values);
    if (key.kind == QLatin1String("assetrevalue") || key.kind == QLatin1String("assetdispose")
        || key.kind == QLatin1String("assetcommission") || key.kind == QLatin1String("assetimprove"))
        return submitAssetOrder(ctx, key, values);
    if (key.kind == QLatin1String("assetplace") || key.kind == QLatin1String("assetunits")
        || key.kind == QLatin1String("assetmove") || key.kind == QLatin1String("assetsuspend")
        || key.kind == QLatin1String("assettaxmonths"))
        return submitAssetLife(ctx, key, values);
    if (key.kind == QLatin1String("assetcount") || key.kind == QLatin1String("assetscan")
        || key.kind == QLatin1String("assetcountclose"))
        return submitAssetCount(ctx, key, values);
    return std::nullopt;
}
