#include "views/stock/StockForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

namespace tolmo::forms {

namespace {

// Active goods only: a product or a material is never a service.
QVariantList productionGoods(const FormContext &ctx)
{
    QVariantList options;
    for (const StockItem &it : StockService(ctx.db, ctx.user).items(QStringLiteral("goods")))
        if (it.active)
            options.append(makeOption(QString::number(it.id), it.code + QStringLiteral(" · ") + it.name));
    return options;
}

QString productionFirst(const QVariantList &options)
{
    return options.isEmpty() ? QString() : options.first().toMap().value(QStringLiteral("value")).toString();
}

// Today while the current period runs, else its last day, so that work for
// an earlier open month lands in that month.
QString productionDate(const FormContext &ctx)
{
    const QDate next = ctx.period.addMonths(1);
    return dateText(ctx.today < next ? ctx.today : next.addDays(-1));
}

QVariantMap productionHint(QVariantMap field, const QString &hint)
{
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

QVariantMap recipeForm(const FormContext &ctx, const QString &argument, const QVariantList &goods)
{
    Recipe r;
    if (argument != QLatin1String("new"))
        if (const std::optional<Recipe> stored = ProductionService(ctx.db, ctx.user).recipe(idOf(argument)))
            r = *stored;
    const QString text = QStringLiteral("text");
    return makeForm(r.id != 0 ? QStringLiteral("Рецепта „%1“").arg(r.name) : QStringLiteral("Нова рецепта"),
                    QStringLiteral("продуктът е стока от номенклатурата със собствена сметка (например за продукция); "
                                   "материалите и другите разходи се добавят след това"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("name"), QStringLiteral("Име"), r.name, text),
                     makeField(QStringLiteral("item"), QStringLiteral("Продукт"),
                               r.itemId != 0 ? QString::number(r.itemId) : productionFirst(goods),
                               QStringLiteral("combo"), goods),
                     makeField(QStringLiteral("output"), QStringLiteral("Една партида дава"),
                               r.outputQty != 0 ? StockService::formatQty(r.outputQty) : QString(), text, {}, true),
                     makeField(QStringLiteral("active"), QStringLiteral("Използва се"), r.id == 0 ? true : r.active,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), r.note, text)});
}

QVariantMap startForm(const FormContext &ctx, const QString &argument)
{
    const ProductionService production(ctx.db, ctx.user);
    const std::optional<Recipe> r = production.recipe(idOf(argument));
    if (!r)
        return closedForm(QStringLiteral("Производствена поръчка"), QStringLiteral("рецептата вече не съществува"));
    // Accounts goods are kept on never gather work in progress.
    const QStringList stockAccounts = production.stockAccounts();
    QVariantList wip;
    for (const QVariant &option : accountOptions(ctx.db, true)) {
        const QString code = option.toMap().value(QStringLiteral("value")).toString();
        if (code.startsWith(QLatin1Char('3')) && !stockAccounts.contains(code))
            wip.append(option);
    }
    if (wip.isEmpty())
        return closedForm(QStringLiteral("Производствена поръчка по „%1“").arg(r->name),
                          QStringLiteral("в сметкоплана няма сметка за незавършено производство. ") +
                              ProductionService::wipAccountHint());
    return makeForm(QStringLiteral("Производствена поръчка по „%1“").arg(r->name),
                    QStringLiteral("разходите по поръчката се събират по балансова сметка за незавършено производство "
                                   "от раздел 3; когато продуктът е готов, минават по сметката му"),
                    QStringLiteral("Започни"),
                    {dateField(QStringLiteral("date"), QStringLiteral("Дата"), productionDate(ctx)),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество за производство"),
                               StockService::formatQty(r->outputQty), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     makeField(QStringLiteral("wip"), QStringLiteral("Сметка за незавършеното производство"),
                               production.wipAccount(), QStringLiteral("combo"), wip, true),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), QStringLiteral("text"))});
}

QVariantMap orderStepForm(const FormContext &ctx, const QString &kind, const QString &argument, const QVariantList &goods)
{
    const std::optional<ProductionOrder> o = ProductionService(ctx.db, ctx.user).order(idOf(argument));
    if (!o)
        return closedForm(QStringLiteral("Производствена поръчка"), QStringLiteral("поръчката вече не съществува"));
    if (o->done)
        return closedForm(QStringLiteral("Производствена поръчка"), QStringLiteral("поръчката е приключена"));
    const QString text = QStringLiteral("text");
    const QVariantMap date = dateField(QStringLiteral("date"), QStringLiteral("Дата"), productionDate(ctx));
    if (kind == QLatin1String("prodcost"))
        return makeForm(QStringLiteral("Друг разход за %1").arg(o->orderNo),
                        QStringLiteral("Дт %1 / Кт избраната сметка: труд, услуги, общи разходи").arg(o->wipAccount),
                        QStringLiteral("Начисли"),
                        {date, makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), text, {}, true),
                         makeField(QStringLiteral("title"), QStringLiteral("Разход"), QString(), text),
                         makeField(QStringLiteral("account"), QStringLiteral("Сметка, от която идва"), QString(),
                                   QStringLiteral("combo"), accountOptions(ctx.db, false))});
    if (kind == QLatin1String("prodissue")) {
        QVariantList items{makeOption(QStringLiteral("0"), QStringLiteral("всички по нормите"))};
        items.append(goods);
        return makeForm(QStringLiteral("Материали за %1").arg(o->orderNo),
                        QStringLiteral("без избран материал се изписва всичко по нормите, което още не е изписано; с "
                                       "материал и количество се изписва само то (и над нормата). Материалите "
                                       "излизат от избрания склад по неговата себестойност"),
                        QStringLiteral("Изпиши"),
                        {date,
                         makeField(QStringLiteral("item"), QStringLiteral("Материал"), QStringLiteral("0"),
                                   QStringLiteral("combo"), items, true),
                         makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), text, {}, true),
                         makeField(QStringLiteral("warehouse"), QStringLiteral("От склад"),
                                   QString::number(std::max<qint64>(o->warehouseId, 1)), QStringLiteral("combo"),
                                   warehouseOptions(ctx.db, ctx.user), true)});
    }
    const qint64 left = std::max<qint64>(0, o->plannedQty - o->producedQty);
    return makeForm(
        QStringLiteral("Готова продукция по %1").arg(o->orderNo),
        QStringLiteral("продуктът влиза в склада със себестойността си: делът от начислените разходи, който "
                       "произведеното е от планираното. „Приключи“ взима всичко останало и затваря поръчката. "
                       "Незавършено остава %1.")
            .arg(o->wip().toString()),
        QStringLiteral("Заприходи"),
        {date,
         makeField(QStringLiteral("qty"), QStringLiteral("Произведено количество"), StockService::formatQty(left), text,
                   {}, true),
         productionHint(makeField(QStringLiteral("lot"), QStringLiteral("Партида"), QString(), text, {}, true),
                        QStringLiteral("за продукт по партиди")),
         makeField(QStringLiteral("finish"), QStringLiteral("Приключи поръчката"), true, QStringLiteral("check"), {}, true)});
}

QVariantMap describeProductionForm(const FormContext &ctx, const FormKey &key)
{
    const QVariantList goods = productionGoods(ctx);
    const QString &kind = key.kind;
    if (kind == QLatin1String("recipe"))
        return recipeForm(ctx, key.argument, goods);
    if (kind == QLatin1String("recipeline"))
        return makeForm(QStringLiteral("Материал в рецептата"),
                        QStringLiteral("нормата е за една партида; допустимият брак се добавя върху нея. Материал, който "
                                       "вече е в рецептата, се заменя."),
                        QStringLiteral("Запиши"),
                        {makeField(QStringLiteral("item"), QStringLiteral("Материал"), productionFirst(goods),
                                   QStringLiteral("combo"), goods),
                         makeField(QStringLiteral("qty"), QStringLiteral("Норма за партида"), QString(),
                                   QStringLiteral("text"), {}, true),
                         productionHint(makeField(QStringLiteral("waste"), QStringLiteral("Допустим брак, %"), QString(),
                                                  QStringLiteral("text"), {}, true),
                                        QStringLiteral("0"))});
    if (kind == QLatin1String("recipecost"))
        return makeForm(QStringLiteral("Друг разход в рецептата"),
                        QStringLiteral("труд, енергия, общи разходи: планова сума за една партида, за калкулацията"),
                        QStringLiteral("Добави"),
                        {makeField(QStringLiteral("title"), QStringLiteral("Разход"), QString(), QStringLiteral("text")),
                         makeField(QStringLiteral("amount"), QStringLiteral("Сума за партида, EUR"), QString(),
                                   QStringLiteral("text"), {}, true)});
    if (kind == QLatin1String("prodorder"))
        return startForm(ctx, key.argument);
    return orderStepForm(ctx, kind, key.argument, goods);
}

} // namespace

const AreaForms &productionForms()
{
    static const AreaForms forms{
        QStringLiteral("recipe recipeline recipecost prodorder prodissue prodcost proddone").split(QLatin1Char(' ')),
        describeProductionForm};
    return forms;
}

} // namespace tolmo::forms
