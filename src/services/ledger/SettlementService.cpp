#include "services/ledger/SettlementService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include <QSet>
#include <QSqlQuery>

namespace tolmo {

QString lowersItsInvoice(const QString &n)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM invoice_notes v WHERE v.id = %1.id)").arg(n);
}

namespace {

const QString settlementKey = QStringLiteral(
    "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END");

struct OrderFlags {
    bool ordered = false;
    bool exported = false;
};

QString notFound() { return QStringLiteral("Фактурата за плащане не е намерена."); }

// Reversed, or paid in full: by its currency when it has one.
bool closedItem(const OpenItem &it)
{
    return it.reversed || (it.currency.isEmpty() ? it.paid >= it.amount : it.fxPaid >= it.fxAmount);
}

QString overRemainder(Money amount, const OpenItem &item, Money remainder)
{
    return QStringLiteral("Сумата %1 е по-голяма от остатъка по %2 (%3).")
        .arg(amount.toString(), item.reference(), remainder.toString());
}

QString overReturn(Money amount, const OpenItem &item)
{
    return QStringLiteral("Възстановената сума %1 е по-голяма от платеното по %2 (%3).")
        .arg(amount.toString(), item.reference(), item.paid.toString());
}

QString overFxRemainder(Money fxAmount, const OpenItem &item, Money fxRemainder)
{
    return QStringLiteral("Сумата %1 %2 е по-голяма от остатъка по %3 (%4 %2).")
        .arg(fxAmount.toString(), item.currency, item.reference(), fxRemainder.toString());
}

} // namespace

QString OpenItem::reference() const
{
    if (typeCode.isEmpty())
        return number;
    Document doc;
    doc.typeCode = typeCode;
    doc.number = number;
    return doc.reference();
}

SettlementService::SettlementService(const Database &database, ItemSource itemSource)
    : db(database)
    , source(itemSource)
{
}

SettlementSide SettlementService::sideOfAccount(const QString &account)
{
    return account.startsWith(QLatin1String("41")) ? SettlementSide::Receivable : SettlementSide::Payable;
}

namespace {

// The ids of the keys of one kind ("doc:" or "item:") as an SQL list of
// numbers; "NULL" when there is none, so that IN (NULL) matches nothing.
QString idList(const QSet<QString> &keys, const QString &prefix)
{
    QStringList ids;
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const qint64 id = key.mid(prefix.size()).toLongLong(&ok);
        if (ok)
            ids << QString::number(id);
    }
    return ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(','));
}

// The narrowing of a read to the items of the keys.
QString itemsIn(const QSet<QString> &keys)
{
    return QStringLiteral(" AND (b.document_id IN (%1) OR b.open_item_id IN (%2))")
        .arg(idList(keys, QStringLiteral("doc:")), idList(keys, QStringLiteral("item:")));
}

} // namespace

QList<OpenItem> SettlementService::load(std::optional<SettlementSide> side, const QString &key) const
{
    if (key.isEmpty())
        return loadOnly(side, QString());
    // One item, read by its own row, under its key as written.
    QList<OpenItem> list = loadOnly(side, itemsIn({key}));
    list.removeIf([&key](const OpenItem &it) { return it.key != key; });
    return list;
}

namespace {

// The columns readItems reads, of a balance row b and, with `named`, its
// partner pa, type and number.
QString itemColumns(bool named)
{
    return QStringLiteral("b.document_id, b.open_item_id, b.side, b.partner_id, %1, b.doc_date, "
                          "b.due_date, b.amount_cents, b.reversed, b.currency, b.fx_amount_cents, b.paid_cents, "
                          "b.pending_cents, b.fx_paid_cents, b.revaluation_cents")
        .arg(named ? QStringLiteral("pa.name, pa.iban, b.type_code, b.number")
                   : QStringLiteral("NULL, NULL, NULL, NULL"));
}

// The items of a statement that selects itemColumns, those that `keep`
// takes. A company's items run to tens of thousands: they are stepped on
// SQLite itself, each day and text read once.
template<typename Keep>
QList<OpenItem> readItems(const Database &db, const QString &sql, const QVariantList &values, bool many, Keep keep)
{
    QList<OpenItem> list;
    // Grown row by row, a list of every item would be moved a dozen times.
    if (many)
        list.reserve(db.scalar(QStringLiteral("SELECT COUNT(*) FROM item_balances")).toLongLong());
    SharedTexts texts;
    QHash<QByteArray, QDate> days;
    const auto day = [&days](const QByteArray &raw) {
        auto found = days.constFind(raw);
        // The row's bytes go with the row: the key is a copy of its own.
        if (found == days.constEnd())
            found = days.insert(QByteArray(raw.constData(), raw.size()), fromIsoDate(QString::fromUtf8(raw)));
        return *found;
    };
    SqlRows rows(db, sql, values);
    while (rows.next()) {
        OpenItem &it = list.emplaceBack();
        it.documentId = rows.integer(0);
        it.itemId = rows.integer(1);
        it.key = it.documentId != 0 ? QLatin1String("doc:") + QString::number(it.documentId)
                                    : QLatin1String("item:") + QString::number(it.itemId);
        it.side = rows.bytes(2) == "R" ? SettlementSide::Receivable : SettlementSide::Payable;
        it.partnerId = rows.integer(3);
        it.partnerName = texts(rows.bytes(4));
        it.partnerIban = texts(rows.bytes(5));
        it.typeCode = texts(rows.bytes(6));
        it.number = rows.text(7);
        it.date = day(rows.bytes(8));
        it.dueDate = rows.isNull(9) ? QDate() : day(rows.bytes(9));
        it.amount = Money{rows.integer(10)};
        it.reversed = rows.integer(11) != 0;
        it.currency = texts(rows.bytes(12));
        it.fxAmount = Money{rows.integer(13)};
        it.paid = Money{rows.integer(14)};
        it.pending = Money{rows.integer(15)};
        it.fxPaid = Money{rows.integer(16)};
        it.fxRevaluation = Money{rows.integer(17)};
        if (!keep(it))
            list.removeLast();
    }
    return list;
}

QVariant sideText(std::optional<SettlementSide> side)
{
    return side ? QVariant(*side == SettlementSide::Receivable ? QStringLiteral("R") : QStringLiteral("P")) : QVariant();
}

} // namespace

QList<OpenItem> SettlementService::loadOnly(std::optional<SettlementSide> side, const QString &only) const
{
    QHash<QString, OrderFlags> orders;
    {
        QSqlQuery q = db.exec(QStringLiteral(
            "SELECT CASE WHEN invoice_doc_id IS NULL THEN 'item:' || open_item_id ELSE 'doc:' || invoice_doc_id END "
            "AS item_key, MAX(exported_at IS NULL), MAX(exported_at IS NOT NULL) FROM payment_orders GROUP BY item_key"));
        while (q.next())
            orders.insert(q.value(0).toString(), OrderFlags{q.value(1).toInt() != 0, q.value(2).toInt() != 0});
    }
    // An opening item counts with its partner only, as it always has.
    const QVariant sideValue = sideText(side);
    return readItems(db,
                     QStringLiteral("SELECT %1 FROM %2 b LEFT JOIN partners pa ON pa.id = b.partner_id "
                                    "WHERE (b.open_item_id IS NULL OR pa.id IS NOT NULL) AND (? IS NULL OR b.side = ?)%3 "
                                    "ORDER BY COALESCE(b.due_date, b.doc_date), b.doc_date, CASE WHEN b.document_id IS NULL "
                                    "THEN 'item:' || b.open_item_id ELSE 'doc:' || b.document_id END")
                         .arg(itemColumns(true), itemBalancesOf(source), only),
                     {sideValue, sideValue}, only.isEmpty(), [&orders](OpenItem &it) {
                         const OrderFlags flags = orders.value(it.key);
                         it.ordered = flags.ordered;
                         it.exported = flags.exported;
                         return true;
                     });
}

QList<OpenItem> SettlementService::ofPartners(SettlementSide side, const QList<qint64> &partners) const
{
    // A few partners are read through their own rows; for many, one read of
    // every item is quicker than a list of them in the query.
    if (partners.size() <= 100) {
        QStringList ids;
        for (const qint64 id : partners)
            ids << QString::number(id);
        const QString list = ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(','));
        return loadOnly(side, QStringLiteral(" AND b.partner_id IN (%1)").arg(list));
    }
    QList<OpenItem> list = load(side, QString());
    const QSet<qint64> wanted(partners.begin(), partners.end());
    list.removeIf([&wanted](const OpenItem &it) { return !wanted.contains(it.partnerId); });
    return list;
}

QList<OpenItem> SettlementService::openOfPartners(SettlementSide side, const QList<qint64> &partners) const
{
    QStringList ids;
    for (const qint64 id : partners)
        ids << QString::number(id);
    // As ofPartners, a long list of partners is read as all of them.
    const bool listed = partners.size() <= 100;
    const QString only = listed ? QStringLiteral(" AND b.partner_id IN (%1)")
                                      .arg(ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(',')))
                                : QString();
    const QSet<qint64> wanted(partners.begin(), partners.end());
    return readItems(db,
                     // The figures alone, without the partner's name.
                     // Read in the table's order: the index of the open ones
                     // holds too little of each.
                     QStringLiteral("SELECT %1 FROM %2 b WHERE b.side = ? AND +b.reversed = 0 "
                                    "AND (b.paid_cents < b.amount_cents OR b.fx_paid_cents < b.fx_amount_cents)%3 AND "
                                    "(b.open_item_id IS NULL OR EXISTS (SELECT 1 FROM partners p WHERE p.id = b.partner_id))")
                         .arg(itemColumns(false), itemBalancesOf(source), only),
                     {sideText(side)}, !listed, [&](const OpenItem &it) {
                         return (listed || wanted.contains(it.partnerId)) && !closedItem(it);
                     });
}

DueTotals SettlementService::dueTotals(const QDate &before, const QDate &until) const
{
    DueTotals totals;
    if (!until.isValid())
        return totals;
    if (source == ItemSource::Worked)
        return dueTotalsWorked(before, until);
    // The items still open by the euro count and, for one in a currency,
    // by the currency's too, read by due day from the index that holds the
    // open ones. Its condition is written out whole, or the planner may not
    // take it. Due dates are compared as text, which orders them as days
    // where they are real days; anything else is no due date, as for load's
    // readers: the text of a day that exists, as fromIsoDate reads it
    // (SQLite would take 30 February, and year 0, as they stand), checked
    // once a day rather than once an item.
    const QString sql = QStringLiteral(
        "SELECT side = 'R', due_date < :first, SUM(n), SUM(rest) FROM ("
        " SELECT b.due_date AS due_date, b.side AS side, COUNT(*) AS n, SUM(b.amount_cents - b.paid_cents) AS rest"
        " FROM item_balances b INDEXED BY item_balances_due"
        " WHERE b.reversed = 0 AND (b.paid_cents < b.amount_cents OR b.fx_paid_cents < b.fx_amount_cents)"
        " AND b.due_date <= :last AND b.paid_cents < b.amount_cents"
        " AND (b.currency = '' OR b.fx_paid_cents < b.fx_amount_cents)"
        " AND (b.open_item_id IS NULL OR EXISTS (SELECT 1 FROM partners pa WHERE pa.id = b.partner_id))"
        " GROUP BY b.due_date, b.side)"
        " WHERE due_date >= '0001' AND date(due_date, '+0 days') = due_date GROUP BY 1, 2");
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(driverMessage(q.lastError()));
    q.bindValue(QStringLiteral(":first"), isoDate(before.isValid() ? before : QDate(1, 1, 1)));
    q.bindValue(QStringLiteral(":last"), isoDate(until));
    if (!q.exec())
        throw DbError(driverMessage(q.lastError()));
    while (q.next()) {
        const bool receivable = q.value(0).toInt() != 0;
        const bool late = q.value(1).toInt() != 0;
        DueTotal &total = receivable ? (late ? totals.receivableBefore : totals.receivableFrom)
                                     : (late ? totals.payableBefore : totals.payableFrom);
        total.count = q.value(2).toInt();
        total.rest = Money{q.value(3).toLongLong()};
    }
    return totals;
}

DueTotals SettlementService::dueTotalsWorked(const QDate &before, const QDate &until) const
{
    // The same items as load gives them, summed one by one.
    DueTotals totals;
    for (const OpenItem &it : load(std::nullopt, QString())) {
        if (it.reversed || !(it.paid < it.amount) || !(it.currency.isEmpty() || it.fxPaid < it.fxAmount))
            continue;
        if (!it.dueDate.isValid() || it.dueDate > until)
            continue;
        const bool late = before.isValid() && it.dueDate < before;
        DueTotal &total = it.side == SettlementSide::Receivable
                              ? (late ? totals.receivableBefore : totals.receivableFrom)
                              : (late ? totals.payableBefore : totals.payableFrom);
        ++total.count;
        total.rest += it.amount - it.paid;
    }
    return totals;
}

QList<OpenItem> SettlementService::items(SettlementSide side, bool openOnly) const
{
    QList<OpenItem> list = load(side, QString());
    if (openOnly)
        list.removeIf(closedItem);
    return list;
}

SettlementService::SideItems SettlementService::openAndOverpaid(SettlementSide side) const
{
    SideItems split;
    for (OpenItem &it : load(side, QString())) {
        if (!closedItem(it))
            split.open.append(std::move(it));
        else if (!it.reversed && it.currency.isEmpty() && it.paid > it.amount)
            split.overpaid.append(std::move(it));
    }
    return split;
}

QList<OpenItem> SettlementService::foreignItems(SettlementSide side) const
{
    QList<OpenItem> list = loadOnly(side, QStringLiteral(" AND b.currency <> ''"));
    list.removeIf([](const OpenItem &it) { return it.reversed || it.fxPaid >= it.fxAmount; });
    return list;
}

QList<OpenItem> SettlementService::foreignItemsAt(SettlementSide side, const QDate &date) const
{
    return asTheyStood(loadOnly(side, QStringLiteral(" AND b.currency <> ''")), date, true);
}

QList<OpenItem> SettlementService::itemsAt(std::optional<SettlementSide> side, const QDate &date, bool openOnly) const
{
    // The whole read keeps to the plan of load: narrowed by date in SQL it
    // would sum the settlements through a list of every earlier document.
    return asTheyStood(load(side, QString()), date, openOnly);
}

QList<OpenItem> SettlementService::asTheyStood(QList<OpenItem> list, const QDate &date, bool openOnly) const
{
    const QString day = isoDate(date.isValid() ? date : QDate(1, 1, 1));
    // Only the documents and opening items dated up to the day.
    list.removeIf([&date](const OpenItem &it) { return !(it.date <= date); });
    if (!list.isEmpty()) {
        if (source == ItemSource::Kept)
            standBack(list, day);
        else
            standWorked(list, day);
    }
    if (openOnly)
        list.removeIf(closedItem);
    return list;
}

void SettlementService::standWorked(QList<OpenItem> &list, const QString &day) const
{
    struct OnTheDay {
        qint64 paid = 0;
        qint64 fxPaid = 0;
        qint64 notesNow = 0;
        qint64 fxNotesNow = 0;
        qint64 notes = 0;
        qint64 fxNotes = 0;
        qint64 revaluationNow = 0;
        qint64 revaluation = 0;
        QString reversedOn; // the first storno's date; empty when none
    };
    QHash<QString, OnTheDay> on;
    const auto run = [&](const QString &sql) { return onTheDay(sql, day); };
    {
        // Each change as the items count it now and as it stood on the day
        // (item_changes says on which days each counts).
        QSqlQuery q = run(QStringLiteral("SELECT i.item_key, i.kind, SUM(CASE WHEN %1 THEN i.amount_cents END), "
                                         "SUM(CASE WHEN %1 THEN i.fx_amount_cents END), "
                                         "SUM(CASE WHEN %2 THEN i.amount_cents END), SUM(CASE WHEN %2 THEN i.fx_amount_cents END) "
                                         "FROM item_changes i GROUP BY i.item_key, i.kind")
                              .arg(countsNow(QStringLiteral("i")), countsOnTheDay(QStringLiteral("i"))));
        while (q.next()) {
            OnTheDay &o = on[q.value(0).toString()];
            const QString kind = q.value(1).toString();
            if (kind == QLatin1String("paid")) {
                o.paid = q.value(4).toLongLong();
                o.fxPaid = q.value(5).toLongLong();
            } else if (kind == QLatin1String("note")) {
                o.notesNow = q.value(2).toLongLong();
                o.fxNotesNow = q.value(3).toLongLong();
                o.notes = q.value(4).toLongLong();
                o.fxNotes = q.value(5).toLongLong();
            } else {
                o.revaluationNow = q.value(2).toLongLong();
                o.revaluation = q.value(4).toLongLong();
            }
        }
    }
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT 'doc:' || c.id, c.counts_until FROM document_counting c WHERE c.id IN "
                                             "(SELECT storno_of FROM documents WHERE storno_of IS NOT NULL)"));
        while (q.next())
            on[q.value(0).toString()].reversedOn = q.value(1).toString();
    }
    for (OpenItem &it : list) {
        const OnTheDay o = on.value(it.key);
        it.paid = Money{o.paid};
        it.fxPaid = it.currency.isEmpty() ? Money{} : Money{o.fxPaid};
        // A credit note is negative: one dated after the day leaves the
        // item asking more on it.
        it.amount += Money{o.notes - o.notesNow};
        it.fxAmount += Money{o.fxNotes - o.fxNotesNow};
        if (!it.currency.isEmpty()) {
            it.amount += Money{o.revaluation - o.revaluationNow};
            it.fxRevaluation = Money{o.revaluation};
        }
        it.reversed = !o.reversedOn.isEmpty() && o.reversedOn <= day;
    }
}

std::optional<OpenItem> SettlementService::item(const QString &key) const
{
    const QList<OpenItem> list = load(std::nullopt, key);
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

bool SettlementService::settled(qint64 documentId) const
{
    const std::optional<OpenItem> found = item(QStringLiteral("doc:%1").arg(documentId));
    return found && !found->reversed && found->amount.cents != 0 && (found->amount - found->paid).cents == 0;
}

QHash<qint64, OpenItem> SettlementService::invoiceItems(const QDate &from) const
{
    // Only the documents' items, and of those dated from the day on where a
    // list starts there: a month's journal reads its month, not the year.
    const QString only = from.isValid()
        ? QStringLiteral(" AND b.document_id IS NOT NULL AND b.doc_date >= '%1'").arg(isoDate(from))
        : QStringLiteral(" AND b.document_id IS NOT NULL");
    QHash<qint64, OpenItem> byDocument;
    for (const OpenItem &it : loadOnly(std::nullopt, only))
        byDocument.insert(it.documentId, it);
    return byDocument;
}

QHash<QString, OpenItem> SettlementService::itemsOf(const QList<SettlementInput> &inputs) const
{
    QHash<QString, OpenItem> out;
    // One read for all of them: the totals of the payments are summed once.
    QSet<QString> wanted;
    for (const SettlementInput &input : inputs)
        wanted.insert(input.key);
    if (wanted.isEmpty())
        return out;
    for (const OpenItem &it : loadOnly(std::nullopt, itemsIn(wanted)))
        if (wanted.contains(it.key))
            out.insert(it.key, it);
    return out;
}

void SettlementService::replaceForDraft(qint64 paymentDocId, const QList<SettlementInput> &inputs) const
{
    keptExec(db, QStringLiteral("DELETE FROM settlements WHERE payment_doc_id = ?"), {paymentDocId});
    const QHash<QString, OpenItem> items = itemsOf(inputs);
    // Two lines of one payment may settle the same item; together they must
    // still fit its remainder, else the item ends up paid beyond its amount.
    QHash<QString, Money> sums;
    QHash<QString, Money> fxSums;
    for (const SettlementInput &input : inputs) {
        const auto it = items.constFind(input.key);
        if (it == items.constEnd())
            throw DbError(notFound());
        const bool foreign = !it->currency.isEmpty();
        // A payment the bank returned reopens what it had paid, never more,
        // and only of a euro item: the currency part of a return has no rate.
        if (input.amount.cents == 0 || (input.amount.cents < 0 && foreign))
            throw DbError(QStringLiteral("Сумата на плащането трябва да е положителна."));
        const Money sum = sums.value(it->key) + input.amount;
        const Money remainder = it->reversed ? Money{} : it->amount - it->paid;
        // A return may leave an overpaid item less overpaid: only a payment
        // is held to the remainder.
        if (sum.cents > 0 && sum > remainder)
            throw DbError(overRemainder(sum, *it, remainder));
        if (sum.cents < 0 && it->paid + sum < Money{})
            throw DbError(overReturn(-sum, *it));
        if (foreign) {
            if (input.fxAmount.cents < 1)
                throw DbError(QStringLiteral("%1 е във валута (%2). Платете я с „Плащане във валута“ от списъка на "
                                             "вземанията или задълженията.")
                                  .arg(it->reference(), it->currency));
            const Money fxSum = fxSums.value(it->key) + input.fxAmount;
            const Money fxRemainder = it->reversed ? Money{} : it->fxAmount - it->fxPaid;
            if (fxSum > fxRemainder)
                throw DbError(overFxRemainder(fxSum, *it, fxRemainder));
            fxSums.insert(it->key, fxSum);
        }
        sums.insert(it->key, sum);
        // Kept prepared: a bank statement settles hundreds of items in one
        // draft, and each statement prepared compiles the item's triggers.
        keptExec(db, QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, open_item_id, "
                               "amount_cents, fx_amount_cents) VALUES (?, ?, ?, ?, ?, ?)"),
                {paymentDocId, input.lineNo, it->documentId != 0 ? QVariant(it->documentId) : QVariant(),
                 it->itemId != 0 ? QVariant(it->itemId) : QVariant(), input.amount.cents,
                 foreign ? QVariant(input.fxAmount.cents) : QVariant()});
    }
}

QList<SettlementInput> SettlementService::forDocument(qint64 paymentDocId) const
{
    QList<SettlementInput> list;
    // Asked of every document posted, settlements or not.
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT line_no, invoice_doc_id, open_item_id, amount_cents, "
                                                    "COALESCE(fx_amount_cents, 0) FROM settlements "
                                                    "WHERE payment_doc_id = ? ORDER BY line_no"))
                       .run({paymentDocId});
    while (q.next()) {
        SettlementInput in;
        in.lineNo = q.value(0).toInt();
        in.key = q.value(1).isNull() ? QStringLiteral("item:%1").arg(q.value(2).toLongLong())
                                     : QStringLiteral("doc:%1").arg(q.value(1).toLongLong());
        in.amount = Money{q.value(3).toLongLong()};
        in.fxAmount = Money{q.value(4).toLongLong()};
        list.append(in);
    }
    q.finish();
    return list;
}

void SettlementService::checkRemainders(qint64 paymentDocId) const
{
    // Whether the payment's own settlements are already inside the items'
    // paid sums (it has been marked posted in this transaction).
    const bool counted =
        keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM document_counting c WHERE c.id = ? AND %1)")
                              .arg(countsNow(QStringLiteral("c"))),
                      {paymentDocId})
            .toBool();
    struct Settled {
        QString key;
        Money sum;
        Money fxSum;
    };
    // Read whole before the items are looked up: the statement stays
    // prepared on the connection and is not left half-read.
    QList<Settled> settled;
    {
        QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT %1 AS item_key, SUM(s.amount_cents), "
                                              "SUM(COALESCE(s.fx_amount_cents, 0)) FROM settlements s "
                                              "WHERE s.payment_doc_id = ? GROUP BY item_key ORDER BY MIN(s.line_no)")
                                   .arg(settlementKey))
                           .run({paymentDocId});
        while (q.next())
            settled.append({q.value(0).toString(), Money{q.value(1).toLongLong()}, Money{q.value(2).toLongLong()}});
        q.finish();
    }
    for (const Settled &row : settled) {
        const QString &key = row.key;
        const Money sum = row.sum;
        const Money fxSum = row.fxSum;
        const std::optional<OpenItem> it = item(key);
        if (!it)
            throw DbError(notFound());
        const Money paidByOthers = counted ? it->paid - sum : it->paid;
        const Money remainder = it->reversed ? Money{} : it->amount - paidByOthers;
        if (sum.cents > 0 && sum > remainder)
            throw DbError(overRemainder(sum, *it, remainder));
        // Another return of the same payment may have been posted since.
        if (sum.cents < 0 && paidByOthers + sum < Money{}) {
            OpenItem before = *it;
            before.paid = paidByOthers;
            throw DbError(overReturn(-sum, before));
        }
        if (!it->currency.isEmpty()) {
            const Money fxPaidByOthers = counted ? it->fxPaid - fxSum : it->fxPaid;
            const Money fxRemainder = it->reversed ? Money{} : it->fxAmount - fxPaidByOthers;
            if (fxSum > fxRemainder)
                throw DbError(overFxRemainder(fxSum, *it, fxRemainder));
        }
    }
}

QString paymentStatusText(const OpenItem &item, bool posted, bool isStorno)
{
    if (!posted)
        return QStringLiteral("Чернова");
    if (isStorno)
        return QStringLiteral("Сторно");
    if (item.reversed)
        return QStringLiteral("Сторнирана");
    const bool foreign = !item.currency.isEmpty();
    if (foreign ? item.fxPaid >= item.fxAmount : item.paid >= item.amount)
        return QStringLiteral("Платена");
    if (foreign && item.fxPaid.cents > 0)
        return QStringLiteral("Частично · остават %1 %2").arg((item.fxAmount - item.fxPaid).toString(), item.currency);
    if (item.paid.cents <= 0 && !item.dueDate.isValid())
        return QStringLiteral("Неплатена");
    if (item.paid.cents <= 0)
        return QStringLiteral("Неплатена · до %1").arg(item.dueDate.toString(QStringLiteral("dd.MM.yyyy")));
    return QStringLiteral("Частично · остават %1").arg((item.amount - item.paid).toString());
}

} // namespace tolmo
