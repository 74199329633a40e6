#include "views/stock/StockForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// An empty text reads as 0; a text that is not a quantity as nothing.
std::optional<qint64> productionOptionalQty(const QVariantMap &values, const QString &key)
{
    const QString text = formValue(values, key);
    if (text.isEmpty())
        return 0;
    return StockService::parseQty(text);
}

QVariantMap submitRecipe(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<qint64> output = StockService::parseQty(formValue(values, QStringLiteral("output")));
    if (!output)
        return errorResult(QStringLiteral("Въведете колко дава една партида."));
    Recipe r;
    r.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    r.name = formValue(values, QStringLiteral("name"));
    r.itemId = formId(values, QStringLiteral("item"));
    r.outputQty = *output;
    r.active = formFlag(values, QStringLiteral("active"));
    r.note = formValue(values, QStringLiteral("note"));
    const IdResult saved = ProductionService(ctx.db, ctx.user).saveRecipe(r);
    return resultWithGo(ctx, saved, QStringLiteral("Рецептата „%1“ е записана.").arg(r.name.simplified()),
                        QStringLiteral("inv.rc:%1").arg(saved.id));
}

QVariantMap submitRecipeLine(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<qint64> qty = StockService::parseQty(formValue(values, QStringLiteral("qty")));
    const QString wasteText = formValue(values, QStringLiteral("waste"));
    const std::optional<Decimal> waste = wasteText.isEmpty() ? std::optional<Decimal>(Decimal{}) : Decimal::parse(wasteText);
    if (!qty || !waste)
        return errorResult(QStringLiteral("Въведете нормата и допустимия брак като числа."));
    return resultWithGo(ctx,
                        ProductionService(ctx.db, ctx.user)
                            .saveLine(idOf(argument), formId(values, QStringLiteral("item")), *qty, *waste),
                        QStringLiteral("Материалът е записан в рецептата."), QStringLiteral("inv.rc:") + argument);
}

QVariantMap submitProductionCost(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    const ProductionService production(ctx.db, ctx.user);
    const QString title = formValue(values, QStringLiteral("title"));
    if (key.kind == QLatin1String("recipecost"))
        return resultWithGo(ctx, production.addCost(idOf(key.argument), title, *amount),
                            QStringLiteral("Разходът е добавен в рецептата."), QStringLiteral("inv.rc:") + key.argument);
    return resultWithGo(ctx,
                        production.chargeCost(idOf(key.argument), parseFormDate(formValue(values, QStringLiteral("date"))),
                                              title, *amount, formValue(values, QStringLiteral("account"))),
                        QStringLiteral("Разходът е начислен по поръчката."), QStringLiteral("inv.po:") + key.argument);
}

QVariantMap submitProductionStart(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<qint64> qty = StockService::parseQty(formValue(values, QStringLiteral("qty")));
    if (!qty)
        return errorResult(QStringLiteral("Въведете количеството за производство."));
    const QString warehouse = formValue(values, QStringLiteral("warehouse"));
    const IdResult started = ProductionService(ctx.db, ctx.user)
                                 .start(idOf(argument), parseFormDate(formValue(values, QStringLiteral("date"))), *qty,
                                        warehouse.isEmpty() ? 1 : idOf(warehouse), formValue(values, QStringLiteral("wip")),
                                        formValue(values, QStringLiteral("note")));
    return resultWithGo(ctx, started, QStringLiteral("Производствената поръчка е започната."),
                        QStringLiteral("inv.po:%1").arg(started.id));
}

QVariantMap submitProductionIssue(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<qint64> qty = productionOptionalQty(values, QStringLiteral("qty"));
    if (!qty)
        return errorResult(QStringLiteral("Невалидно количество."));
    QMap<qint64, qint64> quantities;
    const qint64 material = formId(values, QStringLiteral("item"));
    if (material > 0) {
        if (*qty < 1)
            return errorResult(QStringLiteral("Въведете количеството на избрания материал."));
        quantities.insert(material, *qty);
    }
    // The warehouse chosen is that of every material issued.
    const QString warehouse = formValue(values, QStringLiteral("warehouse"));
    const QMap<qint64, qint64> from{{0, warehouse.isEmpty() ? 0 : idOf(warehouse)}};
    const IdResult issued = ProductionService(ctx.db, ctx.user)
                          .issueMaterials(idOf(argument), parseFormDate(formValue(values, QStringLiteral("date"))),
                                          quantities, from);
    return resultWithGo(ctx, issued, QStringLiteral("Материалите са изписани по поръчката."),
                        QStringLiteral("inv.po:") + argument);
}

QVariantMap submitProductionDone(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<qint64> qty = productionOptionalQty(values, QStringLiteral("qty"));
    if (!qty)
        return errorResult(QStringLiteral("Невалидно количество."));
    const IdResult done = ProductionService(ctx.db, ctx.user)
                        .complete(idOf(argument), parseFormDate(formValue(values, QStringLiteral("date"))), *qty,
                                  formFlag(values, QStringLiteral("finish")), formValue(values, QStringLiteral("lot")),
                                  QDate());
    return resultWithGo(ctx, done, QStringLiteral("Продукцията е заприходена."), QStringLiteral("inv.po:") + argument);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitProductionForm(const SubmitContext &ctx, const FormKey &key,
                                                              const QVariantMap &values)
{
    if (key.kind == QLatin1String("recipe"))
        return submitRecipe(ctx, key.argument, values);
    if (key.kind == QLatin1String("recipeline"))
        return submitRecipeLine(ctx, key.argument, values);
    if (key.kind == QLatin1String("recipecost") || key.kind == QLatin1String("prodcost"))
        return submitProductionCost(ctx, key, values);
    if (key.kind == QLatin1String("prodorder"))
        return submitProductionStart(ctx, key.argument, values);
    if (key.kind == QLatin1String("prodissue"))
        return submitProductionIssue(ctx, key.argument, values);
    if (key.kind == QLatin1String("proddone"))
        return submitProductionDone(ctx, key.argument, values);
    return std::nullopt;
}
