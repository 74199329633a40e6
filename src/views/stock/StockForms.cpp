#include "views/stock/StockForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/ReferenceRepository.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"
#include "services/vat/OssService.h"
#include "services/vat/VatService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSet>
#include <QSqlQuery>

namespace tolmo::forms {

namespace {

// Every active catalogue entry, services included: the stock operations
// themselves refuse what cannot move.
QVariantList goodsOptions(const Database &db, const QString &user)
{
    QVariantList options;
    for (const StockItem &it : StockService(db, user).items(QString()))
        if (it.active)
            options.append(makeOption(QString::number(it.id), it.code + QStringLiteral(" · ") + it.name));
    return options;
}

const QString stockBatchHint = QStringLiteral("за стока по партиди или серийни номера");

// Today while the current period has not ended, else the period's last day,
// so that work for a month still open lands in that month.
QString stockDefaultDate(const FormContext &ctx)
{
    const QDate next = ctx.period.addMonths(1);
    return dateText(ctx.today < next ? ctx.today : next.addDays(-1));
}


QVariantMap stockWideField(QVariantMap field)
{
    field.insert(QStringLiteral("half"), false);
    return field;
}

QString firstValue(const QVariantList &options)
{
    return options.isEmpty() ? QString() : options.first().toMap().value(QStringLiteral("value")).toString();
}

// The valuation and the keeping by lots stay while the item holds stock:
// its forms show them read-only then, and the service refuses a changed
// value on saving all the same.
bool stockMethodsFixed(const FormContext &ctx, const StockItem &it)
{
    return it.id > 0 && Warehousing(ctx.db, ctx.user).valuationFixed(it.id);
}

QVariantMap stockReadOnly(QVariantMap field, bool on)
{
    field.insert(QStringLiteral("readOnly"), on);
    return field;
}

// How an item's issues are valued, as a drop-down. Specific identification
// needs lots or serial numbers, which only the stock data form sets: the
// item form offers it to an item kept by them.
QVariantMap valuationField(const StockItem &it, bool withSpecific, bool fixed)
{
    QVariantList valuations;
    for (const QString &v : {QStringLiteral("average"), QStringLiteral("fifo"), QStringLiteral("specific")})
        if (v != QLatin1String("specific") || withSpecific || it.valuation == v)
            valuations.append(makeOption(v, Warehousing::valuationTitle(v)));
    return stockReadOnly(makeField(QStringLiteral("valuation"), QStringLiteral("Оценка при изписване"), it.valuation,
                                   QStringLiteral("combo"), valuations, true),
                         fixed);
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
    for (const VatDeal &deal : VatService(ctx.db, ctx.user).deals(QStringLiteral("sell"), true))
        deals.append(makeOption(deal.code, deal.name));
    QVariantList income{makeOption(QString(), goods ? QStringLiteral("702 по подразбиране") : QStringLiteral("703 по подразбиране"))};
    QVariantList expense{makeOption(QString(), QStringLiteral("602 по подразбиране"))};
    for (const Account &account : ReferenceRepository(ctx.db).accounts()) {
        if (account.kind == QLatin1String("group") || !account.active)
            continue;
        const QVariantMap option = makeOption(account.code, account.code + QLatin1Char(' ') + account.name);
        if (account.code.startsWith(QLatin1Char('7')))
            income.append(option);
        else if (account.code.startsWith(QLatin1Char('6')) || account.code.startsWith(QLatin1Char('3')))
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
    if (goods) {
        QString cn;
        Decimal mass;
        QString origin;
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT COALESCE(cn_code, ''), COALESCE(net_mass_micros, 0), "
                                                 "COALESCE(origin_country, '') FROM stock_items WHERE id = ?"),
                                  {it.id});
        if (q.next()) {
            cn = q.value(0).toString();
            mass = Decimal{q.value(1).toLongLong()};
            origin = q.value(2).toString();
        }
        fields.append(makeField(QStringLiteral("account"), QStringLiteral("Сметка в склада"), it.account,
                                QStringLiteral("text"), {}, true));
        fields.append(valuationField(it, !it.tracking.isEmpty(), stockMethodsFixed(ctx, it)));
        fields.append(placeholderField(QStringLiteral("cn"), QStringLiteral("Код по Комбинираната номенклатура"), cn,
                                       QStringLiteral("8 цифри, за Интрастат")));
        fields.append(placeholderField(QStringLiteral("mass"), QStringLiteral("Нетно тегло на единица, кг"),
                                       mass.value > 0 ? mass.toString() : QString(), QStringLiteral("за Интрастат")));
        fields.append(placeholderField(QStringLiteral("origin"), QStringLiteral("Държава на произход (код)"), origin,
                                       QStringLiteral("например BG")));
    } else {
        fields.append(makeField(QStringLiteral("expense"), QStringLiteral("Сметка за разход при покупка"),
                                it.expenseAccount, QStringLiteral("combo"), expense, true));
        fields.append(makeField(QStringLiteral("remote"),
                                QStringLiteral("Далекосъобщителна, радио- и телевизионна или електронна услуга (ЗДДС, "
                                               "чл. 21, ал. 6): на лица в други държави членки влиза в прага за OSS"),
                                it.id > 0 && OssService(ctx.db, ctx.user).remoteService(it.id), QStringLiteral("check"),
                                {}, false));
    }
    fields.append(makeField(QStringLiteral("description"), QStringLiteral("Описание за фактурата"), it.description,
                            QStringLiteral("text")));
    fields.append(makeField(QStringLiteral("active"), QStringLiteral("Активна"), it.id == 0 ? true : it.active,
                            QStringLiteral("check"), {}, true));
    const QString title = it.id != 0 ? it.name : goods ? QStringLiteral("Нова стока") : QStringLiteral("Нова услуга");
    return makeForm(title,
                    goods ? QStringLiteral("води се в склада по оценката при изписване, която се сменя само при нулева "
                                           "наличност; цените се предлагат в редовете на фактурите")
                          : QStringLiteral("не се води в склада; цената и сметките се предлагат в редовете на фактурите"),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap itemStockForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<StockItem> it = StockService(ctx.db, ctx.user).item(idOf(argument));
    if (!it)
        return closedForm(QStringLiteral("Складови данни"), QStringLiteral("стоката вече не съществува"));
    QVariantList trackings;
    for (const QString &t : {QString(), QStringLiteral("lot"), QStringLiteral("serial")})
        trackings.append(makeOption(t, Warehousing::trackingTitle(t)));
    const bool fixed = stockMethodsFixed(ctx, *it);
    return makeForm(
        QStringLiteral("Складови данни за ") + it->name,
        QStringLiteral("група, баркод, граници на наличността и метод на оценка при изписване. Методът и воденето по "
                       "партиди се сменят само при нулева наличност."),
        QStringLiteral("Запиши"),
        {makeField(QStringLiteral("group"), QStringLiteral("Група"), it->group, QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("barcode"), QStringLiteral("Баркод"), it->barcode, QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("min"), QStringLiteral("Минимална наличност"),
                   it->minQty ? StockService::formatQty(it->minQty) : QString(), QStringLiteral("text"), {}, true),
         makeField(QStringLiteral("max"), QStringLiteral("Максимална наличност"),
                   it->maxQty ? StockService::formatQty(it->maxQty) : QString(), QStringLiteral("text"), {}, true),
         stockWideField(valuationField(*it, true, fixed)),
         stockReadOnly(makeField(QStringLiteral("tracking"), QStringLiteral("Води се"), it->tracking,
                                 QStringLiteral("combo"), trackings),
                       fixed)});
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
                    QStringLiteral("складовете водят количествата; стойността на стоката е обща за фирмата"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("code"), QStringLiteral("Код"), w.code, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("object"), QStringLiteral("Обект"), QString::number(w.objectId),
                               QStringLiteral("combo"), objects, true),
                     makeField(QStringLiteral("name"), QStringLiteral("Наименование"), w.name, QStringLiteral("text")),
                     makeField(QStringLiteral("active"), QStringLiteral("Използва се"), w.id == 0 ? true : w.active,
                               QStringLiteral("check"), {}, true)});
}

// What a purchase says of the goods still to receive: the quantity of its one
// line on a stock account worth what is left (nothing of it received yet),
// and the catalogue's item of that name. Empty where the invoice does not
// tell.
struct InvoicedGoods {
    QString quantity;
    QString itemId;
};

InvoicedGoods invoicedGoods(const FormContext &ctx, const Document &doc, Money left)
{
    InvoicedGoods goods;
    const QList<StockItem> catalogue = StockService(ctx.db, ctx.user).items(QString());
    QSet<QString> stockAccounts;
    for (const StockItem &it : catalogue)
        stockAccounts.insert(it.account);
    QString description;
    Decimal quantity;
    int lines = 0;
    for (const DocLine &l : doc.docLines) {
        if (stockAccounts.contains(l.accountCode)) {
            ++lines;
            if (l.base == left) {
                description = l.description;
                quantity = l.quantity;
            }
        }
    }
    if (lines == 0) {
        for (const EntryLine &l : doc.lines) {
            if (stockAccounts.contains(l.debit) && l.quantity.value > 0) {
                ++lines;
                if (l.amount == left) {
                    description = l.note;
                    quantity = l.quantity;
                }
            }
        }
    }
    if (lines != 1 || quantity.value <= 0)
        return goods;
    goods.quantity = quantity.toString();
    for (const StockItem &it : catalogue) {
        if (it.active && !description.trimmed().isEmpty()
            && it.name.compare(description.trimmed(), Qt::CaseInsensitive) == 0)
            goods.itemId = QString::number(it.id);
    }
    return goods;
}

QVariantMap receiptForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Document> doc = DocumentRepository(ctx.db).load(idOf(argument));
    const Money left{StockService(ctx.db, ctx.user).unassigned(idOf(argument))};
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    const InvoicedGoods goods = doc ? invoicedGoods(ctx, *doc, left) : InvoicedGoods{};
    return makeForm(QStringLiteral("Заприхождаване по ") + (doc ? doc->reference() : argument),
                    QStringLiteral("остават за разпределяне %1 EUR").arg(left.toString()), QStringLiteral("Заприходи"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"),
                               goods.itemId.isEmpty() ? firstValue(items) : goods.itemId, QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), goods.quantity, QStringLiteral("text"), {},
                               true),
                     makeField(QStringLiteral("value"), QStringLiteral("Стойност, EUR"), left.toString(),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      stockBatchHint),
                     dateField(QStringLiteral("expiry"), QStringLiteral("Срок на годност"), QString())});
}

QVariantMap issueForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Изписване от склада"),
                    QStringLiteral("по метода на оценка на стоката: Дт избраната сметка / Кт сметката на стоката. Бракът "
                                   "е изписване с друга сметка; върнатата на доставчика стока се въвежда с неговото "
                                   "кредитно известие."),
                    QStringLiteral("Изпиши"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), stockDefaultDate(ctx)),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), QStringLiteral("issue"), QStringLiteral("combo"),
                               {makeOption(QStringLiteral("issue"), QStringLiteral("Изписване")),
                                makeOption(QStringLiteral("scrap"), QStringLiteral("Брак"))},
                               true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка за стойността"), QStringLiteral("702"),
                               QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      QStringLiteral("празно: с най-близък срок")),
                     makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("lossvat"), QStringLiteral("ДДС при брак"), QString(),
                               QStringLiteral("combo"),
                               {makeOption(QString(), QStringLiteral("Попитай при брак")),
                                makeOption(QStringLiteral("charge"),
                                           QStringLiteral("Начислява се: бракът е над нормите (чл. 79, ал. 3 ЗДДС)")),
                                makeOption(QStringLiteral("norms"),
                                           QStringLiteral("Не се начислява: бракът е в рамките на нормите за "
                                                          "технологичен брак (чл. 80, ал. 2 ЗДДС)"))},
                               true)});
}

QVariantMap takeInForm(const FormContext &ctx)
{
    const QVariantList items = goodsOptions(ctx.db, ctx.user);
    return makeForm(QStringLiteral("Приемане без покупка"),
                    QStringLiteral("върната от клиент стока или излишък: Дт сметката на стоката / Кт избраната сметка, по "
                                   "стойността, по която се приема"),
                    QStringLiteral("Приеми"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("value"), QStringLiteral("Стойност, EUR"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), stockDefaultDate(ctx)),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), QStringLiteral("return"), QStringLiteral("combo"),
                               {makeOption(QStringLiteral("return"), QStringLiteral("Върнато от клиент")),
                                makeOption(QStringLiteral("surplus"), QStringLiteral("Излишък"))},
                               true),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     makeField(QStringLiteral("account"), QStringLiteral("Сметка, от която идва стойността"),
                               QStringLiteral("702"), QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      stockBatchHint),
                     makeField(QStringLiteral("basis"), QStringLiteral("Основание"), QString(), QStringLiteral("text"))});
}

QVariantMap costsForm(const FormContext &ctx)
{
    const StockService stock(ctx.db, ctx.user);
    QVariantList costs;
    QVariantList deliveries;
    // The 200 latest purchases keep both lists short enough to pick from.
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT d.id, d.type_code || ' ' || d.number || ' · ' || COALESCE(p.name, '') FROM documents d "
        "LEFT JOIN partners p ON p.id = d.partner_id WHERE d.status = 'posted' AND d.type_code IN ('ФП', 'ПР') "
        "AND d.storno_of IS NULL ORDER BY d.doc_date DESC, d.id DESC LIMIT 200"));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString label = q.value(1).toString();
        const qint64 left = stock.unassigned(id);
        if (left > 0)
            costs.append(makeOption(QString::number(id), QStringLiteral("%1 · неразпределени %2").arg(label, Money{left}.toString())));
        if (ctx.db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_moves WHERE document_id = ? AND qty_milli > 0)"),
                          {id})
                .toBool())
            deliveries.append(makeOption(QString::number(id), label));
    }
    const QString title = QStringLiteral("Разходи по доставка");
    if (costs.isEmpty())
        return closedForm(title, QStringLiteral("няма покупка с неразпределена стойност по сметката на стоките: въведете "
                                                "фактурата за транспорта или митото по тази сметка"));
    if (deliveries.isEmpty())
        return closedForm(title, QStringLiteral("няма доставка със заприходени стоки"));
    return makeForm(title,
                    QStringLiteral("транспорт, мито и други разходи, осчетоводени по сметката на стоките, се разпределят "
                                   "върху стоките от доставката и влизат в отчетната им стойност"),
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
                    QStringLiteral("количеството и стойността му минават от единия склад в другия; счетоводна статия няма"),
                    QStringLiteral("Премести"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Количество"), QString(), QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), stockDefaultDate(ctx)),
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
                                   "разхода / Кт сметката на стоката; количеството не се променя"),
                    QStringLiteral("Създай ордера"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума на обезценката, EUR"), QString(),
                               QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Дата"), stockDefaultDate(ctx)),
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
                                   "се осчетоводява като липса (Дт сметката за липси) или като излишък по средната цена (Кт "
                                   "сметката за излишъци)"),
                    QStringLiteral("Осчетоводи разликата"),
                    {makeField(QStringLiteral("item"), QStringLiteral("Стока"), firstValue(items), QStringLiteral("combo"), items),
                     makeField(QStringLiteral("qty"), QStringLiteral("Преброено количество"), QString(),
                               QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("date"), QStringLiteral("Към дата"), stockDefaultDate(ctx)),
                     makeField(QStringLiteral("warehouse"), QStringLiteral("Склад"), QStringLiteral("1"),
                               QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true),
                     placeholderField(QStringLiteral("lot"), QStringLiteral("Партида или сериен №"), QString(),
                                      stockBatchHint),
                     makeField(QStringLiteral("shortage"), QStringLiteral("Сметка за липси"),
                               proposedAccount(accounts, {QStringLiteral("609")}), QStringLiteral("combo"), accounts,
                               true),
                     makeField(QStringLiteral("surplus"), QStringLiteral("Сметка за излишъци"),
                               proposedAccount(accounts, {QStringLiteral("709")}), QStringLiteral("combo"), accounts,
                               true),
                     makeField(QStringLiteral("shortagevat"), QStringLiteral("ДДС при липса"), QString(),
                               QStringLiteral("combo"),
                               {makeOption(QString(), QStringLiteral("Попитай при липса")),
                                makeOption(QStringLiteral("charge"),
                                           QStringLiteral("Начислява се: липсата е над нормите (чл. 79, ал. 3 ЗДДС)")),
                                makeOption(QStringLiteral("norms"),
                                           QStringLiteral("Не се начислява: липсата е в рамките на нормите за "
                                                          "естествени фири (чл. 80, ал. 2 ЗДДС)"))},
                               true),
                     placeholderField(QStringLiteral("normqty"), QStringLiteral("От липсата в рамките на нормите"),
                                      QString(),
                                      QStringLiteral("количество, без ДДС за него, когато се начислява за останалото"))});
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
                     stockWideField(placeholderField(QStringLiteral("for"), QStringLiteral("За"), QString(), QStringLiteral("поръчка, клиент")))});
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
                        QStringLiteral("когато е включено, фактура със стока от каталога я изписва от склада по средна "
                                       "цена и не се осчетоводява без наличност"),
                        QStringLiteral("Запиши"),
                        {makeField(QStringLiteral("on"), QStringLiteral("Продажбата по редове изписва стоките от склада"),
                                   StockService(ctx.db, ctx.user).saleIssues(), QStringLiteral("check")),
                         makeField(QStringLiteral("warehouse"), QStringLiteral("Склад на продажбите по подразбиране"),
                                   QString::number(StockService(ctx.db, ctx.user).saleWarehouse()),
                                   QStringLiteral("combo"), warehouseOptions(ctx.db, ctx.user), true)});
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

QVariantList warehouseOptions(const Database &db, const QString &user)
{
    QVariantList options;
    for (const Warehouse &w : Warehousing(db, user).warehouses(true))
        options.append(makeOption(QString::number(w.id), w.code + QLatin1Char(' ') + w.name));
    return options;
}

} // namespace tolmo::forms
