#include "services/automation/NotificationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

NotificationService::NotificationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<Notice> NotificationService::notices(const QDate &date, int horizonDays) const
{
    QList<Notice> list;
    const QDate horizon = date.addDays(horizonDays);
    const QDate monthStart(date.year(), date.month(), 1);

    // The user's reminders, overdue ones included.
    QSqlQuery reminders = db.exec(QStringLiteral("SELECT id, due_on, text FROM reminders WHERE done = 0 "
                                                 "ORDER BY due_on, id"));
    while (reminders.next()) {
        const QDate due = fromIsoDate(reminders.value(1).toString());
        if (!due.isValid() || due > horizon)
            continue;
        Notice notice;
        notice.kind = QStringLiteral("reminder");
        notice.title = reminders.value(2).toString();
        notice.text = due < date ? QStringLiteral("срокът е минал") : QStringLiteral("напомняне");
        notice.date = due;
        notice.level = due > date ? QStringLiteral("info") : QStringLiteral("warn");
        notice.page = QStringLiteral("file.nt");
        notice.id = reminders.value(0).toLongLong();
        list.append(notice);
    }

    // Drafts left for more than a week.
    const int oldDrafts = db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' "
                                                   "AND substr(created_at, 1, 10) < ?"),
                                    {isoDate(date.addDays(-7))})
                              .toInt();
    if (oldDrafts > 0) {
        list.append({QStringLiteral("drafts"), QStringLiteral("Чернови от повече от седмица"),
                     QStringLiteral("%1 документа чакат осчетоводяване").arg(oldDrafts), QDate(),
                     QStringLiteral("warn"), QStringLiteral("ops.j"), 0});
    }

    // An accounting period of an earlier month still open.
    const Period period = PeriodService(db, user).currentPeriod(date);
    if (period.year >= 1) {
        const QDate first(period.year, period.month, 1);
        if (first.isValid() && first < monthStart && !period.closed) {
            QString level = QStringLiteral("warn");
            if (first >= monthStart.addMonths(-1))
                level = date.day() > 14 ? QStringLiteral("warn") : QStringLiteral("info");
            list.append({QStringLiteral("period"), QStringLiteral("Период %1 не е приключен").arg(periodLabel(period.year, period.month)),
                         QStringLiteral("контролен списък преди заключване"), QDate(), level, QStringLiteral("fs.c"), 0});
        }
    }

    // Payments to the budget not yet in a bank file.
    const int budget = db.scalar(QStringLiteral("SELECT COUNT(*) FROM budget_payments WHERE exported_at IS NULL")).toInt();
    if (budget > 0) {
        list.append({QStringLiteral("budget"), QStringLiteral("Плащания към бюджета, които чакат файл за банката"),
                     QStringLiteral("%1 превода").arg(budget), QDate(), QStringLiteral("info"),
                     QStringLiteral("bank.bp"), 0});
    }

    const auto rank = [](const QString &level) {
        if (level == QLatin1String("danger"))
            return 0;
        if (level == QLatin1String("warn"))
            return 1;
        return 2;
    };
    std::stable_sort(list.begin(), list.end(), [&](const Notice &a, const Notice &b) {
        if (rank(a.level) != rank(b.level))
            return rank(a.level) < rank(b.level);
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date.isValid() && a.date < b.date;
    });
    return list;
}

int NotificationService::count(const QDate &date) const
{
    const QList<Notice> list = notices(date, 10);
    return int(std::count_if(list.begin(), list.end(),
                             [](const Notice &n) { return n.level != QLatin1String("info"); }));
}

// The reminders are the company's shared to-do list: marking or removing
// one is work on the books, so it needs the right of everyday entry and
// leaves its trace, like any other change.
const QString NotificationService::reminderRight = QStringLiteral("ops.enter");

QList<Reminder> NotificationService::reminders(bool includeDone) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, due_on, text, done, COALESCE(created_by, '') FROM reminders %1 "
                                         "ORDER BY done, due_on, id")
                              .arg(includeDone ? QString() : QStringLiteral("WHERE done = 0")));
    QList<Reminder> list;
    while (q.next()) {
        list.append(Reminder{q.value(0).toLongLong(), fromIsoDate(q.value(1).toString()), q.value(2).toString(),
                             q.value(3).toInt() != 0, q.value(4).toString()});
    }
    return list;
}

IdResult NotificationService::addReminder(const QDate &dueOn, const QString &text) const
{
    try {
        const QString refusal = access::denied(db, user, reminderRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString simple = text.simplified();
        if (!dueOn.isValid() || simple.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете дата и за какво е напомнянето."));
        if (simple.size() > 200)
            return IdResult::failure(QStringLiteral("Напомнянето е до 200 знака."));
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO reminders (due_on, text, created_by) VALUES (?, ?, ?)"),
                              {isoDate(dueOn), simple, user});
        const qint64 id = q.lastInsertId().toLongLong();
        writeAudit(db, user, QStringLiteral("Ново напомняне: ") + simple, QStringLiteral("reminder"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult NotificationService::setDone(qint64 id, bool done) const
{
    try {
        const QString refusal = access::denied(db, user, reminderRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QVariant text = db.scalar(QStringLiteral("SELECT text FROM reminders WHERE id = ?"), {id});
        if (!text.isValid())
            return IdResult::failure(noSuchReminder());
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE reminders SET done = ? WHERE id = ?"), {done ? 1 : 0, id});
        writeAudit(db, user,
                   (done ? QStringLiteral("Отбелязано напомняне: ") : QStringLiteral("Върнато напомняне: "))
                       + text.toString(),
                   QStringLiteral("reminder"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult NotificationService::removeReminder(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, reminderRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QVariant text = db.scalar(QStringLiteral("SELECT text FROM reminders WHERE id = ?"), {id});
        if (!text.isValid())
            return IdResult::failure(noSuchReminder());
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM reminders WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито напомняне: ") + text.toString(), QStringLiteral("reminder"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString NotificationService::noSuchReminder()
{
    // Another window may have removed it meanwhile: saying "done" would be untrue.
    return QStringLiteral("Напомнянето не съществува.");
}

} // namespace tolmo
