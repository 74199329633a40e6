/*
 * Keeps one hand-entered income statement, for a single year that is worked out from the ledger
 * data on each call instead of being stored. year() derives that year, entryLines() offers the
 * codes to fill in, lines() reads the stored amounts back and save() replaces them. Before
 * writing, save() checks the user's permission, asks year() again and tests each code against the
 * form, so it doesn't depend on the caller having used the other methods first.
 */
#include "services/statements/PriorIncome.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/statements/StatementForms.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

PriorIncome::PriorIncome(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

int PriorIncome::year() const
{
    // MIN skips NULL, so one source is enough. With openings from 2024 and a first posted document
    // in May 2023 the inner query yields 2023 and the method returns 2022. With neither, the NULL
    // becomes 0.
    const int first = db.scalar(QStringLiteral("SELECT MIN(y) FROM (SELECT MIN(fiscal_year) AS y FROM opening_balances "
                                               "UNION ALL SELECT CAST(substr(MIN(doc_date), 1, 4) AS INTEGER) FROM "
                                               "documents WHERE status = 'posted')"))
                          .toInt();
    return first > 0 ? first - 1 : 0;
}

QList<QPair<QString, QString>> PriorIncome::entryLines() const
{
    const StatementForms forms(db, user);
    const bool ifrs = forms.ifrs();
    // Codes named as a parent by another line are sums of those lines and are dropped below;
    // targets() supplies the order and the labels.
    QSet<QString> summed, ifrsOnly;
    QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(parent, ''), code, ifrs_only FROM form_lines WHERE form = 'PL'"));
    while (q.next()) {
        summed.insert(q.value(0).toString());
        if (q.value(2).toInt() != 0)
            ifrsOnly.insert(q.value(1).toString());
    }
    QList<QPair<QString, QString>> out;
    for (const auto &line : forms.targets(QStringLiteral("PL"))) {
        if (!summed.contains(line.first) && (ifrs || !ifrsOnly.contains(line.first)))
            out.append(line);
    }
    return out;
}

QHash<QString, Money> PriorIncome::lines(int year) const
{
    QHash<QString, Money> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT line_code, amount_cents FROM prior_income_lines WHERE year = ?"), {year});
    // save() stores no zero amounts, so a line entered as zero is absent here.
    while (q.next())
        out.insert(q.value(0).toString(), Money{q.value(1).toLongLong()});
    return out;
}

IdResult PriorIncome::save(int year, const QHash<QString, Money> &lines) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("fs.close"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The parameter hides the method of the same name, hence this->.
        const int allowed = this->year();
        if (allowed == 0 || year != allowed)
            return IdResult::failure(
                allowed == 0 ? QStringLiteral("Сравнителните данни се въвеждат за годината преди първата година в "
                                              "програмата, а тя още няма документи или начални салда.")
                             : QStringLiteral("Сравнителните данни се въвеждат само за %1 г., годината преди първата "
                                              "година в програмата; по-късните идват от счетоводството.")
                                   .arg(allowed));
        // All codes are checked before the first write, so one wrong code refuses the whole set
        // and leaves the stored lines as they were.
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            // A line the form sums from others would count them twice.
            const bool typed = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM form_lines l WHERE l.form = 'PL' "
                                                        "AND l.code = ? AND l.kind IN ('line', 'detail') AND NOT EXISTS "
                                                        "(SELECT 1 FROM form_lines c WHERE c.form = 'PL' AND c.parent = "
                                                        "l.code))"),
                                         {it.key()})
                                   .toBool();
            if (!typed)
                return IdResult::failure(
                    QStringLiteral("„%1“ не е ред на отчета за приходите и разходите, който се попълва.").arg(it.key()));
        }
        // The delete, the inserts and the audit record belong to one transaction. An empty hash
        // passes the checks and clears the year.
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM prior_income_lines WHERE year = ?"), {year});
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            if (it.value().cents != 0)
                db.exec(QStringLiteral("INSERT INTO prior_income_lines (year, line_code, amount_cents) VALUES (?, ?, ?)"),
                        {year, it.key(), it.value().cents});
        }
        writeAudit(db, user, QStringLiteral("Сравнителни данни на отчета за приходите и разходите за %1 г.").arg(year),
                   QStringLiteral("company"), 1);
        tx.commit();
        return IdResult::success(year);
    } catch (const DbError &e) {
        // A DbError from any query above, the permission check included, reaches the caller as a
        // failed result, not as an exception.
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
