// The months before a company's books begin: a company whose first document
// is dated in November closes January to October in one step, each month as
// its own closing closes it.
#include "services/statements/ClosingService.h"

#include "data/Database.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

QList<QDate> ClosingService::emptyMonthsBeforeFirstDocument() const
{
    QList<QDate> months;
    const QDate first = fromIsoDate(db.scalar(QStringLiteral("SELECT MIN(doc_date) FROM documents")).toString());
    if (!first.isValid())
        return months;
    const QDate books(first.year(), first.month(), 1);
    // The open months run on unbroken from the earliest one: closing goes
    // forward, so every month after an open one is open.
    QSqlQuery q = db.exec(QStringLiteral("SELECT year, month FROM periods WHERE status = 'open' AND (year < ? OR "
                                         "(year = ? AND month < ?)) ORDER BY year, month"),
                          {books.year(), books.year(), books.month()});
    while (q.next())
        months.append(QDate(q.value(0).toInt(), q.value(1).toInt(), 1));
    return months;
}

IdResult ClosingService::closeEmptyMonths() const
{
    try {
        // What decides which months close is read inside the write, so that
        // a document entered meanwhile keeps its month open.
        Transaction tx(db);
        const QList<QDate> months = emptyMonthsBeforeFirstDocument();
        if (months.size() < 2)
            return IdResult::failure(QStringLiteral("Няма празни месеци преди първия документ."));
        const PeriodService periods(db, user);
        for (const QDate &month : months) {
            const IdResult closed = periods.close(month.year(), month.month());
            if (!closed.ok())
                return IdResult::failure(QStringLiteral("%1: %2").arg(periodLabel(month.year(), month.month()), closed.error));
        }
        tx.commit();
        return IdResult::success(months.size());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
