// The trade documents, price lists, subscriptions, payment terms and the
// accountable persons' balances: the lists and cards of the area that hold
// no open items.
#include "views/sales/SalesViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/common/CountText.h"
#include "services/documents/TemplateService.h"
#include "services/sales/PricingService.h"
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tolmo::views {

// ---- trade documents ----

namespace {

// Turns the sales area's data into Table values: columns, rows, chips and buttons. A view builds
// its service from the database and user in the Context, reads its argument, search text, period
// or day from the same Context, and returns the filled Table, keeping no state between calls. Rows
// and buttons carry string keys that name what a click leads to, so a list row points to a card
// and the card's back button points to the list again. The three document lists share
// tradeListView, and the two cards share tradeCard.
QString statusStyle(const QString &status)
{
    if (status == QLatin1String("declined") || status == QLatin1String("cancelled"))
        return QStringLiteral("muted");
    if (status == QLatin1String("open"))
        return QStringLiteral("warn");
    // The remaining status codes end here, so accepted and closed documents, and a code not listed
    // above, are shown as ok.
    return QStringLiteral("ok");
}

// The card of an order to a supplier lives in the module "buy".
QString cardKey(const TradeDoc &doc)
{
    // The prefix has to agree with the module test in tradeCard: purchase order 7 gives buy.td:7,
    // a quote with id 7 gives sales.td:7. Asked for under the other module, the card says that the
    // document is not found.
    return doc.kind == QLatin1String("purchase_order") ? QStringLiteral("buy.td:%1").arg(doc.id)
                                                       : QStringLiteral("sales.td:%1").arg(doc.id);
}

} // namespace

// Loads each kind, merges them by date, filters by the search text and works out the matching
// column per document. One order kind among the kinds switches the headings and the matching for
// the whole table, so kinds that need different headings belong in separate calls.
Table tradeListView(const Context &ctx, const QStringList &kinds, const QString &title, const QString &subtitle)
{
    const TradeService trade(ctx.db, ctx.user);
    Table t;
    t.title = title;
    t.subtitle = subtitle;
    t.emptyText = QStringLiteral("Няма документи.");
    // Only the last button gets the true flag, so the order of kinds matters to the caller:
    // quotesView passes proforma, then quote, and so flags the button for a new quote.
    for (int i = 0; i < kinds.size(); ++i)
        t.buttons << Button{QStringLiteral("Нова %1").arg(TradeService::kindName(kinds[i]).toLower()),
                            QStringLiteral("ui:trade:new:") + kinds[i], i == kinds.size() - 1};
    const bool orders = kinds.contains(QStringLiteral("sales_order")) || kinds.contains(QStringLiteral("purchase_order"));
    t.columns << tableColumn(QStringLiteral("Дата"), 96, 1) << tableColumn(QStringLiteral("Документ"), 190, 1)
              << tableColumn(QStringLiteral("Контрагент"), 0, 1) << amountCol(QStringLiteral("Стойност с ДДС"), 130)
              << tableColumn(orders ? QStringLiteral("Срок") : QStringLiteral("Валидна до"), 100, 1)
              << tableColumn(QStringLiteral("Състояние"), 110, 1)
              << tableColumn(orders ? QStringLiteral("Доставка и фактури") : QStringLiteral("Фактури"), 190, 1)
              << tableColumn(QString(), 86, 1);
    QList<TradeDoc> docs;
    for (const QString &kind : kinds)
        docs << trade.list(kind);
    // The kinds arrive one after another, so this sort is what mixes them by date, newest first.
    // The id settles equal dates; without it std::sort, which is not stable, could leave the
    // documents of one day in any order.
    std::sort(docs.begin(), docs.end(), [](const TradeDoc &a, const TradeDoc &b) {
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
    const QString search = ctx.filter.trimmed();
    for (const TradeDoc &doc : docs) {
        // A match in the partner's name, the reference or the note is enough. A filter of spaces
        // is empty after trimming and keeps every document. Testing before the row is built also
        // spares the matching lookup for hidden documents.
        if (!search.isEmpty() && !doc.partnerName.contains(search, Qt::CaseInsensitive)
            && !doc.reference().contains(search, Qt::CaseInsensitive) && !doc.note.contains(search, Qt::CaseInsensitive))
            continue;
        Row row;
        row.action = QStringLiteral("Отвори");
        row.key = QStringLiteral("go:") + cardKey(doc);
        // The last day still counts as in time: with a limit of 10 May the document is late from
        // 11 May. Without the isValid test a document with no limit would be late at once, since
        // an invalid QDate sorts before the valid ones.
        const bool late = doc.status == QLatin1String("open") && doc.validUntil.isValid() && doc.validUntil < ctx.today;
        QString matching;
        if (orders) {
            matching = trade.matchSummary(doc.id);
        } else {
            const int n = int(trade.invoices(doc.id).size());
            matching = n > 0 ? countText(n, QStringLiteral("фактура"), QStringLiteral("фактури")) : QStringLiteral("—");
        }
        row.cells << cell(date(doc.date), QStringLiteral("mono")) << cell(doc.reference(), QStringLiteral("bold"))
                  << cell(doc.partnerName) << cell((doc.base + doc.vat).toString(), QStringLiteral("right"))
                  << cell(date(doc.validUntil), late ? QStringLiteral("warn") : QStringLiteral("mono"))
                  << cell(TradeService::statusName(doc.status), statusStyle(doc.status))
                  << cell(matching, QStringLiteral("muted"));
        t.rows << row;
    }
    return t;
}

Table quotesView(const Context &ctx)
{
    return tradeListView(ctx, {QStringLiteral("proforma"), QStringLiteral("quote")}, QStringLiteral("Оферти и проформи"),
                         QStringLiteral("не са счетоводни документи · приетата оферта става поръчка или проформа"));
}

Table salesOrdersView(const Context &ctx)
{
    return tradeListView(ctx, {QStringLiteral("sales_order")}, QStringLiteral("Поръчки от клиенти"),
                         QStringLiteral("какво е поръчано и какво е фактурирано"));
}

Table purchaseOrdersView(const Context &ctx)
{
    return tradeListView(ctx, {QStringLiteral("purchase_order")}, QStringLiteral("Поръчки към доставчици"),
                         QStringLiteral("съпоставяне на поръчка, доставка и фактура"));
}

namespace {

// Serves both public card views; buyModule tells which one is asking. The rows come in blocks: a
// heading, one row per line, the totals and, if there are any, the linked invoices. The heading,
// totals and invoice rows are padded with blanks to the column count, which differs between
// purchases and the other kinds.
Table tradeCard(const Context &ctx, bool buyModule)
{
    const TradeService trade(ctx.db, ctx.user);
    const std::optional<TradeDoc> found = trade.load(argId(ctx));
    // An order to a supplier is shown under the module "buy" and its view
    // right; the other kinds under "sales". A card asked for under the other
    // module shows nothing, so "sales.view" never opens a purchase order.
    const bool fits = found && (found->kind == QLatin1String("purchase_order")) == buyModule;
    // An unknown id and a document of the other module give the same table. The return also has to
    // come before found is dereferenced below.
    if (!fits) {
        Table t;
        t.title = QStringLiteral("Документът не е намерен");
        t.columns << tableColumn(QString(), 0, 1);
        return t;
    }
    const TradeDoc &doc = *found;
    const QString id = QString::number(doc.id);
    const bool purchase = doc.kind == QLatin1String("purchase_order");
    Table t;
    t.title = doc.reference();
    t.chips << Chip{QStringLiteral("%1 EUR с ДДС").arg((doc.base + doc.vat).toString()), false};
    const QString list = purchase ? QStringLiteral("buy.o")
                                  : doc.kind == QLatin1String("sales_order") ? QStringLiteral("sales.o") : QStringLiteral("sales.q");
    t.buttons << Button{QStringLiteral("Назад"), QStringLiteral("go:") + list, false}
              << Button{QStringLiteral("PDF"), QStringLiteral("ui:trade:pdf:") + id, false};
    if (doc.status == QLatin1String("open"))
        t.buttons << Button{QStringLiteral("Промени"), QStringLiteral("ui:trade:edit:") + id, false};
    // What can follow depends on the kind. A quote can become a proforma or an order, or be
    // declined, but offers no invoice. A proforma can become an order and also offers an advance,
    // an invoice and closing. Sales orders offer those last three, and purchase orders add the
    // delivery. A document that is neither open nor accepted keeps just the back and PDF buttons.
    if (doc.status == QLatin1String("open") || doc.status == QLatin1String("accepted")) {
        const bool quote = doc.kind == QLatin1String("quote");
        if (quote)
            t.buttons << Button{QStringLiteral("Проформа"), QStringLiteral("trade:convert:%1:proforma").arg(id), false};
        if (quote || doc.kind == QLatin1String("proforma"))
            t.buttons << Button{QStringLiteral("Поръчка"), QStringLiteral("trade:convert:%1:sales_order").arg(id), false};
        if (purchase)
            t.buttons << Button{QStringLiteral("Доставка"), QStringLiteral("form:tradereceive:") + id, false};
        if (!quote)
            t.buttons << Button{QStringLiteral("Аванс"), QStringLiteral("form:tradeadvance:") + id, false}
                      << Button{QStringLiteral("Фактура"), QStringLiteral("form:tradeinvoice:") + id, true};
        t.buttons << (quote ? Button{QStringLiteral("Отказана"), QStringLiteral("trade:status:%1:declined").arg(id), false}
                            : Button{QStringLiteral("Приключи"), QStringLiteral("trade:status:%1:closed").arg(id), false});
    }
    t.columns << tableColumn(QStringLiteral("№"), 36, 1) << tableColumn(QStringLiteral("Стока / услуга"), 0, 2)
              << tableColumn(QStringLiteral("Поръчано"), 96, 1, true);
    // The delivered column makes 8 columns for a purchase against 7 for the other kinds. The line
    // rows below repeat this condition for their own cell; the two must change together, or the
    // later cells slide under the wrong headings.
    if (purchase)
        t.columns << tableColumn(QStringLiteral("Доставено"), 96, 1, true);
    t.columns << tableColumn(QStringLiteral("Фактурирано"), 104, 1, true) << tableColumn(QStringLiteral("Цена"), 90, 1, true)
              << amountCol(QStringLiteral("Стойност"), 110) << tableColumn(QStringLiteral("Съпоставяне"), 0, 2);
    // Read after the last column is added, because the padding depends on it. The totals row has 2
    // cells, columns - 4 blanks and 2 more cells: 4 blanks for a purchase, 3 otherwise, which puts
    // the sum under the value column.
    const int columns = int(t.columns.size());
    const QString until = doc.validUntil.isValid() ? QStringLiteral(" · до %1").arg(date(doc.validUntil)) : QString();
    // The four values go into one arg call, which fills the markers in a single pass. Chained
    // calls would also replace a marker that happened to stand in the partner's name.
    QList<Cell> head{Cell(), cell(QStringLiteral("%1 · %2 · %3%4")
                                      .arg(doc.partnerName, date(doc.date), TradeService::statusName(doc.status), until))};
    head << blanks(columns - 2);
    t.rows << salesSectionRow(head);
    for (const TradeLineState &st : trade.state(doc.id)) {
        Row row;
        QString description = st.line.description;
        if (st.line.discount.value != 0)
            description += QStringLiteral(" · отстъпка %1 %").arg(st.line.discount.toString());
        row.cells << cell(QString::number(st.lineNo), QStringLiteral("mono muted")) << cell(description)
                  << cell(QStringLiteral("%1 %2").arg(st.line.quantity.toString(), st.line.unit).trimmed(),
                          QStringLiteral("right"));
        if (purchase)
            row.cells << cell(st.received.value == 0 ? QString() : st.received.toString(), QStringLiteral("right"));
        row.cells << cell(st.invoiced.value == 0 ? QString() : st.invoiced.toString(), QStringLiteral("right"))
                  << cell(st.line.price.toString(), QStringLiteral("right"))
                  << cell(st.line.base.toString(), QStringLiteral("right"));
        // A quote shows no matching. For the other kinds an empty note from the service is read as
        // agreement, and a note that is not empty becomes the warning itself.
        if (doc.kind == QLatin1String("quote"))
            row.cells << Cell();
        else
            row.cells << (st.note.isEmpty() ? cell(QStringLiteral("съвпада"), QStringLiteral("ok"))
                                            : cell(st.note, QStringLiteral("warn")));
        t.rows << row;
    }
    QList<Cell> total{Cell(), cell(QStringLiteral("Без ДДС %1 · ДДС %2").arg(doc.base.toString(), doc.vat.toString()))};
    total << blanks(columns - 4) << cell((doc.base + doc.vat).toString(), QStringLiteral("right"))
          << cell(doc.note, QStringLiteral("muted"));
    t.rows << totalRow(total);
    const QList<qint64> invoices = trade.invoices(doc.id);
    if (!invoices.isEmpty()) {
        t.rows << salesSectionRow({Cell(), cell(QStringLiteral("Фактури"))});
        for (qint64 invoice : invoices) {
            // The advance flag sits on the link between the two documents, so the join asks for
            // this trade document's link and not just the invoice. A missing net or VAT amount
            // counts as 0: 10000 cents net without VAT gives 10000. When no row comes back, the
            // invoice is skipped.
            QSqlQuery q = ctx.db.exec(
                QStringLiteral("SELECT d.type_code, COALESCE(d.number, ''), d.doc_date, d.status, "
                               "COALESCE(d.vat_base_cents, 0) + COALESCE(d.vat_amount_cents, 0), t.advance "
                               "FROM documents d JOIN trade_invoices t ON t.document_id = d.id AND t.trade_doc_id = ? "
                               "WHERE d.id = ?"),
                {doc.id, invoice});
            if (!q.next())
                continue;
            const QString number = q.value(1).toString();
            Row row;
            row.docId = invoice;
            row.cells << Cell()
                      << cell(QStringLiteral("%1 %2 от %3%4")
                                  .arg(q.value(0).toString(), number.isEmpty() ? QStringLiteral("(чернова)") : number,
                                       date(fromIsoDate(q.value(2).toString())),
                                       q.value(5).toInt() != 0 ? QStringLiteral(" · аванс") : QString()),
                              QStringLiteral("bold"))
                      << blanks(columns - 4) << cell(Money{q.value(4).toLongLong()}.toString(), QStringLiteral("right"))
                      << (q.value(3).toString() == QLatin1String("posted")
                              ? cell(QStringLiteral("осчетоводена"), QStringLiteral("ok"))
                              : cell(QStringLiteral("чернова в „Операции“"), QStringLiteral("warn")));
            t.rows << row;
        }
    }
    return t;
}

} // namespace

Table tradeDocView(const Context &ctx) { return tradeCard(ctx, false); }
Table purchaseOrderCardView(const Context &ctx) { return tradeCard(ctx, true); }

// ---- price lists, subscriptions, payment terms ----

Table priceListsView(const Context &ctx)
{
    const PricingService pricing(ctx.db, ctx.user);
    const qint64 id = argId(ctx);
    Table t;
    // One view key serves two screens. Without an id it shows the price lists; with one, as in
    // go:sales.pl:7 from a row of the first screen, it shows the prices in that list.
    if (id == 0) {
        t.title = QStringLiteral("Ценови листи");
        t.subtitle = QStringLiteral("листата и търговската отстъпка на клиент се задават в неговата форма в "
                                    "„Номенклатури › Контрагенти“");
        t.emptyText = QStringLiteral("Няма ценови листи. Без листа важат цените от каталога.");
        t.buttons << Button{QStringLiteral("Нова листа"), QStringLiteral("form:pricelist:new"), true};
        t.columns << tableColumn(QStringLiteral("Наименование"), 0, 1) << tableColumn(QStringLiteral("Важи от"), 110, 1)
                  << tableColumn(QStringLiteral("Важи до"), 110, 1) << tableColumn(QStringLiteral("Артикули"), 100, 1, true)
                  << tableColumn(QStringLiteral("Клиенти"), 100, 1, true) << tableColumn(QStringLiteral("Състояние"), 110, 1)
                  << tableColumn(QString(), 86, 1);
        // One grouped query counts the partners for all the lists. A list that no partner has gets
        // no group and so no entry, and value() then returns 0 for its row.
        QHash<qint64, int> customers;
        {
            QSqlQuery q = ctx.db.exec(QStringLiteral(
                "SELECT price_list_id, COUNT(*) FROM partners WHERE price_list_id IS NOT NULL GROUP BY price_list_id"));
            while (q.next())
                customers.insert(q.value(0).toLongLong(), q.value(1).toInt());
        }
        for (const PriceList &list : pricing.lists()) {
            Row row;
            row.rowKey = QStringLiteral("pricelist:%1").arg(list.id);
            row.action = QStringLiteral("Цени");
            row.key = QStringLiteral("go:sales.pl:%1").arg(list.id);
            row.cells << cell(list.name, QStringLiteral("bold")) << cell(date(list.validFrom), QStringLiteral("mono"))
                      << cell(date(list.validTo), QStringLiteral("mono"))
                      << cell(QString::number(list.itemCount), QStringLiteral("right"))
                      << cell(QString::number(customers.value(list.id)), QStringLiteral("right"))
                      << (list.active ? cell(QStringLiteral("активна"), QStringLiteral("ok"))
                                      : cell(QStringLiteral("неактивна"), QStringLiteral("muted")));
            t.rows << row;
        }
        return t;
    }
    QString name;
    for (const PriceList &list : pricing.lists())
        if (list.id == id)
            name = list.name;
    t.title = QStringLiteral("Ценова листа „%1“").arg(name);
    t.subtitle = QStringLiteral("цени без ДДС · цена от количество нагоре е отстъпка за количество · нулева цена маха реда");
    t.emptyText = QStringLiteral("Листата няма цени. Добавете с „Нова цена“.");
    t.buttons << Button{QStringLiteral("Ценови листи"), QStringLiteral("go:sales.pl"), false}
              << Button{QStringLiteral("Нова цена"), QStringLiteral("form:pricelistitem:%1").arg(id), true};
    t.columns << tableColumn(QStringLiteral("Стока / услуга"), 0, 2) << tableColumn(QStringLiteral("От количество"), 130, 1, true)
              << tableColumn(QStringLiteral("Цена"), 130, 1, true);
    for (const PriceListItem &item : pricing.items(id)) {
        Row row;
        // A minimum quantity of 0 sets no threshold, so it is written as a word. A row with 10
        // holds the price from 10 units up.
        row.cells << cell(item.itemLabel)
                  << cell(item.minQty.value == 0 ? QStringLiteral("всяко") : item.minQty.toString(), QStringLiteral("right"))
                  << cell(item.price.toString(), QStringLiteral("right bold"));
        t.rows << row;
    }
    return t;
}

Table subscriptionsView(const Context &ctx)
{
    const TemplateService templates(ctx.db, ctx.user);
    // Counted by the service for the month of ctx.period, apart from the loop below, so the button
    // can say that nothing is left to issue while the table still lists subscriptions. With 3
    // pending in March 2025 the label ends in 03.2025 (3).
    const int pending = templates.pendingRecurring(ctx.period.year(), ctx.period.month());
    const QString month = ctx.period.toString(QStringLiteral("MM.yyyy"));
    Table t;
    t.title = QStringLiteral("Абонаменти");
    t.subtitle = QStringLiteral("периодични шаблони на фактури за продажба · фактурите се създават като чернови за преглед");
    t.emptyText = QStringLiteral("Няма абонаменти. Изберете осчетоводена фактура в „Операции“ и я запазете като шаблон с "
                                 "отметка „Периодичен“.");
    t.buttons << Button{QStringLiteral("Всички шаблони"), QStringLiteral("go:nom.t"), false}
              << Button{pending != 0 ? QStringLiteral("Издай за %1 (%2)").arg(month).arg(pending)
                                     : QStringLiteral("Няма за издаване за %1").arg(month),
                        QStringLiteral("templates:recurring"), pending > 0};
    t.columns << tableColumn(QStringLiteral("Абонамент"), 0, 2) << tableColumn(QStringLiteral("Клиент"), 0, 1)
              << amountCol(QStringLiteral("Сума с ДДС"), 120) << tableColumn(QStringLiteral("На всеки"), 100, 1)
              << tableColumn(QStringLiteral("Ден"), 50, 1, true) << tableColumn(QStringLiteral("Последно"), 90, 1)
              << tableColumn(QStringLiteral("До"), 100, 1) << tableColumn(QStringLiteral("Състояние"), 100, 1);
    for (const DocTemplate &tpl : templates.templates(false)) {
        // Keeps the repeating templates of the type ФА; other types and templates without
        // repetition get no row here.
        if (!tpl.monthly || tpl.typeCode != QStringLiteral("ФА"))
            continue;
        Row row;
        row.docId = tpl.documentId;
        row.rowKey = QStringLiteral("template:%1").arg(tpl.id);
        // The last period is text with the year first and is turned round for display: 2025-03
        // gives 03 from mid(5) and 2025 from left(4), shown as 03.2025. An empty one would come
        // out as a lone dot, so it gets a dash. An invalid end date means that there is no end.
        row.cells << cell(tpl.name, QStringLiteral("bold")) << cell(tpl.partner)
                  << cell(tpl.total.toString(), QStringLiteral("right"))
                  << cell(tpl.intervalMonths == 1 ? QStringLiteral("месец") : QStringLiteral("%1 месеца").arg(tpl.intervalMonths))
                  << cell(QString::number(tpl.day), QStringLiteral("right"))
                  << cell(tpl.lastPeriod.isEmpty() ? QStringLiteral("—")
                                                   : tpl.lastPeriod.mid(5) + QLatin1Char('.') + tpl.lastPeriod.left(4),
                          QStringLiteral("mono"))
                  << cell(tpl.endDate.isValid() ? date(tpl.endDate) : QStringLiteral("безсрочен"), QStringLiteral("mono"))
                  << (tpl.active ? cell(QStringLiteral("активен"), QStringLiteral("ok"))
                                 : cell(QStringLiteral("спрян"), QStringLiteral("muted")));
        t.rows << row;
    }
    return t;
}

Table paymentTermsView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Условия на плащане");
    t.subtitle = QStringLiteral("падежът на фактурата се смята от условието на контрагента; без условие е 30 дни");
    t.buttons << Button{QStringLiteral("Ново условие"), QStringLiteral("form:payterm:new"), true};
    t.columns << tableColumn(QStringLiteral("Условие"), 0, 1) << tableColumn(QStringLiteral("Дни до падежа"), 130, 0, true)
              << tableColumn(QStringLiteral("Контрагенти"), 110, 0, true) << tableColumn(QStringLiteral("Състояние"), 110, 1);
    // Filled before the loop, with one grouped query for all the terms; a term that no partner has
    // is missing from the hash and shows 0.
    QHash<qint64, int> partners;
    {
        QSqlQuery q = ctx.db.exec(QStringLiteral(
            "SELECT payment_term_id, COUNT(*) FROM partners WHERE payment_term_id IS NOT NULL GROUP BY payment_term_id"));
        while (q.next())
            partners.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }
    for (const PaymentTerm &term : ReceivablesService(ctx.db, ctx.user).terms(false)) {
        Row row;
        row.rowKey = QStringLiteral("payterm:%1").arg(term.id);
        row.cells << cell(term.name, QStringLiteral("bold")) << cell(QString::number(term.days), QStringLiteral("right mono"))
                  << cell(QString::number(partners.value(term.id)), QStringLiteral("right muted"))
                  << (term.active ? cell(QStringLiteral("активно"), QStringLiteral("ok"))
                                  : cell(QStringLiteral("изключено"), QStringLiteral("muted")));
        t.rows << row;
    }
    return t;
}

// The two parts cover different times: the balances stand at ctx.today, while the expense reports
// under them are those dated in the month of ctx.period. Choosing another period changes the
// second part and leaves the balances as they are.
Table accountableView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Подотчетни лица");
    t.subtitle = QStringLiteral("сметка %1 към %2").arg(QStringLiteral("422"), date(ctx.today));
    t.emptyText = QStringLiteral("Няма служебни аванси и авансови отчети.");
    t.buttons << Button{QStringLiteral("Служебен аванс"), QStringLiteral("ui:new:advance"), false}
              << Button{QStringLiteral("Авансов отчет"), QStringLiteral("ui:new:expense"), true};
    t.columns << tableColumn(QStringLiteral("Служител / документ"), 0, 1) << tableColumn(QStringLiteral("Дата"), 92, 1)
              << amountCol(QStringLiteral("Получени"), 120) << amountCol(QStringLiteral("Отчетени"), 120)
              << amountCol(QStringLiteral("Салдо, EUR"), 130) << tableColumn(QStringLiteral("Състояние"), 190, 1);
    Money received;
    Money reported;
    for (const AccountableBalance &b : ReceivablesService(ctx.db, ctx.user).accountable(ctx.today)) {
        Row row;
        row.link = QStringLiteral("rep.gl:422");
        // Positive when the person received more than was reported. The cell drops the sign and
        // the state text carries the direction: 500.00 received and 620.00 reported leave -12000
        // cents, shown as 120.00 to be paid back to the person.
        const Money balance = b.received - b.reported;
        row.cells << cell(b.name.isEmpty() ? QStringLiteral("без посочен служител") : b.name, QStringLiteral("bold"))
                  << Cell() << cell(b.received.toString(), QStringLiteral("right"))
                  << cell(b.reported.toString(), QStringLiteral("right"))
                  << cell(Money{std::llabs(balance.cents)}.toString(), QStringLiteral("right bold"))
                  << (balance.cents > 0   ? cell(QStringLiteral("дължи отчет или връщане"), QStringLiteral("warn"))
                      : balance.cents < 0 ? cell(QStringLiteral("за възстановяване на лицето"), QStringLiteral("warn"))
                                          : cell(QStringLiteral("отчетено"), QStringLiteral("ok")));
        t.rows << row;
        received += b.received;
        reported += b.reported;
    }
    // The last sum is the net of the totals, not the sum of the unsigned amounts above it: one
    // person owing 100.00 and another to be repaid 40.00 give 60.00.
    if (!t.rows.isEmpty())
        t.rows << totalRow({cell(QStringLiteral("Общо")), Cell(), cell(received.toString(), QStringLiteral("right")),
                            cell(reported.toString(), QStringLiteral("right")),
                            cell(Money{std::llabs((received - reported).cents)}.toString(), QStringLiteral("right")),
                            Cell()});
    // The month runs from its first day up to, but not including, the first day of the next, which
    // needs no month length and carries over the year: December 2025 is from 2025-12-01 to before
    // 2026-01-01.
    const QDate from(ctx.period.year(), ctx.period.month(), 1);
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT d.id, COALESCE(d.number, ''), d.doc_date, d.basis, d.status, "
                       "(SELECT SUM(amount_cents) FROM entries WHERE document_id = d.id), "
                       "COALESCE((SELECT e.name FROM entries x JOIN employee_persons e ON e.id = x.employee_id "
                       "WHERE x.document_id = d.id LIMIT 1), '') FROM documents d WHERE d.type_code = 'АО' "
                       "AND d.doc_date >= ? AND d.doc_date < ? ORDER BY d.doc_date, d.id"),
        {isoDate(from), isoDate(from.addMonths(1))});
    bool section = false;
    while (q.next()) {
        // The heading waits for the first report, so a month without any adds no empty section.
        if (!section) {
            t.rows << salesSectionRow({cell(QStringLiteral("Авансови отчети за периода"), QStringLiteral("bold"))});
            section = true;
        }
        // The name comes from an entry of the report that has an employee; when there is none, the
        // document's basis text takes its place.
        const QString who = q.value(6).toString().isEmpty() ? q.value(3).toString() : q.value(6).toString();
        Row row;
        row.docId = q.value(0).toLongLong();
        // The sum over the entries is null for a report that has none, and toLongLong turns that
        // into 0.
        row.cells << cell(QStringLiteral("АО %1 · %2").arg(q.value(1).toString(), who))
                  << cell(date(fromIsoDate(q.value(2).toString())), QStringLiteral("mono")) << Cell()
                  << cell(Money{q.value(5).toLongLong()}.toString(), QStringLiteral("right")) << Cell()
                  << (q.value(4).toString() == QLatin1String("posted")
                          ? cell(QStringLiteral("осчетоводен"), QStringLiteral("ok"))
                          : cell(QStringLiteral("чернова"), QStringLiteral("warn")));
        t.rows << row;
    }
    return t;
}

} // namespace tolmo::views
