#include "services/stock/DocumentStock.h"

#include "data/BoundRows.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/documents/PostingRegistry.h"
#include "services/stock/DocumentStockParts.h"
#include "services/stock/ItemFacts.h"
#include "services/stock/ProductionService.h"
#include "services/stock/StockLayers.h"
#include "services/stock/StockPosition.h"
#include "services/vat/PartialCreditService.h"
#include "services/stock/StockService.h"
#include "services/stock/Warehousing.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace tolmo {

namespace {

// The VAT of a purchase line that the company cannot deduct and so adds to
// the cost of the goods: all of it under a deal without credit, the part
// above the partial-credit coefficient under a deal with partial credit
// (purchase ledger column 13).
qint64 nonDeductibleVat(const Database &db, const Document &doc, const DocLine &line)
{
    if (doc.kind != DocKind::buy)
        return 0; // protocols never add VAT to the cost
    QSqlQuery q = db.exec(QStringLiteral("SELECT no_credit, purchase_vat FROM vat_deals WHERE code = ?"), {line.dealCode});
    if (!q.next())
        return 0;
    if (q.value(0).toInt() != 0)
        return line.vat.cents;
    if (q.value(1).toInt() == 13) {
        // A year without a coefficient deducts nothing.
        const std::optional<Decimal> coefficient = PartialCreditService(db, QString()).coefficient(doc.date.year());
        return line.vat.cents - mulDivRound(line.vat.cents, coefficient ? coefficient->value : 0, Decimal::scale);
    }
    return 0;
}

} // namespace

// The reference of a document, as "ФА 12".
QString stockdocs::documentReference(const Database &db, qint64 documentId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT type_code, number FROM documents WHERE id = ?"), {documentId});
    Document doc;
    if (q.next()) {
        doc.typeCode = q.value(0).toString();
        doc.number = q.value(1).toString();
    }
    return doc.reference();
}

// A line that moves `amount` of an issue's cost between the account it
// went to and the goods' stock account: red, as a storno is, unless the
// company reverses with opposite entries.
void stockdocs::writeCostShare(const Database &db, qint64 documentId, qint64 &lineNo, const QString &account,
                    const QString &stockAccount, qint64 amount, const QString &note, qint64 itemId)
{
    if (amount == 0)
        return;
    QString debit = account;
    QString credit = stockAccount;
    if (amount < 0 && settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1")) {
        std::swap(debit, credit);
        amount = -amount;
    }
    db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note, "
                           "item_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {documentId, ++lineNo, debit, credit, amount, note, itemId});
}

DocumentStock::DocumentStock(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

void DocumentStock::apply(const Document &doc) const
{
    if (doc.docLines.isEmpty() || doc.typeCode == QStringLiteral("ДИ") || doc.typeCode == QStringLiteral("КИ"))
        return;
    if (doc.kind == DocKind::sell) {
        issueSold(doc);
        return;
    }
    const QString date = isoDate(doc.date);
    for (const DocLine &line : doc.docLines) {
        const ItemFacts item = itemFacts(db, line.itemId);
        if (!item.found || !item.goods)
            continue;
        const qint64 qty = roundedDivide(line.quantity.value, 1000);
        if (qty < 1)
            continue;
        // Goods kept by lot or serial number are taken in through the
        // warehouse, where the lot is named.
        if (!db.scalar(QStringLiteral("SELECT tracking FROM stock_items WHERE id = ?"), {line.itemId})
                 .toString()
                 .isEmpty())
            continue;
        db.exec(QStringLiteral("INSERT INTO stock_moves (item_id, document_id, move_date, qty_milli, value_cents, "
                               "kind) VALUES (?, ?, ?, ?, ?, 'receipt')"),
                {line.itemId, doc.id, date, qty, line.base.cents + nonDeductibleVat(db, doc, line)});
    }
}

void DocumentStock::issueSold(const Document &doc) const
{
    const StockService stock(db, user);
    if (!stock.saleIssues())
        return;
    // The invoice's own warehouse, else the company's.
    const qint64 warehouse = doc.extras.saleWarehouseId > 0 ? doc.extras.saleWarehouseId : stock.saleWarehouse();
    if (doc.extras.saleWarehouseId > 0 &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouses WHERE id = ? AND active = 1"), {warehouse})
                .toLongLong() == 0)
        throw DbError(QStringLiteral("Складът на фактурата не съществува или е спрян: изберете друг склад."));

    // The items of the lines and what they hold, read at once. The sale's
    // own moves all carry its date, so whether an item moves after that
    // date holds for every line.
    QList<qint64> ids;
    QList<std::pair<qint64, qint64>> sold;
    for (const DocLine &line : doc.docLines)
        if (line.itemId >= 1) {
            if (!ids.contains(line.itemId))
                ids.append(line.itemId);
            sold.append({line.itemId, roundedDivide(line.quantity.value, 1000)});
        }
    if (ids.isEmpty())
        return;
    QHash<qint64, StockPosition> read =
        stock.positions(ids, doc.date, warehouse, 0, doc.id, StockService::wantedOf(sold));
    // The facts of an item of the lines below, which all exist.
    const auto itemOf = [&read](qint64 itemId) -> const StockItem & { return read.constFind(itemId)->item; };

    struct Line {
        const DocLine *line;
        qint64 qty;
        bool tracked;
    };
    QList<Line> lines;
    QList<std::pair<qint64, qint64>> untracked;
    for (const DocLine &line : doc.docLines) {
        const auto at = read.constFind(line.itemId);
        const qint64 qty = roundedDivide(line.quantity.value, 1000);
        if (at == read.constEnd() || !at->item.isGoods() || qty < 1)
            continue;
        const bool tracked = !at->item.tracking.isEmpty();
        lines.append(Line{&line, qty, tracked});
        if (!tracked)
            untracked.append({line.itemId, qty});
    }
    // `available` is what the lines before `l` left: the sentence names the
    // stock of the day and what all the invoice's lines of the item up to
    // `l` sell, as the user counts them.
    const auto lacking = [&](const Line &l, qint64 available) {
        const StockItem &item = itemOf(l.line->itemId);
        qint64 before = 0;
        for (const Line &earlier : lines) {
            if (&earlier == &l)
                break;
            if (earlier.line->itemId == l.line->itemId)
                before += earlier.qty;
        }
        // Of goods kept by lot, say what the plan could not take.
        const QString remark = l.tracked ? stock.unchosenStock(l.line->itemId, doc.date, warehouse, doc.id) : QString();
        return DbError(stock.shortageRefusal(item, doc.date, warehouse, std::max<qint64>(available, 0) + before,
                                             before + l.qty,
                                             remark.isEmpty() ? QString() : QStringLiteral("от тях %1").arg(remark),
                                             StockService::Outflow::sale, doc.id));
    };
    // Goods not kept by lot are planned together; each line sees what the
    // lines before it took.
    int failed = -1;
    qint64 available = 0;
    QString why;
    const QList<QList<IssuePart>> plans = stock.planIssues(untracked, read, doc.date, &failed, &available, &why);
    if (!why.isEmpty())
        throw DbError(why);
    if (failed >= 0) {
        int seen = 0;
        for (const Line &l : lines)
            if (!l.tracked && seen++ == failed)
                throw lacking(l, available);
    }

    qint64 lastLine =
        keptScalar(db, QStringLiteral("SELECT COALESCE(MAX(line_no), 0) FROM entries WHERE document_id = ?"), {doc.id})
            .toLongLong();
    struct Cost {
        const Line *line;
        qint64 value;
    };
    QList<Cost> costs;
    QList<std::pair<qint64, QList<IssuePart>>> issued;
    int planned = 0;
    for (const Line &l : lines) {
        QList<IssuePart> plan;
        if (l.tracked) {
            // The document's own id lets an earlier line of the same invoice
            // that issued the item count, though the invoice is not posted
            // yet; so these lines write their moves at once.
            QString refused;
            bool tooLittle = false;
            plan = stock.planIssue(l.line->itemId, l.qty, doc.date, warehouse, 0, &refused, doc.id, &tooLittle);
            // A lack of stock is told with the lots the plan left alone; a
            // lot drawn after the sale's date as the plan tells it.
            if (plan.isEmpty() && !tooLittle)
                throw DbError(refused);
            if (plan.isEmpty())
                throw lacking(l, stock.onHand(l.line->itemId, doc.date, warehouse, 0, doc.id));
            stock.writeIssueMoves(doc.id, doc.date, warehouse, {{l.line->itemId, plan}}, QStringLiteral("issue"),
                                  QString());
        } else {
            plan = plans.at(planned++);
            issued.append({l.line->itemId, plan});
        }
        qint64 value = 0;
        for (const IssuePart &part : plan)
            value += part.value.cents;
        if (value != 0)
            costs.append(Cost{&l, value});
    }
    stock.writeIssueMoves(doc.id, doc.date, warehouse, issued, QStringLiteral("issue"), QString());
    // Each line's cost, after the lines of the sale itself, in one
    // statement: each run of one on the entries, which have triggers, opens
    // a journal of its own.
    BoundRows costRows(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                                      "note, quantity_micros, unit, item_id)"),
                       QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const Cost &cost : costs) {
        const DocLine &line = *cost.line->line;
        const StockItem &item = itemOf(line.itemId);
        costRows.startRow();
        costRows.add(doc.id);
        costRows.add(++lastLine);
        costRows.add(line.accountCode);
        costRows.add(item.account);
        costRows.add(cost.value);
        costRows.add(QStringLiteral("Отчетна стойност: ") + StockService::formatQty(cost.line->qty) + QLatin1Char(' ')
                     + item.unit + QLatin1Char(' ') + item.name);
        costRows.add(line.quantity.value);
        costRows.add(item.unit);
        costRows.add(line.itemId);
    }
    costRows.write(db);
}

namespace {

// Stock's part in posting: the catalogue of item lines, the moves of posted
// invoices and protocols, their reversal and the returns of credit notes. It
// runs after VAT, whose deals value the goods a purchase takes in.
class StockPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("stock"); }
    int order() const override { return 20; }

    std::optional<LineItem> lineItem(const Database &db, qint64 itemId) const override
    {
        const ItemFacts facts = itemFacts(db, itemId);
        LineItem item;
        item.found = facts.found;
        item.goods = facts.goods;
        item.name = facts.name;
        item.unit = facts.unit;
        item.stockAccount = facts.stockAccount;
        item.incomeAccount = facts.incomeAccount;
        item.expenseAccount = facts.expenseAccount;
        item.salePrice = facts.salePrice;
        item.purchasePrice = facts.purchasePrice;
        item.remoteService = facts.remoteService;
        return item;
    }

    void post(const PostingContext &context, const Document &document) const override
    {
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        // A write-down saved as a draft (a memorial order) lowers its goods
        // from now on.
        if (document.typeCode == QStringLiteral("МО") &&
            keptScalar(context.db,
                       QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_adjustments WHERE document_id = ? AND pending = 1)"),
                       {document.id})
                .toBool())
            Warehousing(context.db, context.user).placePendingWriteDowns(document.id, document.date);
        DocumentStock(context.db, context.user).apply(document);
        // A back-dated sale must leave later issues their goods and costs.
        const QString refused = stock.movesRefusal(since, document.id);
        if (!refused.isEmpty())
            throw DbError(refused);
    }

    void reverse(const PostingContext &context, qint64 reversed, qint64 reversal, const QDate &date) const override
    {
        const QString production = productionStornoRefusal(context.db, reversed);
        if (!production.isEmpty())
            throw DbError(production);
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        DocumentStock(context.db, context.user).reverse(reversed, reversal, date);
        const QString refused = stock.movesRefusal(since, reversal, reversed);
        if (!refused.isEmpty())
            throw DbError(refused);
        reopenProductionOrders(context.db, context.user, reversed);
    }

    // A customer's credit note brings goods back; a supplier's note sends
    // them back or changes what the purchase's goods cost; the company's
    // debit note moves none.
    void postNote(const PostingContext &context, const Document &note, qint64 invoiceId) const override
    {
        const bool supplier = note.typeCode == QStringLiteral("КИП") || note.typeCode == QStringLiteral("ДИП");
        if (note.typeCode != QStringLiteral("КИ") && !supplier)
            return;
        const StockService stock(context.db, context.user);
        const qint64 since = stock.lastMoveId();
        if (supplier)
            DocumentStock(context.db, context.user).supplierNote(note, invoiceId);
        else
            DocumentStock(context.db, context.user).receiveReturns(note, invoiceId);
        const QString refused = stock.movesRefusal(since, note.id);
        if (!refused.isEmpty())
            throw DbError(refused);
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool stockPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<StockPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
