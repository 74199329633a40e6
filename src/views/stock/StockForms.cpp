#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>

namespace tolmo::forms {

namespace {

QVariantList goodsOptions(const Database &db, const QString &user)
{
    QVariantList options;
    for (const StockItem &it : StockService(db, user).items(QStringLiteral("goods")))
        if (it.active)
            options.append(makeOption(QString::number(it.id), it.code + QLatin1Char(' ') + it.name));
    return options;
}

QVariantList warehouseOptions(const Database &db, const QString &user)
{
    QVariantList options;
    for (const Warehouse &w : Warehousing(db, user).warehouses(true))
        options.append(makeOption(QString::number(w.id), w.code + QLatin1Char(' ') + w.name));
    return options;
}

QString firstValue(const QVariantList &options)
{
    return options.isEmpty() ? QString() : options.first().toMap().value(QStringLiteral("value")).toString();
}

QVariantMap itemForm(const FormContext &ctx, const QString &argument)
{
    StockItem it;
    if (argument == QLatin1String("new:service"))
        it.kind = QStringLiteral("service");
    else if (!argument.startsWith(QLatin1String("new")))
        if (const std::optional<StockItem> stored = StockService(ctx.db, ctx.user).item(idOf(argument)))
            it = *stored;
    const bool goods = it.kind != QLatin1String("service");
    QVariantList deals{makeOption(QString(), QStringLiteral("по ставката и държавата на клиента"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT code, name FROM vat_deals WHERE side = 'sale' AND active = 1 ORDER BY code"));
    while (q.next())
        deals.append(makeOption(q.value(0).toString(), q.value(1).toString()));
    QVariantList income{makeOption(QString(), goods ? QStringLiteral("702 по подразбиране") : QStringLiteral("703 по подразбиране"))};
    QVariantList expense{makeOption(QString(), QStringLiteral("602 по подразбиране"))};
    for (const QVariant &option : accountOptions(ctx.db, false)) {
        income.append(option);
        expense.append(option);
    }
    QVariantList fields{
        makeField(QStringLiteral("code"), QStringLiteral("Код"), it.code, QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("unit"), QStringLiteral("Мярка"), it.unit, QStringLiteral("combo"),
                  unitOptions(ctx.db, it.unit), true),
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), it.name, QStringLiteral("text")),
        placeholderField(QStringLiteral("sale"), QStringLiteral("Продажна цена без ДДС"),
                         it.salePrice.value != 0 ? it.salePrice.toString() : QString(),
                         QStringLiteral("до 6 знака след запетаята")),
        makeField(QStringLiteral("purchase"), QStringLiteral("Покупна цена без ДДС"),
                  it.purchasePrice.value != 0 ? it.purchasePrice.toString() : QString(), QStringLiteral("text"), {}, true),
        makeField(QStringLiteral("rate"), QStringLiteral("Ставка на ДДС"), it.vatRate.toString(), QStringLiteral("combo"),
                  {makeOption(QStringLiteral("20"), QStringLiteral("20 %")), makeOption(QStringLiteral("9"), QStringLiteral("9 %")),
                   makeOption(QStringLiteral("0"), QStringLiteral("0 %"))},
                  true),
        makeField(QStringLiteral("deal"), QStringLiteral("Вид сделка при продажба"), it.vatDeal, QStringLiteral("combo"),
                  deals, true),
        makeField(QStringLiteral("income"), QStringLiteral("Сметка за приход"), it.incomeAccount, QStringLiteral("combo"),
                  income, true),
    };
    if (goods)
        fields.append(makeField(QStringLiteral("account"), QStringLiteral("Сметка в склада"), it.account,
                                QStringLiteral("text"), {}, true));
    else
        fields.append(makeField(QStringLiteral("expense"), QStringLiteral("Сметка за разход при покупка"),
                                it.expenseAccount, QStringLiteral("combo"), expense, true));
    fields.append(makeField(QStringLiteral("description"), QStringLiteral("Описание за фактурата"), it.description,
                            QStringLiteral("text")));
    fields.append(makeField(QStringLiteral("active"), QStringLiteral("Активна"), it.id == 0 ? true : it.active,
                            QStringLiteral("check"), {}, true));
    const QString title = it.id != 0 ? it.name : goods ? QStringLiteral("Нова стока") : QStringLiteral("Нова услуга");
    return makeForm(title,
                    goods ? QStringLiteral("води се в склада на сметката си; цените са без ДДС")
                          : QStringLiteral("услугата не се води в склада; цените са без ДДС"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap itemStockForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<StockItem> it = StockService(ctx.db, ctx.user).item(idOf(argument));
    if (!it)
        return closedForm(QStringLiteral("Складови данни"), QStringLiteral("стоката вече не съществува"));
    QVariantList valuations;
    for (const QString &v : {QStringLiteral("average"), QStringLiteral("fifo"), QStringLiteral("specific")})
        valuations.append(makeOption(v, Warehousing::valuationTitle(v)));
    QVariantList trackings;
    for (const QString &t : {QString(), QStringLiteral("lot"), QStringLiteral("serial")})
        trackings.append(makeOption(t, Warehousing::trackingTitle(t)));
    return makeForm(
        QStringLiteral("Складови данни за ") + it->name,
        QStringLiteral("група, баркод, граници на наличността и метод на оценка при изписване. Методът и воденето по "
                       "партиди се сменят при нулева наличност"),
        QStringLiteral("Запиши"),
        {makeField(QStringLiteral("group"), QStringLiteral("Група"), it->group, QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("barcode"), QStringLiteral("Баркод"), it->barcode, QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("min"), QStringLiteral("Минимална наличност"),
                   it->minQty ? StockService::formatQty(it->minQty) : QString(), QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("max"), QStringLiteral("Максимална наличност"),
                   it->maxQty ? StockService::formatQty(it->maxQty) : QString(), QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("valuation"), QStringLiteral("Оценка при изписване"), it->valuation,
                   QStringLiteral("combo"), valuations),
         makeField(QStringLiteral("tracking"), QStringLiteral("Води се"), it->tracking, QStringLiteral("combo"), trackings)});
}

QVariantMap warehouseForm(const FormContext &ctx, const QString &argument)
{
    Warehouse w;
    if (argument != QLatin1String("new"))
        for (const Warehouse &stored : Warehousing(ctx.db, ctx.user).warehouses(false))
            if (stored.id == idOf(argument))
                w = stored;
    QVariantList objects{makeOption(QStringLiteral("0"), QStringLiteral("—"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT id, code || ' ' || name FROM objects WHERE active = 1 ORDER BY code"));
    while (q.next())
        objects.append(makeOption(q.value(0).toString(), q.value(1).toString()));
    return makeForm(w.id != 0 ? QStringLiteral("Склад %1").arg(w.code) : QStringLiteral("Нов склад"),
                    QStringLiteral("складовете водят количествата; стойността на стоката е обща за всички складове"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("code"), QStringLiteral("Код"), w.code, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("object"), QStringLiteral("Обект"), QString::number(w.objectId),
                               QStringLiteral("combo"), objects, true),
                     makeField(QStringLiteral("name"), QStringLiteral("Наименование"), w.name, QStringLiteral("text")),
                     makeField(QStringLiteral("active"), QStringLiteral("Използва се"), w.id == 0 ? true : w.active,
                               QStringLiteral("check"), {}, true)});
}

QVariantMap receiptForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Document> doc = DocumentRepository(ctx.db).load(idOf(argument));
    const Money left{StockService(ctx.db, ctx.user).unassigned(idOf(argument))};
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Заприхождаване по ") + (doc ? doc->reference() : argument),
                    QStringLiteral("остават за разпределяне %1 EUR").arg(left.toString()), QStringLiteral("Заприходи"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("value"), QStringLiteral("Стойност, EUR"), left.toString(),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("само за стока по партиди")),
                     dateField(QStringLiteral("expiry"), QStringLiteral("Срок на годност"), QString())});
}

QVariantMap issueForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Изписване от склада"),
                    QStringLiteral("по метода на оценка на стоката: Дт избраната сметка / Кт сметката на стоката"),
                    QStringLiteral("Изпиши"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), QStringLiteral("issue"), QStringLiteral("combo"),
                               {makeOption(QStringLiteral("issue"), QStringLiteral("Изписване")),
                                makeOption(QStringLiteral("scrap"), QStringLiteral("Брак")),
                                makeOption(QStringLiteral("return"), QStringLiteral("Връщане на доставчик"))},
                               true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка за стойността"), QStringLiteral("702"),
                               QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("празно: с най-близък срок")),
                     makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("text"), {}, true)});
}

QVariantMap takeInForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Приемане без покупка"),
                    QStringLiteral("върната от клиент стока или излишък: Дт сметката на стоката / Кт избраната сметка"),
                    QStringLiteral("Приеми"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("value"), QStringLiteral("Стойност, EUR"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), QStringLiteral("return"), QStringLiteral("combo"),
                               {makeOption(QStringLiteral("return"), QStringLiteral("Върнато от клиент")),
                                makeOption(QStringLiteral("surplus"), QStringLiteral("Излишък"))},
                               true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка, от която идва стойността"),
                               QStringLiteral("702"), QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("само за стока по партиди")),
                     makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("text"))});
}

QVariantMap costsForm(const FormContext &ctx)
{
    const StockService stock(ctx.db, ctx.user);
    QVariantList costs;
    QVariantList deliveries;
    // Reversed documents and stornos give no costs and take none.
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, "
        "EXISTS (SELECT 1 FROM stock_moves m WHERE m.document_id = d.id AND m.qty_milli > 0) FROM documents d "
        "WHERE d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
        "AND (EXISTS (SELECT 1 FROM stock_moves m WHERE m.document_id = d.id AND m.qty_milli > 0) OR EXISTS "
        "(SELECT 1 FROM entries e WHERE e.document_id = d.id AND e.debit_code IN (SELECT account_code FROM stock_items))) "
        "ORDER BY d.doc_date DESC, d.id DESC"));
    while (q.next()) {
        Document doc;
        doc.typeCode = q.value(1).toString();
        doc.number = q.value(2).toString();
        const QString text = doc.reference() + QStringLiteral(" от ") + fromIsoDate(q.value(3).toString()).toString(QStringLiteral("dd.MM.yyyy"));
        const qint64 id = q.value(0).toLongLong();
        if (q.value(4).toBool())
            deliveries.append(makeOption(QString::number(id), text));
        const qint64 left = stock.unassigned(id);
        if (left > 0)
            costs.append(makeOption(QString::number(id), text + QStringLiteral(" · ") + Money{left}.toString() + QStringLiteral(" EUR")));
    }
    const QString title = QStringLiteral("Разходи по доставка");
    if (costs.isEmpty())
        return closedForm(title, QStringLiteral("няма покупка с неразпределена стойност по сметката на стоките: въведете "
                                                "фактурата за разходите с дебит на сметката на стоките"));
    if (deliveries.isEmpty())
        return closedForm(title, QStringLiteral("няма доставка със заприходени стоки"));
    return makeForm(title,
                    QStringLiteral("транспорт, мито и други разходи, осчетоводени по сметката на стоките, се разпределят "
                                   "върху стоките на доставката"),
                    QStringLiteral("Разпредели"),
                    {makeField(QStringLiteral("cost"), QStringLiteral("Документ с разходите"), firstValue(costs),
                               QStringLiteral("combo"), costs),
                     makeField(QStringLiteral("delivery"), QStringLiteral("Доставка"), firstValue(deliveries),
                               QStringLiteral("combo"), deliveries),
                     makeField(QStringLiteral("byqty"), QStringLiteral("По количество вместо по стойност"), false,
                               QStringLiteral("check"), {}, true)});
}

QVariantMap moveForm(const FormContext &ctx)
{
    const QVariantList stores = warehouseOptions(ctx.db, ctx.user);
    if (stores.size() < 2)
        return closedForm(QStringLiteral("Преместване между складове"),
                          QStringLiteral("има само един склад: добавете втори с „Нов склад“"));
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Преместване между складове"),
                    QStringLiteral("количеството и стойността му минават от единия склад в другия; сметките не се променят"),
                    QStringLiteral("Премести"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("from"), QStringLiteral("От склад"), firstValue(stores), QStringLiteral("combo"),
                               stores, true),
                     makeField(QStringLiteral("to"), QStringLiteral("В склад"),
                               stores.at(1).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("combo"),
                               stores, true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("празно: с най-близък срок")),
                     makeField(QStringLiteral("basis"), QStringLiteral("Бележка"), QString(), QStringLiteral("text"))});
}

QVariantMap writeDownForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Обезценка на стока"),
                    QStringLiteral("намалява стойността на наличното до нетната реализируема стойност: Дт сметката за "
                                   "разхода / Кт сметката на стоката"),
                    QStringLiteral("Обезцени"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума на обезценката, EUR"), QString(),
                               QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка за разхода"), QString(),
                               QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"),
                               {}, true)});
}

QVariantMap countForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    const QVariantList accounts = accountOptions(ctx.db, false);
    return makeForm(QStringLiteral("Резултат от инвентаризация"),
                    QStringLiteral("въведете преброеното количество на стоката в склада: разликата с книжната наличност "
                                   "се осчетоводява като липса или излишък"),
                    QStringLiteral("Осчетоводи"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Преброено количество"), QString(),
                               QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Към дата"), dateText(ctx.today)),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("само за стока по партиди")),
                     makeField(QStringLiteral("shortage"), QStringLiteral("Сметка за липси"), QString(),
                               QStringLiteral("combo"), accounts, true),
                     makeField(QStringLiteral("surplus"), QStringLiteral("Сметка за излишъци"), QString(),
                               QStringLiteral("combo"), accounts, true)});
}

QVariantMap reserveForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Резервация"),
                    QStringLiteral("количеството остава в склада, но не е свободно за изписване, докато резервацията не "
                                   "бъде освободена"),
                    QStringLiteral("Резервирай"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     dateField(QStringLiteral("until"), QStringLiteral("До дата"), QString()),
                     placeholderField(QStringLiteral("for"), QStringLiteral("За"), QString(), QStringLiteral("поръчка, клиент"))});
}

QVariantMap describeStockForm(const FormContext &ctx, const FormKey &key)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("item"))
        return itemForm(ctx, key.argument);
    if (kind == QLatin1String("itemstock"))
        return itemStockForm(ctx, key.argument);
    if (kind == QLatin1String("warehouse"))
        return warehouseForm(ctx, key.argument);
    if (kind == QLatin1String("stockissue"))
        return makeForm(QStringLiteral("Изписване при продажба"),
                        QStringLiteral("когато е включено, фактура със стока от каталога я изписва от склада по отчетна "
                                       "стойност"),
                        QStringLiteral("Запиши"),
                        {makeField(QStringLiteral("on"), QStringLiteral("Продажбата по редове изписва стоките от склада"),
                                   StockService(ctx.db, ctx.user).saleIssues(), QStringLiteral("check"))});
    if (kind == QLatin1String("stockin"))
        return receiptForm(ctx, key.argument);
    if (kind == QLatin1String("stockout"))
        return issueForm(ctx);
    if (kind == QLatin1String("stockback"))
        return takeInForm(ctx);
    if (kind == QLatin1String("stockcosts"))
        return costsForm(ctx);
    if (kind == QLatin1String("stockmove"))
        return moveForm(ctx);
    if (kind == QLatin1String("stockdown"))
        return writeDownForm(ctx);
    if (kind == QLatin1String("stockcount"))
        return countForm(ctx);
    if (kind == QLatin1String("stockreserve"))
        return reserveForm(ctx);
    return {};
}

} // namespace

const AreaForms &stockForms()
{
    static const AreaForms forms{
        QStringLiteral("item itemstock warehouse stockissue stockin stockout stockback stockcosts stockmove stockdown "
                       "stockcount stockreserve")
            .split(QLatin1Char(' ')),
        describeStockForm};
    return forms;
}

} // namespace tolmo::forms
