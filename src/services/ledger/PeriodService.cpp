#include "services/ledger/PeriodService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

const QString closeRight = QStringLiteral("fs.close");
const QString periodEntity = QStringLiteral("period");

} // namespace

QString periodLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year, 4, 10, QLatin1Char('0'));
}

PeriodService::PeriodService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

bool PeriodService::isClosed(const QDate &date) const
{
    return keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM periods WHERE year = ? AND month = ? AND status = 'closed')"),
                {date.year(), date.month()})
        .toBool();
}

void PeriodService::ensureYear(int year) const
{
    // Not INSERT OR IGNORE: the guard of a closed month refuses any insert of
    // its key, even one that would be ignored.
    for (int month = 1; month <= 12; ++month)
        db.exec(QStringLiteral("INSERT INTO periods (year, month) SELECT ?, ? "
                               "WHERE NOT EXISTS (SELECT 1 FROM periods WHERE year = ? AND month = ?)"),
                {year, month, year, month});
}

QList<Period> PeriodService::periods(int year) const
{
    QList<Period> list;
    QSqlQuery query = db.exec(QStringLiteral("SELECT year, month, status, COALESCE(closed_by, '') FROM periods "
                                             "WHERE year = ? ORDER BY month"),
                              {year});
    while (query.next())
        list.append(Period{query.value(0).toInt(), query.value(1).toInt(),
                           query.value(2).toString() == QLatin1String("closed"), query.value(3).toString()});
    return list;
}

std::optional<Period> PeriodService::find(int year, int month) const
{
    for (const Period &p : periods(year)) {
        if (p.month == month)
            return p;
    }
    return std::nullopt;
}

Period PeriodService::currentPeriod(const QDate &today) const
{
    {
        QSqlQuery open = db.exec(
            QStringLiteral("SELECT year, month FROM periods WHERE status = 'open' ORDER BY year, month LIMIT 1"));
        if (open.next())
            return Period{open.value(0).toInt(), open.value(1).toInt(), false, QString()};
    }
    {
        QSqlQuery latest = db.exec(QStringLiteral("SELECT year, month, COALESCE(closed_by, '') FROM periods "
                                                  "ORDER BY year DESC, month DESC LIMIT 1"));
        if (latest.next())
            return Period{latest.value(0).toInt(), latest.value(1).toInt(), true, latest.value(2).toString()};
    }
    return Period{today.year(), today.month(), false, QString()};
}

IdResult PeriodService::close(int year, int month) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // A month outside 1..12 has no row to close; without this the call
        // would report success and close nothing.
        if (month < 1 || month > 12)
            return IdResult::failure(QStringLiteral("Месецът трябва да е от 1 до 12."));

        // The drafts, the state of the month and of the months before it
        // decide the close: they are read inside its transaction, so that a
        // draft saved or a month reopened by another program meanwhile is seen.
        Transaction tx(db);
        const QDate first(year, month, 1);
        const int drafts = db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' "
                                                    "AND doc_date BETWEEN ? AND ?"),
                                     {isoDate(first), isoDate(first.addMonths(1).addDays(-1))})
                               .toInt();
        if (drafts > 0)
            return IdResult::failure(QStringLiteral("Първо осчетоводете или изтрийте черновите (%1).").arg(drafts));
        if (isClosed(first))
            return IdResult::failure(QStringLiteral("Период %1 вече е приключен.").arg(periodLabel(year, month)));
        {
            // Closing goes forward: the closed months stay one unbroken run.
            QSqlQuery earlier = db.exec(QStringLiteral("SELECT year, month FROM periods WHERE status = 'open' "
                                                       "AND (year < ? OR (year = ? AND month < ?)) "
                                                       "ORDER BY year, month LIMIT 1"),
                                        {year, year, month});
            if (earlier.next())
                return IdResult::failure(QStringLiteral("Първо приключете период %1.")
                                             .arg(periodLabel(earlier.value(0).toInt(), earlier.value(1).toInt())));
        }

        ensureYear(year);
        db.exec(QStringLiteral("UPDATE periods SET status = 'closed', closed_by = ?, "
                               "closed_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') "
                               "WHERE year = ? AND month = ?"),
                {user, year, month});
        writeAudit(db, user, QStringLiteral("Приключен и заключен период %1").arg(periodLabel(year, month)),
                   periodEntity);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult PeriodService::reopen(int year, int month) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Read inside the write, as the close reads its months.
        Transaction tx(db);
        if (!isClosed(QDate(year, month, 1)))
            return IdResult::failure(QStringLiteral("Период %1 не е приключен.").arg(periodLabel(year, month)));
        {
            // Reopening goes backward, the latest closed month first.
            QSqlQuery later = db.exec(QStringLiteral("SELECT year, month FROM periods WHERE status = 'closed' "
                                                     "AND (year > ? OR (year = ? AND month > ?)) "
                                                     "ORDER BY year DESC, month DESC LIMIT 1"),
                                      {year, year, month});
            if (later.next())
                return IdResult::failure(QStringLiteral("Първо отключете период %1.")
                                             .arg(periodLabel(later.value(0).toInt(), later.value(1).toInt())));
        }

        db.exec(QStringLiteral("UPDATE periods SET status = 'open', closed_by = NULL, closed_at = NULL "
                               "WHERE year = ? AND month = ?"),
                {year, month});
        writeAudit(db, user, QStringLiteral("Отключен период %1").arg(periodLabel(year, month)), periodEntity);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
