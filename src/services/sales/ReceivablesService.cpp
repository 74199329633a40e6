/*
 * Keeps customers' payment terms and credit limits, tells whether a document would break a limit,
 * balances advances to employees and runs the approval of payment orders. The methods here that
 * return an IdResult ask access::denied first, then check their input, then write the change and
 * its audit entry in one Transaction, and turn a DbError into a failure text. The reading methods
 * let a DbError pass to the caller. Credit control and approval are steered by text rows in the
 * settings table, read afresh on each call, so a changed setting also affects orders that already
 * exist.
 */
#include "services/sales/ReceivablesService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/ledger/SettlementService.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolmo {

// The user name does three jobs: rights are checked for it, audit entries are signed with it, and
// approve compares it literally with created_by and approved_by. It therefore has to be in the
// form those columns hold.
ReceivablesService::ReceivablesService(const Database &database, QString userName, ItemSource itemSource)
    : db(database)
    , user(std::move(userName))
    , source(itemSource)
{
}

// A missing key and a null value both come back as an empty string, and each caller gives that its
// own default: blocksCredit reads it as on, approvalLevels as 0, secondLevelFrom as no threshold.
QString ReceivablesService::setting(const QString &key) const
{
    const QVariant value = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Checks no right and opens no transaction: setBlocksCredit and setApproval do both before calling
// it, and a new caller must too. The upsert relies on a unique key column in settings.
void ReceivablesService::writeSetting(const QString &key, const QString &value) const
{
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
                           "excluded.value"),
            {key, value});
}

// ---- terms and credit ----

QList<PaymentTerm> ReceivablesService::terms(bool activeOnly) const
{
    QList<PaymentTerm> list;
    // The bound flag switches the filter off. With activeOnly the condition is "active = 1 OR 1 =
    // 0", so just active terms match; without it "OR 0 = 0" is true for each row.
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, days, active FROM payment_terms WHERE active = 1 OR ? = 0 "
                                         "ORDER BY days, name"),
                          {activeOnly ? 1 : 0});
    while (q.next())
        list.append(PaymentTerm{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                                q.value(3).toInt() != 0});
    return list;
}

// An id of 0 or less inserts a new term, a positive one updates that row; success carries the id
// in both cases. An empty text from access::denied means the right is held.
IdResult ReceivablesService::saveTerm(const PaymentTerm &term) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Trims the ends and folds inner runs of whitespace into one space, so names differing
        // only in spacing meet in the duplicate check below. The folded name is also what gets
        // stored.
        const QString name = term.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на условието."));
        if (term.days < 0 || term.days > 3650)
            return IdResult::failure(QStringLiteral("Срокът е в дни, от 0 до 3650."));
        // Leaving out the term's own id lets it be saved again under its present name, for
        // instance when just the days change. Inactive terms still hold their names.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM payment_terms WHERE name = ? AND id <> ?)"),
                      {name, term.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има условие „%1“.").arg(name));
        Transaction tx(db);
        qint64 id = term.id;
        if (id <= 0) {
            QSqlQuery q = db.exec(QStringLiteral("INSERT INTO payment_terms (name, days, active) VALUES (?, ?, ?)"),
                                  {name, term.days, term.active ? 1 : 0});
            id = q.lastInsertId().toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE payment_terms SET name = ?, days = ?, active = ? WHERE id = ?"),
                    {name, term.days, term.active ? 1 : 0, id});
        }
        // Both values go into one arg call, which replaces them in a single pass. With chained
        // calls a "%2" typed inside the name would be taken for a placeholder.
        writeAudit(db, user, QStringLiteral("Условие на плащане „%1“: %2")
                                     .arg(name, countText(term.days, QStringLiteral("ден"), QStringLiteral("дни"))),
                   QStringLiteral("payment_term"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// 0 means no term: COALESCE turns a null into it, and an empty QVariant converts to it as well.
// setPartnerTerms takes the same 0 back as "none".
qint64 ReceivablesService::partnerTerm(qint64 partnerId) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(payment_term_id, 0) FROM partners WHERE id = ?"), {partnerId})
        .toLongLong();
}

// No value means unlimited credit, while a stored 0 is a real limit under which no debt is
// accepted. Callers must test the optional itself, not the amount.
std::optional<Money> ReceivablesService::partnerLimit(qint64 partnerId) const
{
    const QVariant limit = db.scalar(QStringLiteral("SELECT credit_limit_cents FROM partners WHERE id = ?"), {partnerId});
    if (!limit.isValid() || limit.isNull())
        return std::nullopt;
    return Money{limit.toLongLong()};
}

// Writes the term and the limit together, so a caller changing one must pass the present value of
// the other: a termId of 0 or less and an empty limit are stored as null and clear what was there.
IdResult ReceivablesService::setPartnerTerms(qint64 partnerId, qint64 termId, std::optional<Money> limit) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.partners"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (termId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM payment_terms WHERE id = ?)"), {termId}).toBool())
            return IdResult::failure(QStringLiteral("Няма такова условие на плащане."));
        if (limit && limit->cents < 0)
            return IdResult::failure(QStringLiteral("Кредитният лимит не може да е отрицателен."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE partners SET payment_term_id = ?, credit_limit_cents = ? WHERE id = ?"),
                {termId > 0 ? QVariant(termId) : QVariant(), limit ? QVariant(limit->cents) : QVariant(), partnerId});
        writeAudit(db, user,
                   QStringLiteral("Условия на плащане и кредитен лимит на контрагент: %1")
                       .arg(limit ? limit->toString() + QStringLiteral(" EUR") : QStringLiteral("без лимит")),
                   QStringLiteral("partner"), partnerId);
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Counts calendar days from the invoice date: 1 March with 30 days gives 31 March. The inner join
// yields no row for a partner without a term, and then 30 days apply. A term of 0 days is a value
// of its own and makes the invoice due the same day. An invalid date gives an invalid date back.
QDate ReceivablesService::dueDate(qint64 partnerId, const QDate &invoiceDate) const
{
    if (!invoiceDate.isValid())
        return QDate();
    const QVariant days = db.scalar(
        QStringLiteral("SELECT t.days FROM partners p JOIN payment_terms t ON t.id = p.payment_term_id WHERE p.id = ?"),
        {partnerId});
    return invoiceDate.addDays(days.isValid() && !days.isNull() ? days.toLongLong() : 30);
}

// Only a stored "0" turns the control off, so a database where the setting was never saved blocks
// invoices above the limit.
bool ReceivablesService::blocksCredit() const { return setting(QStringLiteral("credit.block")) != QLatin1String("0"); }

IdResult ReceivablesService::setBlocksCredit(bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        writeSetting(QStringLiteral("credit.block"), on ? QStringLiteral("1") : QStringLiteral("0"));
        writeAudit(db, user,
                   on ? QStringLiteral("Фактура над кредитния лимит не се осчетоводява")
                      : QStringLiteral("Фактура над кредитния лимит се допуска"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

CreditPosition ReceivablesService::credit(qint64 partnerId) const
{
    CreditPosition position;
    if (const std::optional<Money> limit = partnerLimit(partnerId)) {
        position.hasLimit = true;
        position.limit = *limit;
    }
    // Asks owed() for its whole result to pick out one partner, which makes this costly to call in
    // a loop. A partner not found in it gets a default Money.
    position.owed = owed().value(partnerId);
    return position;
}

// An empty text means no objection; otherwise the text is the refusal to show. Documents other
// than sales, those without a partner and the type codes КИ and СТ pass before any setting is
// read. The overflow guard sits here, so call this method and not creditProblemOf directly.
QString ReceivablesService::creditProblem(const Document &document) const
{
    if (document.kind != DocKind::sell || document.partnerId < 1 || document.typeCode == QStringLiteral("КИ")
        || document.typeCode == QStringLiteral("СТ"))
        return QString();
    if (!blocksCredit())
        return QString();
    try {
        return creditProblemOf(document);
    } catch (const std::overflow_error &) {
        // A total beyond the range of amounts cannot be compared with any
        // limit: such a document is refused, never waved through.
        return QStringLiteral("Сумата на документа и задълженията на клиента са извън допустимия обхват. Документът "
                              "не може да бъде осчетоводен.");
    }
}

QString ReceivablesService::creditProblemOf(const Document &document) const
{
    const Money total = document.total();
    // A zero or negative total cannot raise the debt, so it passes even for a customer already
    // above the limit.
    if (total.cents <= 0)
        return QString();
    // Most customers have no limit: the open items are summed only for those
    // that do.
    if (!partnerLimit(document.partnerId))
        return QString();
    const CreditPosition position = credit(document.partnerId);
    // Reaching the limit exactly is allowed. With a limit of 1000.00 and 800.00 owed, a document
    // for 200.00 passes and one for 200.01 is refused. credit() reads the limit a second time,
    // hence the repeated hasLimit test.
    if (!position.hasLimit || position.limit >= position.owed + total)
        return QString();
    return QStringLiteral("Кредитният лимит на клиента е %1 EUR. Той дължи %2 EUR и с този документ за %3 EUR става "
                          "%4 EUR. Вдигнете лимита във формата на клиента или изключете контрола от „Продажби › "
                          "Вземания“.")
        .arg(position.limit.toString(), position.owed.toString(), total.toString(), (position.owed + total).toString());
}

// ---- accountable persons ----

QList<AccountableBalance> ReceivablesService::accountable(const QDate &date) const
{
    // Folds the rows per account into one per person, matched by id because two people may share a
    // name. The account stays empty in the result. The order of first appearance is kept, so the
    // list remains sorted by name.
    QList<AccountableBalance> list;
    for (const AccountableBalance &b : accountableByAccount(date)) {
        auto it = std::find_if(list.begin(), list.end(), [&b](const AccountableBalance &a) { return a.employeeId == b.employeeId; });
        if (it == list.end()) {
            list.append(AccountableBalance{b.employeeId, b.name, QString(), Money{}, Money{}});
            // Appending may move the list's storage, so the iterator from the search is no longer
            // valid and is taken again.
            it = list.end() - 1;
        }
        it->received += b.received;
        it->reported += b.reported;
    }
    return list;
}

// Received is the debit side and reported the credit side, up to and including the given date.
// Lines without an employee are gathered under id 0 with an empty name.
QList<AccountableBalance> ReceivablesService::accountableByAccount(const QDate &date) const
{
    // 422 itself, or the sub-accounts a chart keeps under it (4221 for
    // advances in cash, 4222 by bank, say): each is read by person.
    const QString accountable = QStringLiteral("substr(%1, 1, 3) = '422'");
    QList<AccountableBalance> list;
    // The join pairs a line with each account it touches. A transfer from 4221 to 4222 thus gives
    // a credit in the first row and a debit in the second, and accountable() then adds it to both
    // sides of the same person, leaving the net balance unchanged.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT a.code, COALESCE(l.employee_id, 0), COALESCE(e.name, ''), "
                       "SUM(CASE WHEN l.debit_code = a.code THEN l.amount_cents ELSE 0 END), "
                       "SUM(CASE WHEN l.credit_code = a.code THEN l.amount_cents ELSE 0 END) "
                       "FROM accounts a JOIN ledger_lines l ON (l.debit_code = a.code OR l.credit_code = a.code) "
                       "LEFT JOIN employee_persons e ON e.id = l.employee_id "
                       "WHERE %1 AND l.doc_date <= ? GROUP BY a.code, COALESCE(l.employee_id, 0)")
            .arg(accountable.arg(QStringLiteral("a.code"))),
        {isoDate(date)});
    while (q.next())
        list.append(AccountableBalance{q.value(1).toLongLong(), q.value(2).toString(), q.value(0).toString(),
                                       Money{q.value(3).toLongLong()}, Money{q.value(4).toLongLong()}});
    // What each person owed or was owed when the books began: the openings
    // on 422 of the first year, when no posted document is older. Later
    // years' openings carry forward what the lines above already hold.
    const QVariant firstYear = db.scalar(
        QStringLiteral("SELECT MIN(fiscal_year) FROM opening_balances WHERE %1").arg(accountable.arg(QStringLiteral("account_code"))));
    // MIN over no rows still returns one row holding null, so a chart without such openings gives
    // an invalid date and skips the block below.
    const QDate first = firstYear.isNull() ? QDate() : QDate(firstYear.toInt(), 1, 1);
    // Openings count from the eve of the first year: for 2024 they show from 31 December 2023 on.
    // If any posted document is older than that year, they are left out, since its lines are
    // already summed above and the amount would count twice.
    if (first.isValid() && first.addDays(-1) <= date
        && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE status = 'posted' AND doc_date < ?)"),
                      {isoDate(first)})
                .toBool()) {
        QSqlQuery openings = db.exec(
            QStringLiteral("SELECT o.account_code, COALESCE(o.employee_id, 0), COALESCE(e.name, ''), SUM(o.amount_cents) "
                           "FROM opening_balances o LEFT JOIN employee_persons e ON e.id = o.employee_id "
                           "WHERE %1 AND o.fiscal_year = ? GROUP BY 1, 2, 3")
                .arg(accountable.arg(QStringLiteral("o.account_code"))),
            {first.year()});
        while (openings.next()) {
            const QString account = openings.value(0).toString();
            const qint64 employee = openings.value(1).toLongLong();
            const qint64 cents = openings.value(3).toLongLong();
            auto it = std::find_if(list.begin(), list.end(), [&](const AccountableBalance &b) {
                return b.employeeId == employee && b.account == account;
            });
            // A person with an opening but no ledger line up to the date has no row yet and gets
            // one here.
            if (it == list.end()) {
                list.append(AccountableBalance{employee, openings.value(2).toString(), account, Money{}, Money{}});
                it = list.end() - 1;
            }
            // Openings are signed, while both totals are kept positive: 5000 cents adds 50.00 to
            // received, -5000 adds 50.00 to reported.
            if (cents > 0)
                it->received += Money{cents};
            else
                it->reported += Money{-cents};
        }
    }
    // Needed because the openings may have appended rows at the end. Names compare by character
    // code, not by locale, and the empty name of id 0 comes first.
    std::stable_sort(list.begin(), list.end(), [](const AccountableBalance &a, const AccountableBalance &b) {
        return a.name != b.name ? a.name < b.name : a.account < b.account;
    });
    return list;
}

// ---- approval of payment orders ----

int ReceivablesService::approvalLevels() const
{
    // Text that is missing or not a number, and negative numbers, mean no approval; anything above
    // 2 counts as 2. The callers can rely on 0, 1 or 2.
    bool ok = false;
    const int levels = setting(QStringLiteral("payments.approval_levels")).toInt(&ok);
    if (!ok || levels < 0)
        return 0;
    return levels > 2 ? 2 : levels;
}

// No value means there is no threshold, so with two levels each order needs both approvals
// whatever its amount.
std::optional<Money> ReceivablesService::secondLevelFrom() const
{
    const QString text = setting(QStringLiteral("payments.second_level_from"));
    if (text.isEmpty())
        return std::nullopt;
    return Money::parse(text);
}

IdResult ReceivablesService::setApproval(int levels, std::optional<Money> threshold) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (levels < 0 || levels > 2)
            return IdResult::failure(QStringLiteral("Нивата на одобрение са 0, 1 или 2."));
        if (threshold && threshold->cents < 0)
            return IdResult::failure(QStringLiteral("Прагът не може да е отрицателен."));
        Transaction tx(db);
        writeSetting(QStringLiteral("payments.approval_levels"), QString::number(levels));
        // An empty string is how "no threshold" is stored, and secondLevelFrom reads it back as
        // such. The threshold is kept even when levels is below 2, though the audit text names it
        // only for two levels.
        writeSetting(QStringLiteral("payments.second_level_from"), threshold ? threshold->toPlainString() : QString());
        const QString second = levels == 2 && threshold
                                   ? QStringLiteral(", второ от %1 EUR").arg(threshold->toString())
                                   : QString();
        writeAudit(db, user, QStringLiteral("Одобрение на плащания: %1 нива%2").arg(levels).arg(second),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Takes the stricter of the present setting and the level recorded with the order, so lowering the
// setting does not release an order that was waiting. Recorded 2 with the setting at 0 still gives
// 2.
int ReceivablesService::requiredLevels(qint64 orderId, qint64 amountCents, int recorded) const
{
    Q_UNUSED(orderId)
    int levels = std::max(approvalLevels(), std::clamp(recorded, 0, 2));
    if (levels == 2) {
        const std::optional<Money> threshold = secondLevelFrom();
        // The threshold can lower two levels to one, never to none. From 1000.00, an order for
        // 999.99 needs one approval and one for exactly 1000.00 needs two.
        if (threshold && amountCents < threshold->cents)
            levels = 1;
    }
    return levels;
}

// Worked out from the names on the order and the present settings, not stored. Raising the levels
// can therefore make an order with one approval wait again.
bool ReceivablesService::isApproved(qint64 orderId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT amount_cents, COALESCE(approved_by, ''), COALESCE(approved2_by, ''), "
                                         "COALESCE(approval_levels, 0) FROM payment_orders WHERE id = ?"),
                          {orderId});
    // With no such order there is nothing to approve, so the answer follows the general setting
    // alone.
    if (!q.next())
        return approvalLevels() == 0;
    const int levels = requiredLevels(orderId, q.value(0).toLongLong(), q.value(3).toInt());
    if (levels == 0)
        return true;
    if (q.value(1).toString().isEmpty())
        return false;
    return levels == 1 || !q.value(2).toString().isEmpty();
}

// The text is empty both for an unknown order and for one that needs no approval, so it cannot
// tell these two apart.
QString ReceivablesService::approvalState(qint64 orderId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT amount_cents, COALESCE(approved_by, ''), COALESCE(approved2_by, ''), "
                                         "COALESCE(approval_levels, 0) FROM payment_orders WHERE id = ?"),
                          {orderId});
    if (!q.next())
        return QString();
    if (requiredLevels(orderId, q.value(0).toLongLong(), q.value(3).toInt()) == 0)
        return QString();
    const QString first = q.value(1).toString();
    const QString second = q.value(2).toString();
    if (first.isEmpty())
        return QStringLiteral("чака одобрение");
    // The second name can be filled although one level is enough now, for example after the
    // threshold was raised; both are then shown.
    if (isApproved(orderId))
        return second.isEmpty() ? QStringLiteral("одобрено от %1").arg(first)
                                : QStringLiteral("одобрено от %1 и %2").arg(first, second);
    return QStringLiteral("одобрено от %1 · чака второ одобрение").arg(first);
}

// Records one approval per call: the first if none is there, otherwise the second. The order of
// the checks decides which message the user sees.
IdResult ReceivablesService::approve(qint64 orderId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("bank.approve"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(created_by, ''), COALESCE(approved_by, ''), "
                                             "COALESCE(approved2_by, ''), exported_at IS NOT NULL, amount_cents, "
                                             "COALESCE(approval_levels, 0) FROM payment_orders WHERE id = ?"),
                              {orderId});
        // The columns may be read only when a row was found, which the conditional below respects.
        // For an unknown order the message depends on the setting: with approval off it says so,
        // otherwise that there is no such order.
        const bool found = q.next();
        // Orders made while approval was on keep waiting after it is switched off.
        if (!found ? approvalLevels() == 0
                   : requiredLevels(orderId, q.value(4).toLongLong(), q.value(5).toInt()) == 0
                         && approvalLevels() == 0)
            return IdResult::failure(QStringLiteral("Одобрението на плащания не е включено."));
        if (!found)
            return IdResult::failure(QStringLiteral("Няма такова платежно нареждане."));
        const QString creator = q.value(0).toString();
        const QString first = q.value(1).toString();
        if (q.value(3).toBool())
            return IdResult::failure(QStringLiteral("Плащането вече е изпратено към банката."));
        if (isApproved(orderId))
            return IdResult::failure(QStringLiteral("Плащането вече е одобрено."));
        if (user == creator)
            return IdResult::failure(QStringLiteral("Плащане, наредено от вас, се одобрява от друг потребител."));
        if (user == first)
            return IdResult::failure(QStringLiteral("Второто одобрение е от друг потребител."));
        // An approval is a person's word: the program's own user gives none,
        // and where users are kept, only an active one may give it.
        const bool usersKept = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE active = 1)")).toBool();
        // Where the users table has no active row there is nobody to match against, and any name
        // that is neither blank nor access::System is accepted.
        if (user.trimmed().isEmpty() || user == access::System
            || (usersKept
                && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users WHERE active = 1 AND "
                                             "(full_name = ? OR login = ?))"),
                              {user, user})
                        .toBool()))
            return IdResult::failure(QStringLiteral("Плащане се одобрява само от активен потребител на фирмата."));
        Transaction tx(db);
        // A first approver present at this point means two levels are required and the second is
        // empty, because isApproved would have stopped the call otherwise. So the second update
        // does not overwrite an earlier approval.
        if (first.isEmpty())
            db.exec(QStringLiteral("UPDATE payment_orders SET approved_by = ?, approved_at = strftime('%Y-%m-%dT%H:%M:%S', "
                                   "'now', 'localtime') WHERE id = ?"),
                    {user, orderId});
        else
            db.exec(QStringLiteral("UPDATE payment_orders SET approved2_by = ?, approved2_at = strftime('%Y-%m-%dT%H:%M:%S', "
                                   "'now', 'localtime') WHERE id = ?"),
                    {user, orderId});
        writeAudit(db, user,
                   first.isEmpty() ? QStringLiteral("Одобрено платежно нареждане")
                                   : QStringLiteral("Второ одобрение на платежно нареждане"),
                   QStringLiteral("payment_order"), orderId);
        tx.commit();
        return IdResult::success(orderId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
