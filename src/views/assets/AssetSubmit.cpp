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
    return finishResult(ctx, assets.save(a), QStringLiteral("Активът %1 е записан.").arg(a.inventoryNo));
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
    if (key.kind == QLatin1String("assetdispose"))
        return resultWithGo(ctx, life.dispose(id, date, formValue(values, QStringLiteral("why")), account, post),
                            assetOrderMessage(post), go);
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    return resultWithGo(ctx, life.revalue(id, date, *amount, account, post), assetOrderMessage(post), go);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitAssetForm(const SubmitContext &ctx, const FormKey &key,
                                                         const QVariantMap &values)
{
    if (key.kind == QLatin1String("asset"))
        return submitAsset(ctx, key.argument, values);
    if (key.kind == QLatin1String("assetrevalue") || key.kind == QLatin1String("assetdispose"))
        return submitAssetOrder(ctx, key, values);
    return std::nullopt;
}
