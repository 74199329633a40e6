/*
 * Decides whether a payment may go to the bank and records who approved it, for payment orders and
 * budget payments alike. The number of approvals needed and the amount from which a second one
 * applies are read from the settings table on each call, so a changed setting also affects
 * payments already entered. isApproved holds the rule; state turns it into text for display, and
 * approve consults it before writing. The approvals themselves sit in the approved_by and
 * approved2_by columns of the payment's row, the first always filled before the second.
 */
#include "services/bank/PaymentApproval.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Money.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo::approval {

namespace {

QString tableName(ApprovedTable table)
{
    // A table name cannot be bound as a query parameter, so it is put into the SQL text from one
    // of these two literals.
    return table == ApprovedTable::PaymentOrders ? QStringLiteral("payment_orders") : QStringLiteral("budget_payments");
}

QString setting(const Database &db, const QString &key)
{
    return db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
}

std::optional<Money> secondLevelFrom(const Database &db)
{
    return Money::parse(setting(db, QStringLiteral("payments.second_level_from")).trimmed());
}

} // namespace

// Text that is not a whole number and negative values count as 0, which switches approval off;
// larger values are capped, so "5" gives 2.
int levels(const Database &db)
{
    bool ok = false;
    const int value = setting(db, QStringLiteral("payments.approval_levels")).trimmed().toInt(&ok);
    if (!ok || value < 0)
        return 0;
    return qMin(value, 2);
}

bool isApproved(const Database &db, ApprovedTable table, qint64 id)
{
    // With no approval required the answer is true before the row is read, even for an id that
    // does not exist; otherwise a missing row is not approved.
    const int needed = levels(db);
    if (needed == 0)
        return true;
    QSqlQuery q = db.exec(QStringLiteral("SELECT amount_cents, COALESCE(approved_by, ''), COALESCE(approved2_by, '') "
                                         "FROM %1 WHERE id = ?")
                              .arg(tableName(table)),
                          {id});
    if (!q.next() || q.value(1).toString().isEmpty())
        return false;
    if (needed == 1)
        return true;
    // The second approval is waived only strictly below the threshold: with 100000 cents, a
    // payment of 99999 is done after one approval and one of 100000 needs two. If the setting does
    // not parse, two are needed for every amount.
    const std::optional<Money> threshold = secondLevelFrom(db);
    if (threshold && q.value(0).toLongLong() < threshold->cents)
        return true;
    return !q.value(2).toString().isEmpty();
}

QString state(const Database &db, ApprovedTable table, qint64 id)
{
    if (levels(db) == 0)
        return QString();
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(approved_by, ''), COALESCE(approved2_by, '') FROM %1 WHERE id = ?")
                              .arg(tableName(table)),
                          {id});
    if (!q.next())
        return QString();
    const QString first = q.value(0).toString();
    const QString second = q.value(1).toString();
    if (first.isEmpty())
        return QStringLiteral("чака одобрение");
    // An empty second name here means one approval was enough, by the level or by the amount.
    if (isApproved(db, table, id))
        return second.isEmpty() ? QStringLiteral("одобрено от %1").arg(first)
                                : QStringLiteral("одобрено от %1 и %2").arg(first, second);
    return QStringLiteral("одобрено от %1 · чака второ одобрение").arg(first);
}

IdResult approve(const Database &db, const QString &user, ApprovedTable table, qint64 id)
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.approve")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (levels(db) == 0)
            return IdResult::failure(QStringLiteral("Одобрението на плащания не е включено."));
        const QString name = tableName(table);
        QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(created_by, ''), COALESCE(approved_by, ''), "
                                             "exported_at IS NOT NULL FROM %1 WHERE id = ?")
                                  .arg(name),
                              {id});
        if (!q.next())
            return IdResult::failure(table == ApprovedTable::PaymentOrders
                                         ? QStringLiteral("Няма такова платежно нареждане.")
                                         : QStringLiteral("Няма такова плащане към бюджета."));
        const QString creator = q.value(0).toString();
        const QString first = q.value(1).toString();
        if (q.value(2).toBool())
            return IdResult::failure(QStringLiteral("Плащането вече е изпратено към банката."));
        // Past this check a filled first approval means that only the second is missing, which the
        // choice of column below relies on.
        if (isApproved(db, table, id))
            return IdResult::failure(QStringLiteral("Плащането вече е одобрено."));
        // Whoever entered the payment can give neither approval, and the next check keeps one
        // person from giving both.
        if (creator == user)
            return IdResult::failure(QStringLiteral("Плащане, наредено от вас, се одобрява от друг потребител."));
        if (first == user)
            return IdResult::failure(QStringLiteral("Второто одобрение е от друг потребител."));
        // The approval and its audit entry share one transaction, so neither is stored without the
        // other.
        Transaction tx(db);
        // The prefix completes both column names: "approved2" writes approved2_by and
        // approved2_at.
        const QString column = first.isEmpty() ? QStringLiteral("approved") : QStringLiteral("approved2");
        db.exec(QStringLiteral("UPDATE %1 SET %2_by = ?, %2_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') "
                               "WHERE id = ?")
                    .arg(name, column),
                {user, id});
        const bool orders = table == ApprovedTable::PaymentOrders;
        writeAudit(db, user,
                   first.isEmpty() ? (orders ? QStringLiteral("Одобрено платежно нареждане")
                                             : QStringLiteral("Одобрено плащане към бюджета"))
                                   : (orders ? QStringLiteral("Второ одобрение на платежно нареждане")
                                             : QStringLiteral("Второ одобрение на плащане към бюджета")),
                   orders ? QStringLiteral("payment_order") : QStringLiteral("budget_payment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo::approval
