/*
 * Fills an audit trail with a million entries by one SQL statement, then times the screen that
 * lists it, the same screen with a search and the detail of one entry. The list is measured in
 * turn with a floor, the bare statements without the building of a view, so that the cost of the
 * screen can be told from the cost of the database. The file is removed both before and after.
 */
#include "AuditBench.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "views/Routing.h"
#include "views/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

namespace tolmo::bench {

std::vector<Figure> auditFigures(const QString &folder)
{
    const qint64 entries = 1000000;
    const QString path = QDir(folder).filePath(QStringLiteral("audit.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant')"));

    QElapsedTimer fill;
    fill.start();
    // The recursive query counts from 1 to the bound number and makes one entry of each count.
    // Twenty entries share a minute, as i / 20 is an integer division, so the last one falls 50
    // 000 minutes after the start, at 17:20 on 4 February 2026. The details follow the number too:
    // entry 5 changes BG5 to BG6 and the credit from 5 to 10.
    db->exec(QStringLiteral("BEGIN"));
    // Entries the size of real ones: one changed row with a few fields.
    db->exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                 "INSERT INTO audit_log (ts, user_name, action, entity, entity_id, details) "
                 "SELECT strftime('%Y-%m-%dT%H:%M:%S', '2026-01-01', '+' || (i / 20) || ' minutes'), "
                 "CASE i % 3 WHEN 0 THEN 'Главна' WHEN 1 THEN 'Оператор' ELSE 'Система' END, "
                 "'Промяна на контрагент ' || i, 'partner', i, "
                 "'{\"changes\":[{\"table\":\"partners\",\"key\":\"' || i || '\",\"op\":\"update\",\"fields\":"
                 "{\"city\":[\"София\",\"Пловдив\"],\"vat_number\":[\"BG' || i || '\",\"BG' || (i + 1) || '\"],"
                 "\"credit_cents\":[' || i || ',' || (i * 2) || ']}}]}' FROM n"),
             {entries});
    db->exec(QStringLiteral("COMMIT"));
    // Taken after the COMMIT, so the figure includes the writing of the transaction.
    const double filled = fill.nsecsElapsed() / 1e6;

    views::Context ctx{*db, QStringLiteral("Главна"), QString(), QDate(2026, 3, 1), QDate::currentDate(),
                       QString(), QDate(), QDate(), false};
    int rows = 0;
    const Timed list = bestOfMs(
        5, [&] { rows = int(views::buildView(ctx, QStringLiteral("file.audit"))->rows.size()); },
        [&] {
            QSqlQuery q = db->exec(QStringLiteral("SELECT ts, user_name, action, COALESCE(details, ''), id FROM "
                                                  "audit_log ORDER BY id DESC LIMIT 500"));
            // The rows are made while the query is stepped, so the empty loop is the work being
            // measured.
            while (q.next()) {
            }
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log"));
        });
    std::vector<Figure> figures{
        {QStringLiteral("filling the trail"), filled, QStringLiteral("ms"),
         QStringLiteral("%1 entries in one transaction").arg(entries)},
        {QStringLiteral("audit trail screen"), list.work, QStringLiteral("ms"),
         QStringLiteral("best of 5; %1 rows shown of %2 entries; goal: under 500 ms").arg(rows).arg(entries)},
        {QStringLiteral("its two statements stepped"), list.floor, QStringLiteral("ms"),
         QStringLiteral("its floor, in the same run")}};
    // A copy takes the filter, which leaves ctx without one for the detail below.
    views::Context filteredCtx = ctx;
    filteredCtx.filter = QStringLiteral("пловдив");
    figures.push_back({QStringLiteral("audit trail screen with a search"),
                       medianMs(5, [&] { views::buildView(filteredCtx, QStringLiteral("file.audit")); }),
                       QStringLiteral("ms"), QStringLiteral("median of 5; the search runs over the 500 rows read")});
    // The key goes both into the context and into the route, here 500000, from the middle of the
    // trail.
    ctx.arg = QString::number(entries / 2);
    figures.push_back({QStringLiteral("one audit entry's detail"),
                       medianMs(5, [&] { views::buildView(ctx, QStringLiteral("file.audit:%1").arg(entries / 2)); }),
                       QStringLiteral("ms"), QStringLiteral("median of 5; one row by its key")});
    // The file is closed before it is removed, as some platforms refuse to delete an open one.
    // Both contexts were made from this database, so no view may be built after this line.
    db.reset();
    QFile::remove(path);
    return figures;
}

} // namespace tolmo::bench
