// What partners owe as their accounts and items give it on a day: the
// ageing, what customers owe against their limits, the late receivables of
// the notices and the late interest, each netting what payments that name
// no invoice paid (ЗЗД, чл. 76).
#include "services/sales/ReceivablesService.h"

#include "data/Database.h"
#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"
#include "services/ledger/SettlementService.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace tolmo {

// ---- ageing ----

namespace {

// Payments that count: posted and not reversed by a storno.
const QString paymentCounts =
    QStringLiteral("p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = p.id)");

const QString settlementKey = QStringLiteral(
    "CASE WHEN s.invoice_doc_id IS NULL THEN 'item:' || s.open_item_id ELSE 'doc:' || s.invoice_doc_id END");

// The dated settlements of every item, oldest first.
QHash<QString, QList<std::pair<QDate, qint64>>> datedSettlements(const Database &db)
{
    QHash<QString, QList<std::pair<QDate, qint64>>> byItem;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 AS item_key, p.doc_date, SUM(s.amount_cents) FROM settlements s "
                                         "JOIN documents p ON p.id = s.payment_doc_id WHERE %2 "
                                         "GROUP BY item_key, p.doc_date ORDER BY item_key, p.doc_date")
                              .arg(settlementKey, paymentCounts));
    while (q.next())
        byItem[q.value(0).toString()].append({fromIsoDate(q.value(1).toString()), q.value(2).toLongLong()});
    return byItem;
}

} // namespace

namespace {

// The accounts the impairments credited other than the impaired
// receivable's own: the allowances. The few impairments lead to their
// entries: joined the other way, SQLite reads every entry line of the books
// to find them.
const QString allowanceAccountsSql = QStringLiteral(
    "SELECT x.credit_code FROM impairments i CROSS JOIN entries x ON x.document_id = i.document_id "
    "WHERE x.credit_code NOT IN (SELECT o.account_code FROM impairments j JOIN open_items o ON "
    "substr(j.item_key, 1, 5) = 'item:' AND o.id = CAST(substr(j.item_key, 6) AS INTEGER) "
    "UNION SELECT y.debit_code FROM impairments j JOIN entries y ON substr(j.item_key, 1, 4) = "
    "'doc:' AND y.document_id = CAST(substr(j.item_key, 5) AS INTEGER))");

// The accounts that hold what partners owe on a side, as a condition on an
// account column: the customers' (41) or the suppliers' (40) accounts,
// without the advances (412, 402), which are owed the other way and are no
// payment of any invoice, and without the allowances that impairments
// credited, which lower what the books carry but not what the customer owes.
// An impairment credited to the impaired receivable's own account wrote it
// down there: that account still holds what customers owe.
QString owingAccounts(SettlementSide side, const QString &column)
{
    if (side == SettlementSide::Payable)
        return QStringLiteral("(substr(%1, 1, 2) = '40' AND substr(%1, 1, 3) <> '402')").arg(column);
    return QStringLiteral("(substr(%1, 1, 2) = '41' AND substr(%1, 1, 3) <> '412' AND %1 NOT IN (%2))")
        .arg(column, allowanceAccountsSql);
}

// The accounts of a side's partners as a range of an account column, which
// the indexes of the entries' accounts can read: 41… or 40….
QString sideRange(SettlementSide side, const QString &column)
{
    return side == SettlementSide::Receivable ? QStringLiteral("%1 >= '41' AND %1 < '42'").arg(column)
                                              : QStringLiteral("%1 >= '40' AND %1 < '41'").arg(column);
}

// Where the partners' accounts of a side begin, and what they held then.
struct AccountsStart {
    QDate booksBegin;              // invalid: the entries of every year count
    QHash<qint64, qint64> opening; // by partner, on the side's sign
};

// An opening balance by partner that no opening item details is owed since
// before the books began: with `items`, it becomes an item of its own there,
// dated and due the last day of the year before. `itemsOnly` asks for those
// items alone, and the balances it returns are then no one's.
AccountsStart accountsStart(const Database &db, SettlementSide side, const QDate &asOf, QList<OpenItem> *items,
                            bool itemsOnly = false)
{
    const qint64 sign = side == SettlementSide::Receivable ? 1 : -1;
    AccountsStart start;
    // The opening balances of the first year, when the books began with
    // them: later years' openings carry forward what the books already hold.
    const QVariant firstYear = db.scalar(QStringLiteral("SELECT MIN(fiscal_year) FROM opening_balances "
                                                        "WHERE partner_id IS NOT NULL AND %1")
                                             .arg(owingAccounts(side, QStringLiteral("account_code"))));
    if (!firstYear.isNull()) {
        const QDate first(firstYear.toInt(), 1, 1);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE status = 'posted' AND doc_date < ?)"),
                       {isoDate(first)})
                 .toBool())
            start.booksBegin = first;
    }
    if (itemsOnly && !(start.booksBegin.isValid() && start.booksBegin.addDays(-1) <= asOf))
        return start;
    // What the opening items of each account and partner already detail.
    QHash<QString, qint64> detailed;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT account_code, partner_id, SUM(amount_cents) FROM open_items "
                                             "WHERE %1%2 GROUP BY 1, 2")
                                  .arg(owingAccounts(side, QStringLiteral("account_code")),
                                       itemsOnly ? QStringLiteral(" AND partner_id IN (SELECT partner_id FROM opening_balances "
                                                                  "WHERE fiscal_year = %1)")
                                                       .arg(start.booksBegin.year())
                                                 : QString()));
        while (q.next()) {
            detailed.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString(), q.value(2).toLongLong());
            start.opening[q.value(1).toLongLong()] += q.value(2).toLongLong();
        }
    }
    const QDate booksBegin = start.booksBegin;
    if (booksBegin.isValid() && booksBegin.addDays(-1) <= asOf) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT o.account_code, o.partner_id, o.amount_cents, p.name FROM "
                                             "opening_balances o JOIN partners p ON p.id = o.partner_id "
                                             "WHERE o.fiscal_year = ? AND %1 "
                                             "ORDER BY p.name, o.partner_id, o.account_code")
                                  .arg(owingAccounts(side, QStringLiteral("o.account_code"))),
                              {booksBegin.year()});
        while (q.next()) {
            const QString account = q.value(0).toString();
            const qint64 partner = q.value(1).toLongLong();
            const qint64 owed = sign * q.value(2).toLongLong();
            const qint64 left = owed - detailed.value(account + QLatin1Char('|') + q.value(1).toString());
            if (left <= 0)
                continue;
            start.opening[partner] += left;
            if (!items)
                continue;
            OpenItem item;
            item.key = QStringLiteral("opening:%1:%2").arg(account).arg(partner);
            item.side = side;
            item.partnerId = partner;
            item.partnerName = q.value(3).toString();
            item.number = QStringLiteral("Начално салдо %1").arg(account);
            item.date = booksBegin.addDays(-1);
            item.dueDate = item.date;
            item.amount = Money{left};
            items->append(item);
        }
    }
    return start;
}

// The entries on the partners' accounts of a side, on the side's sign, by
// partner and, with `byDay`, by day, from the beginning of the books up to
// the date. `only` narrows the partners (" AND <partner> IN (...)"), and
// `live` leaves out the documents a storno reversed together with their
// stornos.
QSqlQuery accountEntries(const Database &db, SettlementSide side, const AccountsStart &start, const QDate &asOf,
                         bool byDay, bool live, const QString &only)
{
    // Each side of the entries read through its own index on the account,
    // from the first account of the range: a condition on a part of the
    // code would read every entry line of the books.
    const QString first = side == SettlementSide::Receivable ? QStringLiteral("41") : QStringLiteral("40");
    const QString next = side == SettlementSide::Receivable ? QStringLiteral("42") : QStringLiteral("41");
    const QString sign = side == SettlementSide::Receivable ? QString() : QStringLiteral("-");
    const QString partner = QStringLiteral("COALESCE(e.partner_id, d.partner_id)");
    // By day, a note that corrects an invoice counts from the invoice's
    // own day, as the invoice's item takes it in from the start: the
    // account and the items then agree on every day between the two.
    const QString note = QStringLiteral("(d.related_doc_id IS NOT NULL AND %1)").arg(lowersItsInvoice(QStringLiteral("d")));
    const QString day = byDay ? QStringLiteral("CASE WHEN %1 THEN COALESCE((SELECT i.doc_date FROM documents i WHERE "
                                               "i.id = d.related_doc_id), d.doc_date) ELSE d.doc_date END")
                                    .arg(note)
                              : QStringLiteral("''");
    const QString until = byDay ? QStringLiteral("(d.doc_date <= :to OR %1)").arg(note) : QStringLiteral("d.doc_date <= :to");
    const QString onDocument =
        QStringLiteral("d.status = 'posted' AND %4 AND d.doc_date >= :from AND %1 IS NOT NULL%2%3")
            .arg(partner,
                 live ? QStringLiteral(" AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r "
                                       "WHERE r.storno_of = d.id)")
                      : QString(),
                 only.isEmpty() ? QString() : only.arg(partner), until);
    const auto sideOf = [&](const QString &column, const QString &amount) {
        return QStringLiteral("SELECT %1 AS partner, %2 AS day, %3 AS amount FROM entries e INDEXED BY %4 "
                              "JOIN documents d ON d.id = e.document_id WHERE e.%5 >= '%6' AND e.%5 < '%7' AND %8 "
                              "AND %9")
            .arg(partner, day, amount,
                 column == QLatin1String("debit_code") ? QStringLiteral("entries_debit_cover")
                                                       : QStringLiteral("entries_credit_cover"),
                 column, first, next, owingAccounts(side, QStringLiteral("e.") + column), onDocument);
    };
    QString sql = QStringLiteral("SELECT partner, day, %1SUM(amount) FROM (%2 UNION ALL %3) GROUP BY 1, 2 ORDER BY 1, 2")
                      .arg(sign, sideOf(QStringLiteral("debit_code"), QStringLiteral("e.amount_cents")),
                           sideOf(QStringLiteral("credit_code"), QStringLiteral("-e.amount_cents")));
    const QString to = isoDate(asOf);
    const QString from = start.booksBegin.isValid() ? isoDate(start.booksBegin) : QStringLiteral("0000-01-01");
    QVariantList values;
    for (int i = 0; i < 2; ++i)
        values << to << from;
    sql.replace(QStringLiteral(":to"), QStringLiteral("?")).replace(QStringLiteral(":from"), QStringLiteral("?"));
    return db.exec(sql, values);
}

// Each partner's balance on the side's accounts on the date, on the side's
// sign, with what the opening balances brought. What is kept holds every
// posted document: the documents dated after the date are taken back out,
// few for a recent date. `only` narrows the partners as for accountEntries.
QHash<qint64, qint64> accountBalances(const Database &db, ItemSource source, SettlementSide side,
                                      const AccountsStart &start, const QDate &asOf, const QString &only)
{
    QHash<qint64, qint64> balance = start.opening;
    // Thousands of documents dated after the date (an ageing of months ago)
    // are taken back quicker by summing the lines up to it, as worked out.
    constexpr int many = 2000;
    if (source == ItemSource::Worked
        || db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM documents WHERE doc_date > ? LIMIT %1)").arg(many),
                     {isoDate(asOf)})
                   .toInt()
               >= many) {
        QSqlQuery q = accountEntries(db, side, start, asOf, false, false, only);
        while (q.next())
            balance[q.value(0).toLongLong()] += q.value(2).toLongLong();
        return balance;
    }
    const bool receivable = side == SettlementSide::Receivable;
    const QString first = receivable ? QStringLiteral("41") : QStringLiteral("40");
    const QString next = receivable ? QStringLiteral("42") : QStringLiteral("41");
    const QString partners = only.isEmpty() ? QString() : only.arg(QStringLiteral("partner_id"));
    const qint64 sign = receivable ? 1 : -1;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT partner_id, SUM(balance_cents) FROM partner_balances WHERE "
                                             "account_code >= '%1' AND account_code < '%2' AND %3%4 GROUP BY partner_id")
                                  .arg(first, next, owingAccounts(side, QStringLiteral("account_code")), partners));
        while (q.next())
            balance[q.value(0).toLongLong()] += sign * q.value(1).toLongLong();
    }
    {
        // The lines of the documents dated after the date, read through
        // those documents: by their accounts, SQLite would step every line
        // of the partners' accounts.
        const QString onAccount = QStringLiteral("e.%1 >= '%2' AND e.%1 < '%3' AND %4");
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT partner_id, SUM(amount) FROM (SELECT COALESCE(e.partner_id, d.partner_id) AS partner_id, "
                           "CASE WHEN %1 THEN e.amount_cents ELSE 0 END - CASE WHEN %2 THEN e.amount_cents ELSE 0 END "
                           "AS amount FROM documents d INDEXED BY documents_date CROSS JOIN entries e ON e.document_id = "
                           "d.id WHERE d.doc_date > ? AND d.status = 'posted') WHERE partner_id IS NOT NULL%3 "
                           "GROUP BY partner_id")
                .arg(onAccount.arg(QStringLiteral("debit_code"), first, next,
                                   owingAccounts(side, QStringLiteral("e.debit_code"))),
                     onAccount.arg(QStringLiteral("credit_code"), first, next,
                                   owingAccounts(side, QStringLiteral("e.credit_code"))),
                     partners),
            {isoDate(asOf)});
        while (q.next())
            balance[q.value(0).toLongLong()] -= sign * q.value(1).toLongLong();
    }
    return balance;
}

// Makes the items of one side agree with the partners' accounts on the date.
// A payment or a credit that names no item settles nothing, yet it lowered
// the account: what the items hold above the partner's balance comes off the
// oldest of them first, so that each row shows what is open net. `only`
// narrows the partners read from the accounts, as for accountEntries; the
// items are then those partners' alone.
void agreeWithTheAccounts(const Database &db, ItemSource source, SettlementSide side, const QDate &asOf,
                          QList<OpenItem> &items, const QString &only = QString())
{
    const AccountsStart start = accountsStart(db, side, asOf, only.isEmpty() ? &items : nullptr);
    const QHash<qint64, qint64> balance = accountBalances(db, source, side, start, asOf, only);
    QHash<qint64, qint64> held;
    for (const OpenItem &item : items)
        if (item.side == side)
            held[item.partnerId] += (item.amount - item.paid).cents;
    QHash<qint64, qint64> excess;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.key() != 0 && it.value() > balance.value(it.key()))
            excess.insert(it.key(), it.value() - std::max<qint64>(balance.value(it.key()), 0));
    if (excess.isEmpty())
        return;
    QList<qsizetype> oldestFirst;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).side == side && excess.contains(items.at(i).partnerId))
            oldestFirst.append(i);
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&](qsizetype a, qsizetype b) {
        const OpenItem &x = items.at(a);
        const OpenItem &y = items.at(b);
        return x.date != y.date ? x.date < y.date : x.key < y.key;
    });
    for (const qsizetype i : oldestFirst) {
        OpenItem &item = items[i];
        qint64 &left = excess[item.partnerId];
        const qint64 take = std::min(left, (item.amount - item.paid).cents);
        if (take <= 0)
            continue;
        item.paid += Money{take};
        left -= take;
    }
}

using DatedAmounts = QList<std::pair<QDate, qint64>>;

// What payments and credits that name no invoice took of each receivable, by
// the day they took it (a negative amount gives some back). On each day the
// partner's accounts hold less than its items ask once their own
// settlements are off, the difference is taken from the oldest items first,
// as the ageing takes it: a debtor who does not say which debt he pays pays
// the oldest (ЗЗД, чл. 76, ал. 1). What the accounts hold beyond the items
// (interest charged, an opening balance no item details) is paid before
// them (чл. 76, ал. 2). Payments reversed by a storno count for no day, as a
// reversed payment naming an invoice counts for none.
// `partnerId` above 0 reads that customer alone.
QHash<QString, DatedAmounts> unnamedSettlements(const Database &db, const QList<OpenItem> &items,
                                                const QHash<QString, DatedAmounts> &named, const QDate &asOf,
                                                qint64 partnerId)
{
    QHash<QString, DatedAmounts> taken;
    const AccountsStart start = accountsStart(db, SettlementSide::Receivable, asOf, nullptr);
    QHash<qint64, QMap<QDate, qint64>> entries; // by partner, by day
    {
        QSqlQuery q = accountEntries(db, SettlementSide::Receivable, start, asOf, true, true,
                                     partnerId > 0 ? QStringLiteral(" AND %1 = ") + QString::number(partnerId)
                                                   : QString());
        while (q.next())
            entries[q.value(0).toLongLong()][fromIsoDate(q.value(1).toString())] += q.value(2).toLongLong();
    }
    QHash<qint64, QList<const OpenItem *>> byPartner;
    for (const OpenItem &item : items)
        if (item.partnerId > 0 && (partnerId <= 0 || item.partnerId == partnerId) && !item.reversed
            && item.side == SettlementSide::Receivable && item.date <= asOf)
            byPartner[item.partnerId].append(&item);
    for (auto p = byPartner.begin(); p != byPartner.end(); ++p) {
        QList<const OpenItem *> &own = p.value();
        std::stable_sort(own.begin(), own.end(), [](const OpenItem *x, const OpenItem *y) {
            return x->date != y->date ? x->date < y->date : x->key < y->key;
        });
        const QMap<QDate, qint64> days = entries.value(p.key());
        // Every day on which something changed, oldest first.
        QList<QDate> changes = days.keys();
        for (const OpenItem *item : own) {
            changes.append(item->date);
            for (const auto &payment : named.value(item->key))
                if (payment.first <= asOf)
                    changes.append(payment.first);
        }
        std::sort(changes.begin(), changes.end());
        changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
        QList<qint64> before(own.size(), 0); // what each item had taken
        QList<qint64> rest(own.size(), 0);   // what its own settlements left
        QList<qsizetype> settled(own.size(), 0);
        QList<DatedAmounts> payments;
        for (qsizetype i = 0; i < own.size(); ++i) {
            payments.append(named.value(own.at(i)->key));
            rest[i] = own.at(i)->amount.cents;
        }
        qint64 balance = start.opening.value(p.key());
        auto day = days.cbegin();
        for (const QDate &d : changes) {
            for (; day != days.cend() && day.key() <= d; ++day)
                balance += day.value();
            qint64 held = 0;
            QList<qint64> left(own.size(), 0);
            for (qsizetype i = 0; i < own.size(); ++i) {
                if (own.at(i)->date > d)
                    continue;
                for (qsizetype &n = settled[i]; n < payments.at(i).size() && payments.at(i).at(n).first <= d; ++n)
                    rest[i] -= payments.at(i).at(n).second;
                left[i] = std::max<qint64>(rest.at(i), 0);
                held += left.at(i);
            }
            qint64 excess = std::max<qint64>(held - std::max<qint64>(balance, 0), 0);
            for (qsizetype i = 0; i < own.size(); ++i) {
                const qint64 take = std::min(excess, left.at(i));
                excess -= take;
                if (take != before.at(i))
                    taken[own.at(i)->key].append({d, take - before.at(i)});
                before[i] = take;
            }
        }
    }
    return taken;
}

// The items of one side, or of both, dated up to the date with what was
// still open of them on it.
QList<OpenItem> openItemsOn(const Database &db, ItemSource source, std::optional<SettlementSide> side,
                            const QDate &asOf)
{
    // Items paid in full after the date were still open on it: its
    // remainder is what payments, notes and reversals dated up to the date
    // left.
    QList<OpenItem> read = SettlementService(db, source).itemsAt(side, asOf, false);
    read.removeIf([](const OpenItem &item) { return item.reversed || item.paid >= item.amount; });
    for (const SettlementSide s : {SettlementSide::Receivable, SettlementSide::Payable})
        if (!side || *side == s)
            agreeWithTheAccounts(db, source, s, asOf, read);
    read.removeIf([](const OpenItem &item) { return !(item.paid < item.amount); });
    return read;
}

} // namespace

QHash<qint64, Money> ReceivablesService::owed() const
{
    // Not yet due counts in full: the limit is about exposure, not arrears.
    // What a customer owes is read as the ageing reads it: a payment that
    // names no invoice lowers it too. Items dated later are owed as well.
    QHash<qint64, Money> byPartner;
    for (const OpenItem &item : openItemsOn(db, source, SettlementSide::Receivable, QDate(9999, 12, 31)))
        byPartner[item.partnerId] += item.amount - item.paid;
    return byPartner;
}

QList<OpenItem> ReceivablesService::itemsAsOf(SettlementSide side, const QDate &asOf) const
{
    return openItemsOn(db, source, side, asOf);
}

Money ReceivablesService::overdueOver90(const QDate &asOf) const
{
    // Both sides in one read of the items: the ageing of each side reads
    // every item and every settlement again.
    // Late as every screen counts it (PaymentDays).
    const PaymentDays days = paymentDays(asOf);
    Money total;
    for (const OpenItem &item : openItemsOn(db, source, std::nullopt, asOf)) {
        if (days.daysLate(item.dueDate, asOf) > 90)
            total += item.amount - item.paid;
    }
    return total;
}

namespace {

// The partners of a side whose accounts a document dated up to the date
// lowered without naming what it paid, worked out from the entries: a
// customer's account is lowered by a credit, a supplier's by a debit.
QSqlQuery unnamedLowerings(const Database &db, SettlementSide side, const QDate &date)
{
    const bool receivable = side == SettlementSide::Receivable;
    const QString partner = QStringLiteral("COALESCE(e.partner_id, d.partner_id)");
    const QString credit = QStringLiteral("e.credit_code");
    const QString debit = QStringLiteral("e.debit_code");
    return db.exec(
        QStringLiteral("SELECT DISTINCT %1 FROM entries e JOIN documents d ON d.id = e.document_id "
                       "WHERE d.status = 'posted' AND d.doc_date <= ? AND d.storno_of IS NULL "
                       "AND d.related_doc_id IS NULL AND %1 IS NOT NULL "
                       "AND ((%2 AND e.amount_cents %6 0 AND %3) OR (%4 AND e.amount_cents %7 0 AND %5)) "
                       "AND NOT EXISTS (SELECT 1 FROM settlements s WHERE s.payment_doc_id = d.id)")
            .arg(partner, sideRange(side, credit), owingAccounts(side, credit), sideRange(side, debit),
                 owingAccounts(side, debit), receivable ? QStringLiteral(">") : QStringLiteral("<"),
                 receivable ? QStringLiteral("<") : QStringLiteral(">")),
        {isoDate(date)});
}

} // namespace

PaymentDays ReceivablesService::paymentDays(const QDate &date) const
{
    return PaymentDays::around(db, date);
}

DueTotals ReceivablesService::dueNet(const QDate &date, const QDate &until, const DueTotals &due) const
{
    const QDate lateBefore = paymentDays(date).lateBefore(date);
    DueTotals net = due;
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable}) {
        const bool receivable = side == SettlementSide::Receivable;
        // A document that lowered a partner's account without naming what
        // it paid: neither a note to an invoice nor a storno, which lower
        // their own items. Most companies have none, and the figures stand.
        QSqlQuery q = source == ItemSource::Kept
                          ? db.exec(QStringLiteral("SELECT DISTINCT partner_id FROM partner_balances WHERE %1 "
                                                   "AND unnamed_from <= ?")
                                        .arg(owingAccounts(side, QStringLiteral("account_code"))),
                                    {isoDate(date)})
                          : unnamedLowerings(db, side, date);
        QList<qint64> partners;
        QSet<qint64> unnamed;
        QStringList ids;
        while (q.next()) {
            partners.append(q.value(0).toLongLong());
            unnamed.insert(partners.last());
            ids << QString::number(partners.last());
        }
        DueTotal &before = receivable ? net.receivableBefore : net.payableBefore;
        DueTotal &from = receivable ? net.receivableFrom : net.payableFrom;
        // The bucket of dueTotals an item still open falls in, if any.
        const auto bucket = [&](const OpenItem &item) -> DueTotal * {
            if (!item.dueDate.isValid() || item.dueDate > until)
                return nullptr;
            return item.dueDate < lateBefore ? &before : &from;
        };
        // An opening balance that no item details is owed since before the
        // books began, as the ageing shows it ("Начално салдо 411"): the
        // plain figures hold no item of it. Of a partner whose account a
        // payment naming nothing lowered, it is netted with the rest below.
        QList<OpenItem> openings;
        static_cast<void>(accountsStart(db, side, date, &openings, true));
        for (const OpenItem &item : std::as_const(openings)) {
            if (unnamed.contains(item.partnerId))
                continue;
            if (DueTotal *total = bucket(item)) {
                ++total->count;
                ++total->balances;
                total->rest += item.amount;
            }
        }
        if (partners.isEmpty())
            continue;
        // Those partners' items as dueTotals counts them, then as the
        // ageing nets them: the difference comes off the plain figures.
        QList<OpenItem> items = SettlementService(db, source).openOfPartners(side, partners);
        items.removeIf([&date](const OpenItem &item) {
            return item.reversed || !(item.paid < item.amount) || !(item.date <= date)
                   || (!item.currency.isEmpty() && !(item.fxPaid < item.fxAmount));
        });
        for (const OpenItem &item : std::as_const(items)) {
            if (DueTotal *total = bucket(item)) {
                --total->count;
                total->rest -= item.amount - item.paid;
            }
        }
        for (const OpenItem &item : std::as_const(openings)) {
            if (unnamed.contains(item.partnerId))
                items.append(item);
        }
        agreeWithTheAccounts(db, source, side, date, items,
                             QStringLiteral(" AND %1 IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
        for (const OpenItem &item : std::as_const(items)) {
            DueTotal *total = bucket(item);
            if (total && item.paid < item.amount) {
                ++total->count;
                total->balances += item.documentId == 0 && item.itemId == 0 ? 1 : 0;
                total->rest += item.amount - item.paid;
            }
        }
    }
    return net;
}

QList<AgeingRow> ReceivablesService::ageing(SettlementSide side, const QDate &asOf) const
{
    std::map<QString, AgeingRow> rows; // QString's operator< compares UTF-16 code units
    // What fell due on a day off is late only after the next working day.
    const PaymentDays days = paymentDays(asOf);
    for (const OpenItem &item : itemsAsOf(side, asOf)) {
        const QString key = item.partnerName + QLatin1Char('|') + QString::number(item.partnerId);
        AgeingRow &row = rows[key];
        row.partnerId = item.partnerId;
        row.partnerName = item.partnerName;
        ++row.count;
        const Money remainder = item.amount - item.paid;
        const int d = days.daysLate(item.dueDate, asOf);
        if (d <= 0)
            row.notDue += remainder;
        else if (d <= 30)
            row.due1to30 += remainder;
        else if (d <= 60)
            row.due31to60 += remainder;
        else if (d <= 90)
            row.due61to90 += remainder;
        else
            row.dueOver90 += remainder;
    }
    QList<AgeingRow> list;
    list.reserve(int(rows.size()));
    for (const auto &entry : rows)
        list.append(entry.second);
    return list;
}

QStringList ReceivablesService::allowanceAccounts() const
{
    QStringList codes;
    QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT credit_code FROM (%1) ORDER BY 1").arg(allowanceAccountsSql));
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

// ---- late interest ----

namespace {

qint64 checkedMul(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("Money multiplication overflow");
    return r;
}

qint64 checkedAdd(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("Money addition overflow");
    return r;
}

} // namespace

QList<LateInterestLine> ReceivablesService::interest(const QDate &asOf, qint64 partnerId, QString *error) const
{
    QMap<QDate, qint64> rates;
    {
        QSqlQuery q = db.exec(QStringLiteral(
            "SELECT valid_from, value FROM legal_params WHERE key = 'interest.late_rate' ORDER BY valid_from"));
        while (q.next()) {
            const QDate from = fromIsoDate(q.value(0).toString());
            const std::optional<Decimal> rate = Decimal::parse(q.value(1).toString());
            if (from.isValid() && rate)
                rates.insert(from, rate->value);
        }
    }
    int basis = 0;
    if (const std::optional<QString> text = legal::value(db, QStringLiteral("interest.day_basis"), asOf)) {
        bool ok = false;
        basis = text->trimmed().toInt(&ok);
        if (!ok)
            basis = 0;
    }
    if (rates.isEmpty() || basis <= 0) {
        if (error)
            *error = QStringLiteral("Въведете годишната лихва за забава и дните в годината във „Файл › Настройки › "
                                    "Законови параметри › Вземания“. Програмата не носи вградени стойности за тях.");
        return {};
    }

    QHash<QString, QDate> charged;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT item_key, MAX(to_date) FROM interest_notes GROUP BY item_key"));
        while (q.next())
            charged.insert(q.value(0).toString(), fromIsoDate(q.value(1).toString()));
    }
    const QHash<QString, DatedAmounts> settlements = datedSettlements(db);
    const PaymentDays days = paymentDays(asOf);
    const QList<OpenItem> receivables = SettlementService(db, source).load(SettlementSide::Receivable, QString());
    const QHash<QString, DatedAmounts> unnamed = unnamedSettlements(db, receivables, settlements, asOf, partnerId);

    QList<LateInterestLine> lines;
    // Every receivable, paid ones included: an invoice paid late in full still
    // owes interest for the days it was late.
    for (const OpenItem &item : receivables) {
        if (item.reversed)
            continue;
        if (partnerId > 0 && item.partnerId != partnerId)
            continue;
        if (!item.dueDate.isValid())
            continue;
        const QDate lastDayToPay = days.lastDayToPay(item.dueDate);
        if (lastDayToPay >= asOf)
            continue;
        QDate from = lastDayToPay.addDays(1);
        const QDate last = charged.value(item.key);
        if (last.isValid() && last.addDays(1) > from)
            from = last.addDays(1);
        if (from > asOf)
            continue;

        // The balance changes on the dates of the payments: a payment lowers
        // the balance from its own date on. What a payment naming no invoice
        // took of the item counts the same way, and what it gives back (the
        // oldest item paid in full since) raises the balance again.
        DatedAmounts paid = settlements.value(item.key) + unnamed.value(item.key);
        std::stable_sort(paid.begin(), paid.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        qint64 balance = item.amount.cents;
        int next = 0;
        while (next < paid.size() && paid[next].first <= from) {
            balance -= paid[next].second;
            ++next;
        }
        if (balance <= 0 && next == paid.size())
            continue;

        const qint64 scale = checkedMul(basis, 100);
        qint64 sum = 0;
        QDate c = from;
        QDate firstDay; // the first and the last day with something owed
        QDate lastDay;
        qint64 principal = 0;
        int daysOwed = 0;
        QList<LateInterestPart> parts;
        while (c <= asOf) {
            QDate e = asOf;
            const auto nextRate = rates.upperBound(c);
            if (nextRate != rates.end() && nextRate.key() <= asOf)
                e = nextRate.key().addDays(-1);
            if (next < paid.size() && paid[next].first.addDays(-1) < e)
                e = paid[next].first.addDays(-1);
            if (balance > 0) {
                const int days = int(c.daysTo(e) + 1);
                auto current = rates.upperBound(c);
                if (current != rates.begin()) {
                    --current;
                    sum = checkedAdd(sum, mulDivRound(checkedMul(balance, days), current.value(), scale));
                }
                if (!parts.isEmpty() && parts.last().base.cents == balance && lastDay.addDays(1) == c)
                    parts.last().days += days;
                else
                    parts.append(LateInterestPart{days, Money{balance}});
                if (!firstDay.isValid()) {
                    firstDay = c;
                    principal = balance;
                }
                lastDay = e;
                daysOwed += days;
            }
            c = e.addDays(1);
            while (next < paid.size() && paid[next].first <= c) {
                balance -= paid[next].second;
                ++next;
            }
            if (balance <= 0 && next == paid.size())
                break;
        }
        const qint64 cents = roundedDivide(sum, 1000000);
        if (cents < 1)
            continue;
        LateInterestLine line;
        line.key = item.key;
        line.reference = item.reference();
        line.partnerId = item.partnerId;
        line.partnerName = item.partnerName;
        line.from = firstDay;
        line.to = lastDay;
        line.days = daysOwed;
        line.principal = Money{principal};
        line.interest = Money{cents};
        line.parts = parts;
        lines.append(line);
    }
    return lines;
}

} // namespace tolmo
