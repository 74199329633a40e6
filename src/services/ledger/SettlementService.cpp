#include "services/ledger/SettlementService.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/KeptStatements.h"

#include <QSet>
#include <QSqlQuery>

namespace tolmo {

QString lowersItsInvoice(const QString &n)
{
    return QStringLiteral("(%1.type_code IN ('КИ', 'КИП') OR (%1.type_code = 'ПР' AND %1.related_doc_id IS NOT NULL "
                          "AND %1.vat_base_cents < 0))")
        .arg(n);
}

namespace {

// Payments that count as paid: posted and not reversed by a storno.
const QString paymentCounts =
    QStringLiteral("p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)");

const QString settlementKey = QStringLiteral(
    "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END");

struct Settled {
    qint64 paid = 0;
    qint64 pending = 0;
    qint64 fxPaid = 0;
};

struct OrderFlags {
    bool ordered = false;
    bool exported = false;
};

QString notFound() { return QStringLiteral("Фактурата за плащане не е намерена."); }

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

// Credit notes against an invoice d ("КИ" issued, "КИП" received from the
// supplier, with the invoice as related document) are negative and lower what the invoice asks, unless a storno
// cancelled them; debit notes are items of their own. `sum` is what each
// note adds. Few invoices have one: the list of related documents is read
// once, and only those invoices look their notes up.
QString creditNotesOf(const QString &sum)
{
    return QStringLiteral(
               "CASE WHEN d.id IN (SELECT related_doc_id FROM documents WHERE related_doc_id IS NOT NULL) THEN "
               "COALESCE((SELECT SUM(%1) FROM documents n WHERE n.status = 'posted' AND %2 "
               "AND n.related_doc_id = d.id AND NOT EXISTS (SELECT 1 FROM documents nr WHERE nr.storno_of = n.id)), 0) "
               "ELSE 0 END")
        .arg(sum, lowersItsInvoice(QStringLiteral("n")));
}

// What an invoice d asks in euro and in its currency, credit notes included.
QString invoiceAmount()
{
    // What the invoice says was paid before it is owed no more.
    return QStringLiteral("CASE WHEN d.kind = 'vop' THEN d.vat_base_cents ELSE d.vat_base_cents + "
                          "COALESCE(d.vat_amount_cents, 0) END - COALESCE(d.prepaid_cents, 0) + %1")
        .arg(creditNotesOf(QStringLiteral("COALESCE(n.vat_base_cents, 0) + CASE WHEN n.kind = 'vop' THEN 0 ELSE "
                                          "COALESCE(n.vat_amount_cents, 0) END")));
}

QString invoiceFxAmount()
{
    return QStringLiteral("CASE WHEN d.currency IS NULL THEN 0 WHEN d.kind = 'vop' THEN COALESCE(d.fx_base_cents, 0) "
                          "ELSE COALESCE(d.fx_base_cents, 0) + COALESCE(d.fx_vat_cents, 0) END "
                          "- COALESCE(d.fx_prepaid_cents, 0) + %1")
        .arg(creditNotesOf(QStringLiteral("COALESCE(n.fx_base_cents, 0) + CASE WHEN n.kind = 'vop' THEN 0 ELSE "
                                          "COALESCE(n.fx_vat_cents, 0) END")));
}

// The documents that are items: posted invoices, notes and protocols with a
// VAT base, not storno documents, and not credit notes against an invoice.
// `kind` is how the kind is tested, so that a read by due date can keep the
// planner on its own index.
QString itemInvoices(const QString &kind)
{
    return QStringLiteral("d.status = 'posted' AND d.storno_of IS NULL AND d.vat_base_cents IS NOT NULL "
                          "AND %1 IN ('sell', 'buy', 'vop') AND NOT (d.type_code IN ('КИ', 'КИП') AND d.related_doc_id IS NOT NULL) "
                          "AND NOT (d.type_code = 'ПР' AND d.related_doc_id IS NOT NULL AND d.vat_base_cents < 0)")
        .arg(kind);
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

SettlementService::SettlementService(const Database &database) : db(database) {}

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
QString invoicesIn(const QSet<QString> &keys)
{
    return QStringLiteral(" AND d.id IN (%1)").arg(idList(keys, QStringLiteral("doc:")));
}

QString openingIn(const QSet<QString> &keys)
{
    return QStringLiteral(" WHERE o.id IN (%1)").arg(idList(keys, QStringLiteral("item:")));
}

} // namespace

QList<OpenItem> SettlementService::load(std::optional<SettlementSide> side, const QString &key) const
{
    return loadOnly(side, key, QString(), QString());
}

QList<OpenItem> SettlementService::loadOnly(std::optional<SettlementSide> side, const QString &key,
                                            const QString &invoices, const QString &opening) const
{
    const bool narrowed = !invoices.isEmpty() || !opening.isEmpty();
    QHash<QString, Settled> settled;
    {
        // A narrowed read sums the settlements of its own items alone.
        const QString ofItems =
            narrowed ? QStringLiteral("WHERE s.invoice_doc_id IN (SELECT d.id FROM documents d WHERE 1%1) "
                                      "OR s.open_item_id IN (SELECT o.id FROM open_items o%2) ")
                           .arg(invoices, opening)
                     : QString();
        QSqlQuery q = db.exec(QStringLiteral("SELECT %1 AS item_key, "
                                             "COALESCE(SUM(CASE WHEN %2 THEN s.amount_cents END), 0), "
                                             "COALESCE(SUM(CASE WHEN p.status <> 'posted' THEN s.amount_cents END), 0), "
                                             "COALESCE(SUM(CASE WHEN %2 THEN COALESCE(s.fx_amount_cents, 0) END), 0) "
                                             "FROM settlements s JOIN documents p ON p.id = s.payment_doc_id "
                                             "%3GROUP BY item_key")
                                  .arg(settlementKey, paymentCounts, ofItems));
        while (q.next())
            settled.insert(q.value(0).toString(),
                           Settled{q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()});
    }
    QHash<QString, qint64> revaluations;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT f.item_key, SUM(f.amount_cents) FROM fx_revaluations f "
                                             "JOIN documents p ON p.id = f.document_id WHERE %1 GROUP BY f.item_key")
                                  .arg(paymentCounts));
        while (q.next())
            revaluations.insert(q.value(0).toString(), q.value(1).toLongLong());
    }
    QHash<QString, OrderFlags> orders;
    {
        QSqlQuery q = db.exec(QStringLiteral(
            "SELECT CASE WHEN invoice_doc_id IS NULL THEN 'item:' || open_item_id ELSE 'doc:' || invoice_doc_id END "
            "AS item_key, MAX(exported_at IS NULL), MAX(exported_at IS NOT NULL) FROM payment_orders GROUP BY item_key"));
        while (q.next())
            orders.insert(q.value(0).toString(), OrderFlags{q.value(1).toInt() != 0, q.value(2).toInt() != 0});
    }

    const QString sql = QStringLiteral(
        "SELECT item_key, document_id, item_id, side, partner_id, partner_name, partner_iban, type_code, number, "
        "doc_date, due_date, amount, reversed, currency, fx_amount FROM ("
        " SELECT 'doc:' || d.id AS item_key, d.id AS document_id, 0 AS item_id,"
        "  CASE WHEN d.kind = 'sell' THEN 'R' ELSE 'P' END AS side,"
        "  COALESCE(d.partner_id, 0) AS partner_id, COALESCE(pa.name, '') AS partner_name,"
        "  COALESCE(pa.iban, '') AS partner_iban, d.type_code AS type_code, COALESCE(d.number, '') AS number,"
        "  d.doc_date AS doc_date, d.due_date AS due_date, %1 AS amount,"
        "  EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) AS reversed,"
        "  COALESCE(d.currency, '') AS currency, %4 AS fx_amount"
        " FROM documents d LEFT JOIN partners pa ON pa.id = d.partner_id"
        " WHERE %5"
        "%2"
        " UNION ALL"
        " SELECT 'item:' || o.id, 0, o.id, CASE WHEN substr(o.account_code, 1, 2) = '41' THEN 'R' ELSE 'P' END,"
        "  o.partner_id, pa.name, COALESCE(pa.iban, ''), '', o.number, o.doc_date, o.due_date, o.amount_cents, 0,"
        "  COALESCE(o.currency, ''), COALESCE(o.fx_amount_cents, 0)"
        " FROM open_items o JOIN partners pa ON pa.id = o.partner_id%3"
        ") WHERE (? IS NULL OR side = ?) AND (? IS NULL OR item_key = ?) "
        "ORDER BY COALESCE(due_date, doc_date), doc_date, item_key")
                            .arg(invoiceAmount(), invoices, opening, invoiceFxAmount(),
                                 // Narrowed, the planner keeps to the index of the narrowing.
                                 itemInvoices(narrowed ? QStringLiteral("+d.kind") : QStringLiteral("d.kind")));
    const QVariant sideValue =
        side ? QVariant(*side == SettlementSide::Receivable ? QStringLiteral("R") : QStringLiteral("P")) : QVariant();
    const QVariant keyValue = key.isEmpty() ? QVariant() : QVariant(key);

    QList<OpenItem> list;
    QSqlQuery q = db.exec(sql, {sideValue, sideValue, keyValue, keyValue});
    while (q.next()) {
        OpenItem it;
        it.key = q.value(0).toString();
        it.documentId = q.value(1).toLongLong();
        it.itemId = q.value(2).toLongLong();
        it.side = q.value(3).toString() == QLatin1String("R") ? SettlementSide::Receivable : SettlementSide::Payable;
        it.partnerId = q.value(4).toLongLong();
        it.partnerName = q.value(5).toString();
        it.partnerIban = q.value(6).toString();
        it.typeCode = q.value(7).toString();
        it.number = q.value(8).toString();
        it.date = fromIsoDate(q.value(9).toString());
        it.dueDate = q.value(10).isNull() ? QDate() : fromIsoDate(q.value(10).toString());
        it.amount = Money{q.value(11).toLongLong()};
        it.reversed = q.value(12).toInt() != 0;
        it.currency = q.value(13).toString();
        it.fxAmount = Money{q.value(14).toLongLong()};
        const Settled s = settled.value(it.key);
        it.paid = Money{s.paid};
        it.pending = Money{s.pending};
        if (!it.currency.isEmpty()) {
            it.fxPaid = Money{s.fxPaid};
            it.fxRevaluation = Money{revaluations.value(it.key)};
            it.amount += it.fxRevaluation;
        }
        const OrderFlags flags = orders.value(it.key);
        it.ordered = flags.ordered;
        it.exported = flags.exported;
        list.append(it);
    }
    return list;
}

QList<OpenItem> SettlementService::ofPartners(SettlementSide side, const QList<qint64> &partners) const
{
    // A few partners are read through their own documents; for many, one
    // read of every item is quicker than a list of them in the query.
    if (partners.size() <= 100) {
        QStringList ids;
        for (const qint64 id : partners)
            ids << QString::number(id);
        const QString list = ids.isEmpty() ? QStringLiteral("NULL") : ids.join(QLatin1Char(','));
        return loadOnly(side, QString(), QStringLiteral(" AND d.partner_id IN (%1)").arg(list),
                        QStringLiteral(" WHERE o.partner_id IN (%1)").arg(list));
    }
    QList<OpenItem> list = load(side, QString());
    const QSet<qint64> wanted(partners.begin(), partners.end());
    list.removeIf([&wanted](const OpenItem &it) { return !wanted.contains(it.partnerId); });
    return list;
}

DueTotals SettlementService::dueTotals(const QDate &before, const QDate &until) const
{
    DueTotals totals;
    if (!until.isValid())
        return totals;
    // Most invoices due by the day have no payment, note, currency or storno:
    // each asks what it says, and is open while that is more than nothing.
    // Those are summed by due day from an index that holds exactly them;
    // the few others, the items the opening balances brought and nothing
    // else, are then read one by one, and for them the plain sum's share is
    // taken out and what they really ask put in. A company whose invoices
    // are mostly paid reads most of them one by one, as before.
    // Due dates are compared as text, which orders them as days where they
    // are real days; anything else is no due date, as for load's readers.
    // The text of a day that exists, as fromIsoDate reads it: SQLite would
    // take 30 February, and year 0, as they stand.
    const QString realDay = QStringLiteral("%1 >= '0001' AND date(%1, '+0 days') = %1");
    const QString plainAmount =
        QStringLiteral("(CASE WHEN d.kind = 'vop' THEN d.vat_base_cents ELSE d.vat_base_cents + "
                       "COALESCE(d.vat_amount_cents, 0) END - COALESCE(d.prepaid_cents, 0))");
    // The bucket of an item: 0 when nothing is left, then receivables due
    // before the day, from the day on, payables the same.
    const QString bucketOf = QStringLiteral(
        "CASE WHEN NOT (%1) THEN 0 WHEN side = 'R' THEN CASE WHEN due_date < :first THEN 1 ELSE 2 END "
        "WHEN due_date < :first THEN 3 ELSE 4 END");
    const auto sumsOf = [](const QString &bucket, const QString &amount) {
        QString sums;
        for (int b = 1; b <= 4; ++b)
            sums += QStringLiteral(", COUNT(*) FILTER (WHERE %1 = %2), SUM(%3) FILTER (WHERE %1 = %2)")
                        .arg(bucket)
                        .arg(b)
                        .arg(amount);
        return sums.mid(2);
    };

    // Every item invoice as if it had nothing but its own amount, summed by
    // due day and side in the index's order, so that a day is checked once
    // and not once for every invoice. The index's condition is written out
    // whole, or the planner may not take it.
    QString plainSums;
    for (const QString &side : {QStringLiteral("side"), QStringLiteral("NOT side")}) {
        for (const QString &when : {QStringLiteral("due_date < :first"), QStringLiteral("due_date >= :first")})
            plainSums += QStringLiteral(", SUM(n) FILTER (WHERE %1 AND %2), SUM(s) FILTER (WHERE %1 AND %2)").arg(side, when);
    }
    const QString plain = QStringLiteral(
        "SELECT %1 FROM (SELECT d.due_date AS due_date, d.kind = 'sell' AS side, COUNT(*) AS n, SUM(%2) AS s"
        " FROM documents d INDEXED BY documents_items_due WHERE d.due_date <= :last AND %3 AND %2 > 0"
        " GROUP BY d.due_date, d.kind) WHERE %4")
        .arg(plainSums.mid(2), plainAmount, itemInvoices(QStringLiteral("d.kind")),
             realDay.arg(QStringLiteral("due_date")));

    // The invoices the plain sum may have wrong. A storno of an invoice
    // leaves it out; a payment, a note or a currency changes what it asks.
    const QString others = QStringLiteral(
        "SELECT invoice_doc_id AS id FROM settlements WHERE invoice_doc_id IS NOT NULL"
        " UNION SELECT related_doc_id FROM documents WHERE related_doc_id IS NOT NULL"
        " UNION SELECT storno_of FROM documents WHERE storno_of IS NOT NULL"
        " UNION SELECT id FROM documents WHERE currency IS NOT NULL");
    // An item's payments, revaluations and notes are looked up for it alone,
    // and the settlements of a company's whole history are never summed for
    // them.
    const QString paid = QStringLiteral(
        "CASE WHEN %1 IN (SELECT %2 FROM settlements) THEN COALESCE((SELECT SUM(%3) FROM settlements s "
        "JOIN documents p ON p.id = s.payment_doc_id WHERE s.%2 = %1 AND %4), 0) ELSE 0 END");
    const QString revaluation = QStringLiteral(
        "COALESCE((SELECT SUM(f.amount_cents) FROM fx_revaluations f JOIN documents p ON p.id = f.document_id "
        "WHERE f.item_key = %1 AND %2), 0)");
    const QString fxOpen = QStringLiteral("(%1 = '' OR %2 < %3)");
    // The payments of those invoices summed in one pass over the
    // settlements, rather than looked up for each invoice.
    const QString paidInvoices = QStringLiteral(
        "paid_by AS (SELECT s.invoice_doc_id AS id, SUM(s.amount_cents) AS eur, "
        "SUM(COALESCE(s.fx_amount_cents, 0)) AS fx FROM settlements s JOIN documents p ON p.id = s.payment_doc_id "
        "WHERE s.invoice_doc_id IS NOT NULL AND %1 GROUP BY s.invoice_doc_id)")
        .arg(paymentCounts);
    const QString invoices = QStringLiteral(
        " SELECT CASE WHEN d.kind = 'sell' THEN 'R' ELSE 'P' END AS side, d.due_date AS due_date,"
        "  %1 + CASE WHEN COALESCE(d.currency, '') = '' THEN 0 ELSE %2 END AS amount, COALESCE(pb.eur, 0) AS paid,"
        "  CASE WHEN COALESCE(d.currency, '') = '' THEN 1 ELSE %3 END AS fx_open,"
        "  NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) AS live, %6 AS plain"
        " FROM (%7) x CROSS JOIN documents d ON d.id = x.id LEFT JOIN paid_by pb ON pb.id = d.id"
        " WHERE d.due_date <= :last AND %5 AND %4")
        .arg(invoiceAmount(), revaluation.arg(QStringLiteral("'doc:' || d.id"), paymentCounts),
             fxOpen.arg(QStringLiteral("d.currency"), QStringLiteral("COALESCE(pb.fx, 0)"), invoiceFxAmount()),
             itemInvoices(QStringLiteral("d.kind")), realDay.arg(QStringLiteral("d.due_date")), plainAmount, others);
    const QString opening = QStringLiteral(
        " SELECT CASE WHEN substr(o.account_code, 1, 2) = '41' THEN 'R' ELSE 'P' END, o.due_date,"
        "  o.amount_cents + CASE WHEN COALESCE(o.currency, '') = '' THEN 0 ELSE %1 END, %2,"
        "  CASE WHEN COALESCE(o.currency, '') = '' THEN 1 ELSE %3 END, 1, NULL"
        " FROM open_items o JOIN partners pa ON pa.id = o.partner_id WHERE o.due_date <= :last AND %4")
        .arg(revaluation.arg(QStringLiteral("'item:' || o.id"), paymentCounts),
             paid.arg(QStringLiteral("o.id"), QStringLiteral("open_item_id"), QStringLiteral("s.amount_cents"),
                      paymentCounts),
             fxOpen.arg(QStringLiteral("o.currency"),
                        paid.arg(QStringLiteral("o.id"), QStringLiteral("open_item_id"),
                                 QStringLiteral("COALESCE(s.fx_amount_cents, 0)"), paymentCounts),
                        QStringLiteral("COALESCE(o.fx_amount_cents, 0)")),
             realDay.arg(QStringLiteral("o.due_date")));
    // One row of sums by bucket, without a GROUP BY, which would sort every
    // item. The LIMIT keeps the rows a subquery of their own, so that each
    // item's sums are taken once rather than once for every bucket.
    const QString corrections = QStringLiteral(
        "WITH %7 SELECT %1, %2 FROM (SELECT amount, paid, plain, %3 AS bucket, %4 AS plain_bucket"
        " FROM (%5 UNION ALL%6) LIMIT -1)")
        .arg(sumsOf(QStringLiteral("bucket"), QStringLiteral("amount - paid")),
             sumsOf(QStringLiteral("plain_bucket"), QStringLiteral("plain")),
             bucketOf.arg(QStringLiteral("live AND paid < amount AND fx_open")),
             bucketOf.arg(QStringLiteral("COALESCE(plain, 0) > 0")), invoices, opening, paidInvoices);

    const QString first = isoDate(before.isValid() ? before : QDate(1, 1, 1));
    const QString last = isoDate(until);
    const auto run = [&](const QString &sql) {
        QSqlQuery q(db.handle());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DbError(driverMessage(q.lastError()));
        q.bindValue(QStringLiteral(":first"), first);
        q.bindValue(QStringLiteral(":last"), last);
        if (!q.exec())
            throw DbError(driverMessage(q.lastError()));
        return q;
    };
    QSqlQuery all = run(plain);
    QSqlQuery fixes = run(corrections);
    if (!all.next() || !fixes.next())
        return totals;
    DueTotal *const order[] = {&totals.receivableBefore, &totals.receivableFrom, &totals.payableBefore,
                               &totals.payableFrom};
    for (int i = 0; i < 4; ++i) {
        order[i]->count = all.value(2 * i).toInt() + fixes.value(2 * i).toInt() - fixes.value(8 + 2 * i).toInt();
        order[i]->rest = Money{all.value(2 * i + 1).toLongLong() + fixes.value(2 * i + 1).toLongLong()
                               - fixes.value(8 + 2 * i + 1).toLongLong()};
    }
    return totals;
}

QList<OpenItem> SettlementService::items(SettlementSide side, bool openOnly) const
{
    QList<OpenItem> list = load(side, QString());
    if (openOnly)
        list.removeIf([](const OpenItem &it) {
            if (it.reversed)
                return true;
            return it.currency.isEmpty() ? it.paid >= it.amount : it.fxPaid >= it.fxAmount;
        });
    return list;
}

QList<OpenItem> SettlementService::foreignItems(SettlementSide side) const
{
    QList<OpenItem> list = loadOnly(side, QString(), QStringLiteral(" AND d.currency IS NOT NULL AND d.currency <> ''"),
                                    QStringLiteral(" WHERE o.currency IS NOT NULL AND o.currency <> ''"));
    list.removeIf([](const OpenItem &it) { return it.reversed || it.fxPaid >= it.fxAmount; });
    return list;
}

QList<OpenItem> SettlementService::foreignItemsAt(SettlementSide side, const QDate &date) const
{
    return asTheyStood(loadOnly(side, QString(), QStringLiteral(" AND d.currency IS NOT NULL AND d.currency <> ''"),
                                QStringLiteral(" WHERE o.currency IS NOT NULL AND o.currency <> ''")),
                       date, true);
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
    // A document counts on the day when it is posted, dated up to the day
    // and not reversed by a storno dated up to it.
    const auto countsOn = [](const QString &alias) {
        return QStringLiteral("%1.status = 'posted' AND %1.doc_date <= :day AND NOT EXISTS (SELECT 1 FROM documents r "
                              "WHERE r.storno_of = %1.id AND r.doc_date <= :day)")
            .arg(alias);
    };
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
    // Each ":day" of a statement is the day, bound.
    const auto run = [&](QString sql) {
        const qsizetype uses = sql.count(QStringLiteral(":day"));
        sql.replace(QStringLiteral(":day"), QStringLiteral("?"));
        return db.exec(sql, QVariantList(uses, day));
    };
    {
        QSqlQuery q = run(QStringLiteral("SELECT %1 AS item_key, SUM(s.amount_cents), SUM(COALESCE(s.fx_amount_cents, 0)) "
                                         "FROM settlements s JOIN documents p ON p.id = s.payment_doc_id WHERE %2 "
                                         "GROUP BY item_key")
                              .arg(settlementKey, countsOn(QStringLiteral("p"))));
        while (q.next()) {
            OnTheDay &o = on[q.value(0).toString()];
            o.paid = q.value(1).toLongLong();
            o.fxPaid = q.value(2).toLongLong();
        }
    }
    {
        // Credit notes as the items count them now, and as they stood.
        const QString now = QStringLiteral("n.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents nr "
                                           "WHERE nr.storno_of = n.id)");
        QSqlQuery q = run(QStringLiteral("SELECT 'doc:' || n.related_doc_id, "
                                         "SUM(CASE WHEN %1 THEN COALESCE(n.vat_base_cents, 0) + %4 END), "
                                         "SUM(CASE WHEN %1 THEN COALESCE(n.fx_base_cents, 0) + %5 END), "
                                         "SUM(CASE WHEN %2 THEN COALESCE(n.vat_base_cents, 0) + %4 END), "
                                         "SUM(CASE WHEN %2 THEN COALESCE(n.fx_base_cents, 0) + %5 END) "
                                         "FROM documents n WHERE %3 AND n.related_doc_id IS NOT NULL "
                                         "GROUP BY n.related_doc_id")
                              .arg(now, countsOn(QStringLiteral("n")), lowersItsInvoice(QStringLiteral("n")),
                                   QStringLiteral("CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.vat_amount_cents, 0) END"),
                                   QStringLiteral("CASE WHEN n.kind = 'vop' THEN 0 ELSE COALESCE(n.fx_vat_cents, 0) END")));
        while (q.next()) {
            OnTheDay &o = on[q.value(0).toString()];
            o.notesNow = q.value(1).toLongLong();
            o.fxNotesNow = q.value(2).toLongLong();
            o.notes = q.value(3).toLongLong();
            o.fxNotes = q.value(4).toLongLong();
        }
    }
    {
        QSqlQuery q = run(QStringLiteral("SELECT f.item_key, SUM(CASE WHEN %1 THEN f.amount_cents END), "
                                         "SUM(CASE WHEN %2 AND f.as_of <= :day THEN f.amount_cents END) "
                                         "FROM fx_revaluations f JOIN documents p ON p.id = f.document_id GROUP BY f.item_key")
                              .arg(paymentCounts, countsOn(QStringLiteral("p"))));
        while (q.next()) {
            OnTheDay &o = on[q.value(0).toString()];
            o.revaluationNow = q.value(1).toLongLong();
            o.revaluation = q.value(2).toLongLong();
        }
    }
    {
        QSqlQuery q = run(QStringLiteral("SELECT 'doc:' || storno_of, MIN(doc_date) FROM documents "
                                         "WHERE storno_of IS NOT NULL GROUP BY storno_of"));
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
    if (openOnly)
        list.removeIf([](const OpenItem &it) {
            if (it.reversed)
                return true;
            return it.currency.isEmpty() ? it.paid >= it.amount : it.fxPaid >= it.fxAmount;
        });
    return list;
}

std::optional<OpenItem> SettlementService::item(const QString &key) const
{
    const QSet<QString> keys{key};
    const QList<OpenItem> list =
        loadOnly(std::nullopt, key, invoicesIn(keys), openingIn(keys));
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

bool SettlementService::settled(qint64 documentId) const
{
    const std::optional<OpenItem> found = item(QStringLiteral("doc:%1").arg(documentId));
    return found && !found->reversed && found->amount.cents != 0 && (found->amount - found->paid).cents == 0;
}

QHash<qint64, OpenItem> SettlementService::invoiceItems() const
{
    QHash<qint64, OpenItem> byDocument;
    for (const OpenItem &it : load(std::nullopt, QString()))
        if (it.documentId != 0)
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
    for (const OpenItem &it : loadOnly(std::nullopt, QString(), invoicesIn(wanted), openingIn(wanted)))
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
        if (sum > remainder)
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
        db.exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, open_item_id, "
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
        keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents p WHERE p.id = ? AND %1)").arg(paymentCounts),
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
        if (sum > remainder)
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
