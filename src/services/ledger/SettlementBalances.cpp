// The open items as the kept balances give them on an earlier day, and the
// kept balances set beside those worked out afresh.
#include "services/ledger/SettlementService.h"

#include "data/Database.h"
#include "data/Document.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// The documents whose count differs between the day and now: those dated
// after it, and those dated up to it that a storno dated after it reversed.
const QString datedLater = QStringLiteral("SELECT id FROM documents WHERE doc_date > :day UNION SELECT storno_of FROM "
                                          "documents WHERE doc_date > :day AND storno_of IS NOT NULL");

const QString keptColumns = QStringLiteral(
    "type_code, number, side, partner_id, doc_date, due_date, currency, amount_cents, fx_amount_cents, paid_cents, pending_cents, "
    "fx_paid_cents, revaluation_cents, reversed");

} // namespace

QString countsOnTheDay(const QString &a)
{
    return QStringLiteral("(%1.counts_from <= :day AND (%1.counts_until IS NULL OR %1.counts_until > :day))").arg(a);
}

QString countsNow(const QString &a)
{
    return QStringLiteral("(%1.counts_from IS NOT NULL AND %1.counts_until IS NULL)").arg(a);
}

QString itemBalancesOf(ItemSource source)
{
    if (source == ItemSource::Kept)
        return QStringLiteral("item_balances");
    return QStringLiteral("(SELECT document_id, NULL AS open_item_id, %1 FROM invoice_items_worked UNION ALL "
                          "SELECT NULL, open_item_id, %1 FROM opening_items_worked)")
        .arg(keptColumns);
}

QSqlQuery SettlementService::onTheDay(QString sql, const QString &day) const
{
    // Each ":day" of the statement is the day, bound.
    const qsizetype uses = sql.count(QStringLiteral(":day"));
    sql.replace(QStringLiteral(":day"), QStringLiteral("?"));
    return db.exec(sql, QVariantList(uses, day));
}

void SettlementService::standBack(QList<OpenItem> &list, const QString &day) const
{
    const auto run = [&](const QString &sql) { return onTheDay(sql, day); };
    struct Back {
        qint64 paid = 0;
        qint64 fxPaid = 0;
        qint64 notes = 0;
        qint64 fxNotes = 0;
        qint64 revaluation = 0;
        QString reversedOn; // set for an item a storno dated after the day reversed: its first storno's day
    };
    QHash<QString, Back> back;
    // What each change adds on the day less what it adds now: 1 for one that
    // counted on the day and no longer does, -1 the other way (the views of
    // item_changes say on which days each counts). Only changes by documents
    // dated after the day, or reversed after it, and revaluations as of a
    // later day differ.
    const QString change = QStringLiteral("(%1 - %2)").arg(countsOnTheDay(QStringLiteral("i")), countsNow(QStringLiteral("i")));
    // Each part read on its own, so that the documents dated later lead
    // the read through the indexes.
    const auto changed = [&](const QString &view, const QString &which) {
        return run(QStringLiteral("SELECT i.item_key, SUM(i.amount_cents * %1), SUM(i.fx_amount_cents * %1) FROM %2 i "
                                  "WHERE %3 GROUP BY i.item_key")
                       .arg(change, view, which));
    };
    const QString later = QStringLiteral("i.document_id IN (%1)").arg(datedLater);
    {
        QSqlQuery q = changed(QStringLiteral("item_payments"), later);
        while (q.next()) {
            Back &b = back[q.value(0).toString()];
            b.paid = q.value(1).toLongLong();
            b.fxPaid = q.value(2).toLongLong();
        }
    }
    {
        QSqlQuery q = changed(QStringLiteral("item_notes"), later);
        while (q.next()) {
            Back &b = back[q.value(0).toString()];
            b.notes = q.value(1).toLongLong();
            b.fxNotes = q.value(2).toLongLong();
        }
    }
    {
        QSqlQuery q = changed(QStringLiteral("item_revaluations"), QStringLiteral("(i.counts_from > :day OR %1)").arg(later));
        while (q.next())
            back[q.value(0).toString()].revaluation = q.value(1).toLongLong();
    }
    {
        QSqlQuery q = run(QStringLiteral("SELECT 'doc:' || c.id, c.counts_until FROM document_counting c WHERE c.id IN "
                                         "(SELECT storno_of FROM documents WHERE doc_date > :day AND storno_of IS NOT NULL)"));
        while (q.next())
            back[q.value(0).toString()].reversedOn = q.value(1).toString();
    }
    if (back.isEmpty())
        return;
    for (OpenItem &it : list) {
        const auto found = back.constFind(it.key);
        if (found == back.constEnd())
            continue;
        const Back &b = *found;
        it.paid += Money{b.paid};
        // A credit note is negative: one dated after the day leaves the
        // item asking more on it.
        it.amount += Money{b.notes};
        it.fxAmount += Money{b.fxNotes};
        if (!it.currency.isEmpty()) {
            it.fxPaid += Money{b.fxPaid};
            it.amount += Money{b.revaluation};
            it.fxRevaluation += Money{b.revaluation};
        }
        if (!b.reversedOn.isEmpty())
            it.reversed = b.reversedOn <= day;
    }
}

QStringList SettlementService::keptDifferences() const
{
    QStringList found;
    {
        const QString worked = itemBalancesOf(ItemSource::Worked);
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT x.document_id, x.open_item_id, COALESCE(d.type_code, ''), COALESCE(d.number, o.number, "
                           "'') FROM (SELECT document_id, open_item_id FROM (SELECT document_id, open_item_id, %1 FROM %2 "
                           "EXCEPT SELECT document_id, open_item_id, %1 FROM item_balances) UNION SELECT document_id, "
                           "open_item_id FROM (SELECT document_id, open_item_id, %1 FROM item_balances EXCEPT SELECT "
                           "document_id, open_item_id, %1 FROM %2)) x LEFT JOIN documents d ON d.id = x.document_id "
                           "LEFT JOIN open_items o ON o.id = x.open_item_id ORDER BY x.document_id IS NULL, "
                           "x.document_id, x.open_item_id")
                .arg(keptColumns, worked));
        while (q.next()) {
            if (q.value(0).isNull()) {
                const QString number = q.value(3).toString();
                found << (number.isEmpty() ? QStringLiteral("начална позиция %1").arg(q.value(1).toLongLong())
                                           : QStringLiteral("начална позиция %1").arg(number));
                continue;
            }
            Document doc;
            doc.typeCode = q.value(2).toString();
            doc.number = q.value(3).toString();
            found << (doc.typeCode.isEmpty() ? QStringLiteral("документ %1").arg(q.value(0).toLongLong())
                                             : doc.reference());
        }
    }
    {
        QSqlQuery q = db.exec(QStringLiteral(
            "SELECT x.partner_id, x.account_code, COALESCE(p.name, '') FROM (SELECT partner_id, account_code FROM "
            "(SELECT partner_id, account_code, balance_cents, unnamed_from FROM partner_balances_worked EXCEPT SELECT "
            "partner_id, account_code, balance_cents, unnamed_from FROM partner_balances) UNION SELECT partner_id, "
            "account_code FROM (SELECT partner_id, account_code, balance_cents, unnamed_from FROM partner_balances "
            "EXCEPT SELECT partner_id, account_code, balance_cents, unnamed_from FROM partner_balances_worked)) x "
            "LEFT JOIN partners p ON p.id = x.partner_id ORDER BY x.partner_id, x.account_code"));
        while (q.next()) {
            const QString name = q.value(2).toString();
            found << QStringLiteral("салдото на %1 по %2")
                         .arg(name.isEmpty() ? QStringLiteral("контрагент %1").arg(q.value(0).toLongLong()) : name,
                              q.value(1).toString());
        }
    }
    return found;
}

void SettlementService::rebuildKept() const
{
    db.exec(QStringLiteral("DELETE FROM item_balances"));
    db.exec(QStringLiteral("INSERT INTO item_balances (document_id, open_item_id, %1) SELECT document_id, open_item_id, "
                           "%1 FROM %2")
                .arg(keptColumns, itemBalancesOf(ItemSource::Worked)));
    db.exec(QStringLiteral("DELETE FROM partner_balances"));
    db.exec(QStringLiteral("INSERT INTO partner_balances (partner_id, account_code, balance_cents, unnamed_from) "
                           "SELECT partner_id, account_code, balance_cents, unnamed_from FROM partner_balances_worked"));
}

} // namespace tolmo
