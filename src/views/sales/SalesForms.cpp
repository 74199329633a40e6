/*
 * Describes the input forms for receivables, payment terms, price lists and trade documents as
 * variant maps, filled in beforehand with current data. A form key enters through
 * `describeSalesForm`, which picks the builder by kind and hands on the argument where the builder
 * uses one. The builders read their data through the services, and a few accounts and names by
 * SQL, then put fields together with makeField and makeForm. `salesForms` publishes the kinds
 * along with that function, so its list and the branches have to agree. No entered value comes
 * back to this code.
 */
#include "views/sales/SalesForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "services/stock/StockService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QVariant>

#include <stdexcept>

namespace tolmo::forms {

namespace {

// The three field types used by the forms here. They are spelled once because the text itself is
// handed to makeField, where a misspelt type would still compile.
const QString salesTextField = QStringLiteral("text");
const QString salesComboField = QStringLiteral("combo");
const QString salesCheckField = QStringLiteral("check");

// Takes the field by value and returns the changed copy, so it can be wrapped around a makeField
// call inside a list of fields. A placeholder already present is replaced.
QVariantMap withPlaceholder(QVariantMap field, const QString &hint)
{
    field.insert(QStringLiteral("placeholder"), hint);
    return field;
}

// One key leads to four different forms: release of an impairment for a closed item that still
// carries one, a notice without fields for other closed items, a write-off for a payable, and a
// choice of impairment or write-off for a receivable. The order of the checks matters, as the
// later branches count on an open item.
QVariantMap claimForm(const FormContext &ctx, const QString &key)
{
    // The key may name no item. Such a key counts as closed, and the tests below rely on `!item`
    // being evaluated first.
    const std::optional<OpenItem> item = SettlementService(ctx.db).item(key);
    // An item in a currency is closed when its currency amount is paid, whatever the euro figures
    // say. With 100 of 100 paid in the currency but 90 of 92 in euro, it is closed, and the 2 EUR
    // left over do not keep it open.
    const bool closed = !item || item->reversed
                        || (item->currency.isEmpty() ? item->paid >= item->amount : item->fxPaid >= item->fxAmount);
    // Stays zero without an item, so the branch below, which reads `item`, is entered only when
    // there is one.
    const Money releasable = item ? ReceivablesService(ctx.db, ctx.user).releasable(key) : Money{};
    if (closed && releasable.cents > 0) {
        // Account 709 is looked up and not just assumed, so it is suggested only when the chart
        // has it and it is not a group. The user can still pick another from the list.
        const QString income =
            ctx.db.scalar(QStringLiteral("SELECT code FROM accounts WHERE code = '709' AND kind <> 'group'")).toString();
        return makeForm(QStringLiteral("Възстановяване на обезценка · %1 · %2").arg(item->reference(), item->partnerName),
                        QStringLiteral("вземането е платено: обезценката от %1 EUR вече не е нужна. Дт сметката на "
                                       "обезценката / Кт сметката на прихода; приходът не се облага (ЗКПО, чл. 34, ал. 2).")
                            .arg(releasable.toString()),
                        QStringLiteral("Създай документа"),
                        {withPlaceholder(makeField(QStringLiteral("date"), QStringLiteral("Дата"), todayText(),
                                                   salesTextField, {}, true),
                                         QStringLiteral("дд.мм.гггг")),
                         makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, salesCheckField,
                                   {}, true),
                         makeField(QStringLiteral("account"), QStringLiteral("Сметка за прихода"), income, salesComboField,
                                   accountOptions(ctx.db, false))});
    }
    // The form has no fields and its button merely closes it. Past this point `item` is known to
    // exist and to be open.
    if (closed)
        return makeForm(QStringLiteral("Отписване"), QStringLiteral("вземането или задължението вече е закрито"),
                        QStringLiteral("Затвори"), {});
    // The remainder is in euro for currency items too, as the texts and the amount field below are
    // labelled in EUR.
    const Money remainder = item->amount - item->paid;
    const QString title = QStringLiteral("%1 · %2").arg(item->reference(), item->partnerName);
    const QVariantList accounts = accountOptions(ctx.db, false);
    // A payable is written off against income, so the form asks for one account and has no choice
    // of action, no amount and no limitation period.
    if (item->side == SettlementSide::Payable) {
        const QVariantList fields{
            withPlaceholder(makeField(QStringLiteral("date"), QStringLiteral("Дата"), todayText(), salesTextField, {}, true),
                            QStringLiteral("дд.мм.гггг")),
            makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, salesCheckField, {}, true),
            makeField(QStringLiteral("account"), QStringLiteral("Сметка за прихода от отписаното задължение"), QString(),
                      salesComboField, accounts)};
        return makeForm(title,
                        QStringLiteral("остатък %1 EUR. Отписване на задължението: Дт 401 / Кт сметката за прихода.")
                            .arg(remainder.toString()),
                        QStringLiteral("Създай документа"), fields);
    }
    // Suggests the lowest account code beginning with 4 whose name speaks of impairment. The
    // pattern leaves out the first letter of the word, so it matches whether the name starts with
    // a capital or not. The condition on the code keeps out accounts of other classes with a
    // similar name, such as an expense.
    const QString allowance =
        ctx.db
            .scalar(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' AND name LIKE '%безценк%' AND code "
                                   "LIKE '4%' ORDER BY code LIMIT 1"))
            .toString();
    const QVariantList what{
        makeOption(QStringLiteral("impair"), QStringLiteral("Обезценка: разход сега, вземането остава открито")),
        makeOption(QStringLiteral("writeoff"), QStringLiteral("Отписване: целият остатък се закрива"))};
    // One set of fields serves both actions: `amount` and `allowance` matter to an impairment,
    // `limitation` to a write-off, and `debit` to both. The amount starts at the full remainder,
    // so leaving it alone proposes an impairment of the whole debt. The expense account starts
    // empty and has to be chosen.
    const QVariantList fields{
        makeField(QStringLiteral("what"), QStringLiteral("Какво се прави"), QStringLiteral("impair"), salesComboField, what),
        withPlaceholder(makeField(QStringLiteral("date"), QStringLiteral("Дата"), todayText(), salesTextField, {}, true),
                        QStringLiteral("дд.мм.гггг")),
        makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, salesCheckField, {}, true),
        withPlaceholder(makeField(QStringLiteral("amount"), QStringLiteral("Сума на обезценката, EUR"),
                                  remainder.toString(), salesTextField, {}, true),
                        QStringLiteral("само за обезценка")),
        makeField(QStringLiteral("debit"), QStringLiteral("Дебит: сметка за разхода (при отписване може и обезценката)"),
                  QString(), salesComboField, accounts),
        makeField(QStringLiteral("allowance"), QStringLiteral("Кредит при обезценка: сметка на обезценката"), allowance,
                  salesComboField, accounts),
        makeField(QStringLiteral("limitation"), QStringLiteral("Давност при отписване"), QStringLiteral("5"),
                  salesComboField,
                  QVariantList{makeOption(QStringLiteral("5"), QStringLiteral("5 години (ЗЗД, чл. 110)")),
                               makeOption(QStringLiteral("3"),
                                          QStringLiteral("3 години: наем, лихви, периодични плащания, "
                                                         "възнаграждения за труд, неустойки (ЗЗД, чл. 111)"))})};
    return makeForm(title,
                    QStringLiteral("остатък %1 EUR. Обезценка: Дт разход / Кт обезценка. Отписване: Дт избраната сметка "
                                   "/ Кт 411.")
                        .arg(remainder.toString()),
                    QStringLiteral("Създай документа"), fields);
}

// Holds a single switch for the whole company, showing the setting now in force; the limits
// themselves belong to the customers, as the text of the form explains.
QVariantMap creditForm(const FormContext &ctx)
{
    return makeForm(QStringLiteral("Кредитен контрол"),
                    QStringLiteral("лимитът се задава в данните на клиента („Номенклатури › Контрагенти“); клиент без "
                                   "лимит не се проверява"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("block"),
                               QStringLiteral("Спирай осчетоводяването на продажба, която надхвърля кредитния лимит"),
                               ReceivablesService(ctx.db, ctx.user).blocksCredit(), salesCheckField)});
}

// Shows what one partner owes in late interest as of today and asks for the date and the account.
// The date can be changed in the form, but the total in its text is worked out once, here, and
// stays the figure for today.
QVariantMap interestForm(const FormContext &ctx, const QString &argument)
{
    const qint64 partner = idOf(argument);
    Money total;
    // Both the calculation and the running sum stand inside the try, so an overflow in either ends
    // in a closed form that tells the user which settings to check, and no partial total is shown.
    try {
        for (const LateInterestLine &line : ReceivablesService(ctx.db, ctx.user).interest(ctx.today, partner, nullptr))
            total += line.interest;
    } catch (const std::overflow_error &) {
        return closedForm(QStringLiteral("Начисляване на лихва за забава"),
                          QStringLiteral("Лихвата излиза извън допустимия обхват на сумите. Проверете годишната лихва и "
                                         "дните в годината."));
    }
    // Suggests the first account beginning with 7 that is not a group and has "лихв" in its name,
    // a stem shared by the singular and the plural.
    const QString account =
        ctx.db
            .scalar(QStringLiteral("SELECT code FROM accounts WHERE code LIKE '7%' AND kind <> 'group' AND name LIKE "
                                   "'%лихв%' ORDER BY code LIMIT 1"))
            .toString();
    const QString name = ctx.db.scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partner}).toString();
    const QVariantList fields{
        withPlaceholder(makeField(QStringLiteral("to"), QStringLiteral("Лихва до дата"), todayText(), salesTextField, {}, true),
                        QStringLiteral("дд.мм.гггг")),
        makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, salesCheckField, {}, true),
        makeField(QStringLiteral("account"), QStringLiteral("Сметка за прихода"), account, salesComboField,
                  accountOptions(ctx.db, false))};
    return makeForm(QStringLiteral("Начисляване на лихва за забава"),
                    QStringLiteral("%1 · %2 EUR към днес. Създава се мемориален ордер Дт 411 / Кт сметката за прихода; "
                                   "начислените дни не се начисляват втори път.")
                        .arg(name, total.toString()),
                    QStringLiteral("Начисли"), fields);
}

// Shows the payment approval settings now in force. The number of levels is turned into text
// because it has to equal one of the option keys "0", "1" and "2" to be preselected.
QVariantMap approvalForm(const FormContext &ctx)
{
    const ReceivablesService receivables(ctx.db, ctx.user);
    // No stored threshold leaves the field empty, and its placeholder says what that means: the
    // second approval then applies to all payments. Zero is a different case and would be printed
    // as an amount.
    const std::optional<Money> from = receivables.secondLevelFrom();
    const QVariantList levels{
        makeOption(QStringLiteral("0"), QStringLiteral("Без одобрение")),
        makeOption(QStringLiteral("1"), QStringLiteral("Едно ниво: всяко плащане се одобрява от друг потребител")),
        makeOption(QStringLiteral("2"), QStringLiteral("Две нива: второ одобрение от трети потребител"))};
    const QVariantList fields{
        makeField(QStringLiteral("levels"), QStringLiteral("Нива на одобрение"),
                  QString::number(receivables.approvalLevels()), salesComboField, levels),
        withPlaceholder(makeField(QStringLiteral("from"), QStringLiteral("Второ одобрение за плащания от, EUR"),
                                  from ? from->toString() : QString(), salesTextField),
                        QStringLiteral("празно = за всички плащания"))};
    return makeForm(QStringLiteral("Одобрение на плащанията"),
                    QStringLiteral("нареденото плащане влиза във файла за банката едва след одобрение от друг "
                                   "потребител с правото „Одобряване на плащания“"),
                    QStringLiteral("Запиши"), fields);
}

// Serves a new term and an existing one. The argument is compared with the ids as text, so an
// argument that is empty, not a number or unknown simply matches nothing and opens the form for a
// new term.
QVariantMap termForm(const FormContext &ctx, const QString &argument)
{
    PaymentTerm term;
    // The proposal for a new term. It is set before the loop because a match overwrites the whole
    // struct, the days included: a stored term of 0 days shows 0 and not 30.
    term.days = 30;
    bool found = false;
    for (const PaymentTerm &candidate : ReceivablesService(ctx.db, ctx.user).terms(false))
        if (QString::number(candidate.id) == argument) {
            term = candidate;
            found = true;
        }
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), term.name, salesTextField),
        makeField(QStringLiteral("days"), QStringLiteral("Дни до падежа"), QString::number(term.days), salesTextField, {}, true),
        makeField(QStringLiteral("active"), QStringLiteral("Активно"), term.active, salesCheckField, {}, true)};
    // The title follows `found` and not the name, so an existing term is never announced as a new
    // one.
    return makeForm(found ? term.name : QStringLiteral("Ново условие на плащане"),
                    QStringLiteral("дните се броят от датата на документа; 0 = плаща се при получаване"),
                    QStringLiteral("Запиши"), fields);
}

// Works like termForm: a list whose id equals the argument fills the fields, and otherwise the
// defaults of PriceList do. Either end of the validity may stay empty, which the placeholders
// explain as no beginning or no end.
QVariantMap priceListForm(const FormContext &ctx, const QString &argument)
{
    PriceList list;
    bool found = false;
    for (const PriceList &candidate : PricingService(ctx.db, ctx.user).lists())
        if (QString::number(candidate.id) == argument) {
            list = candidate;
            found = true;
        }
    const QVariantList fields{
        makeField(QStringLiteral("name"), QStringLiteral("Наименование"), list.name, salesTextField),
        withPlaceholder(makeField(QStringLiteral("from"), QStringLiteral("Важи от"), dateText(list.validFrom), salesTextField, {}, true),
                        QStringLiteral("празно = без начало")),
        withPlaceholder(makeField(QStringLiteral("to"), QStringLiteral("Важи до"), dateText(list.validTo), salesTextField, {}, true),
                        QStringLiteral("празно = без край")),
        makeField(QStringLiteral("active"), QStringLiteral("Активна"), list.active, salesCheckField)};
    return makeForm(found ? list.name : QStringLiteral("Нова ценова листа"),
                    QStringLiteral("цените важат за клиентите, на които листата е зададена"), QStringLiteral("Запиши"),
                    fields);
}

// Adds or replaces one price in a list. The builder gets no argument, so it does not show which
// list is meant, and the quantity and price start empty even for an item that already has a price.
QVariantMap priceForm(const FormContext &ctx)
{
    QVariantList items;
    // Inactive items are left out of the choice. The option carries the id as its value, while the
    // code, name and catalogue price are there for the reader; a catalogue price of zero is shown
    // as a dash, so it is not taken for a real price.
    for (const StockItem &item : StockService(ctx.db, ctx.user).items(QString()))
        if (item.active)
            items.append(makeOption(QString::number(item.id),
                                    QStringLiteral("%1 · %2 · каталог %3")
                                        .arg(item.code, item.name,
                                             item.salePrice.value != 0 ? item.salePrice.toString() : QStringLiteral("—"))));
    const QVariantList fields{
        makeField(QStringLiteral("item"), QStringLiteral("Стока или услуга"), QString(), salesComboField, items),
        withPlaceholder(makeField(QStringLiteral("min"), QStringLiteral("От количество"), QString(), salesTextField, {}, true),
                        QStringLiteral("празно = всяко")),
        makeField(QStringLiteral("price"), QStringLiteral("Цена без ДДС"), QString(), salesTextField, {}, true)};
    return makeForm(QStringLiteral("Цена в листата"),
                    QStringLiteral("съществуваща цена за същото количество се заменя; нулева цена маха реда"),
                    QStringLiteral("Запиши"), fields);
}

// A key that names no trade document: a closed form that says so, as every
// kind of the catalogue answers with a form.
QVariantMap noTradeDocument()
{
    return closedForm(QStringLiteral("Формата не е налична"), QStringLiteral("Документът не съществува."));
}

// Two questions shape the form: whether the document is a purchase order, and whether the key asks
// for an advance. A purchase adds the supplier's invoice number and an advance adds the amount, so
// an advance on a purchase order has three fields and an ordinary sales invoice just the date.
QVariantMap tradeInvoiceForm(const FormContext &ctx, const FormKey &key)
{
    const std::optional<TradeDoc> doc = TradeService(ctx.db, ctx.user).load(idOf(key.argument));
    if (!doc)
        return noTradeDocument();
    // The direction comes from the stored document and the advance from the key, so the same key
    // kind serves purchases and sales.
    const bool purchase = doc->kind == QLatin1String("purchase_order");
    const bool advance = key.kind == QLatin1String("tradeadvance");
    QVariantList fields{withPlaceholder(
        makeField(QStringLiteral("date"), QStringLiteral("Дата на фактурата"), todayText(), salesTextField, {}, true),
        QStringLiteral("дд.мм.гггг"))};
    if (purchase)
        fields << makeField(QStringLiteral("number"), QStringLiteral("Номер на фактурата на доставчика"), QString(), salesTextField,
                            {}, true);
    // The net total of the document is given as a hint and not as a value, so the user has to
    // enter the advance: for a base of 1000 the empty field reads "от" and that total.
    if (advance)
        fields << withPlaceholder(makeField(QStringLiteral("amount"), QStringLiteral("Аванс без ДДС, EUR"), QString(), salesTextField),
                                  QStringLiteral("от %1").arg(doc->base.toString()));
    const QString reference = doc->reference().toLower();
    // Advances are explained by the account they are kept on, 402 for those paid to suppliers and
    // 412 for those received from customers.
    if (advance)
        return makeForm(QStringLiteral("Фактура за аванс по %1").arg(reference),
                        QStringLiteral("авансът се води по сметка %1 и се приспада в окончателната фактура")
                            .arg(purchase ? QStringLiteral("402") : QStringLiteral("412")),
                        QStringLiteral("Създай чернова"), fields);
    // The purchase text covers two cases: after a delivery the quantity delivered and not yet
    // invoiced, before any delivery the whole order. A sale goes by the quantity not yet invoiced.
    return makeForm(QStringLiteral("Фактура по %1").arg(reference),
                    purchase ? QStringLiteral("за доставеното и нефактурирано количество; преди доставка — за цялата "
                                              "поръчка")
                             : QStringLiteral("за нефактурираното количество; фактурираните аванси се приспадат"),
                    QStringLiteral("Създай чернова"), fields);
}

// Has one quantity field for each line of the document, after the date and the note, so its length
// depends on the document. Lines already delivered in full keep their field, but it starts empty.
QVariantMap receiveForm(const FormContext &ctx, const QString &argument)
{
    const TradeService trade(ctx.db, ctx.user);
    const std::optional<TradeDoc> doc = trade.load(idOf(argument));
    if (!doc)
        return noTradeDocument();
    QVariantList fields{
        withPlaceholder(makeField(QStringLiteral("date"), QStringLiteral("Дата на доставката"), todayText(), salesTextField, {}, true),
                        QStringLiteral("дд.мм.гггг")),
        makeField(QStringLiteral("note"), QStringLiteral("Бележка (стокова разписка №)"), QString(), salesTextField, {}, true)};
    for (const TradeLineState &st : trade.state(doc->id)) {
        // What is still to come, worked out on the underlying integers: 10 ordered and 4 received
        // leave 6, which is filled in. With 10 ordered and 12 received the result is -2 and the
        // field stays empty, as it does for 0.
        const qint64 left = st.line.quantity.value - st.received.value;
        // The line number is part of the field name (q1, q2), which ties an entered quantity to
        // its line; the description could not do that, as two lines may share one.
        fields << makeField(QStringLiteral("q%1").arg(st.lineNo),
                            QStringLiteral("%1 · поръчани %2, доставени %3")
                                .arg(st.line.description, st.line.quantity.toString(), st.received.toString()),
                            left >= 1 ? Decimal{left}.toString() : QString(), salesTextField, {}, true);
    }
    return makeForm(QStringLiteral("Доставка по %1").arg(doc->reference().toLower()),
                    QStringLiteral("въведете какво е дошло; оставете празно за ред без доставка"),
                    QStringLiteral("Запиши доставката"), fields);
}

// Matches the kind exactly and calls one builder. The two invoice kinds share a builder that gets
// the whole key, because it has to tell them apart again. A kind not named here gives an empty map
// and not a form.
QVariantMap describeSalesForm(const FormContext &ctx, const FormKey &key)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("claim"))
        return claimForm(ctx, key.argument);
    if (kind == QLatin1String("creditctl"))
        return creditForm(ctx);
    if (kind == QLatin1String("interest"))
        return interestForm(ctx, key.argument);
    if (kind == QLatin1String("payapproval"))
        return approvalForm(ctx);
    if (kind == QLatin1String("payterm"))
        return termForm(ctx, key.argument);
    if (kind == QLatin1String("pricelist"))
        return priceListForm(ctx, key.argument);
    if (kind == QLatin1String("pricelistitem"))
        return priceForm(ctx);
    if (kind == QLatin1String("tradeinvoice") || kind == QLatin1String("tradeadvance"))
        return tradeInvoiceForm(ctx, key);
    if (kind == QLatin1String("tradereceive"))
        return receiveForm(ctx, key.argument);
    return {};
}

} // namespace

// The static is built on the first call and lives until the program ends, so the returned
// reference can be kept. A new kind has to be added both here and in describeSalesForm: listed
// here alone, it would be answered with an empty map.
const AreaForms &salesForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("claim"), QStringLiteral("creditctl"),
                                             QStringLiteral("interest"), QStringLiteral("payapproval"),
                                             QStringLiteral("payterm"), QStringLiteral("pricelist"),
                                             QStringLiteral("pricelistitem"), QStringLiteral("tradeinvoice"),
                                             QStringLiteral("tradeadvance"), QStringLiteral("tradereceive")},
                                 describeSalesForm};
    return forms;
}

} // namespace tolmo::forms
