/*
 * Keeps report schedules in the report_schedules table, decides on which dates each falls due and
 * works out the date range a sending covers. save() stores a schedule only after checking rights,
 * recipients, frequency, period, format and screen, and the date calculations lean on those
 * limits. due() filters list() through isDue(), which compares the given time with the last run
 * that markRun() records. ownerRefusal() repeats the screen and rights checks against the stored
 * owner, because templates and rights can change after saving.
 */
#include "services/reports/ScheduleService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSet>

namespace tolmo {

namespace {

// readRow() reads these by position, so a column added, removed or moved here needs the same
// change there. A NULL last_run arrives as an empty string, which parses to an invalid QDateTime,
// the mark of a schedule that has not run.
const char *const columns = "id, view_key, title, recipients, frequency, day, period, format, active, "
                            "COALESCE(last_run, ''), last_result, owner";

// Expects the query to stand on a row selected with `columns`, so next() must have returned true
// first.
ReportSchedule readRow(const QSqlQuery &q)
{
    ReportSchedule s;
    s.id = q.value(0).toLongLong();
    s.viewKey = q.value(1).toString();
    s.title = q.value(2).toString();
    s.recipients = q.value(3).toString();
    s.frequency = q.value(4).toString();
    s.day = q.value(5).toInt();
    s.period = q.value(6).toString();
    s.format = q.value(7).toString();
    s.active = q.value(8).toInt() != 0;
    s.lastRun = QDateTime::fromString(q.value(9).toString(), Qt::ISODate);
    s.lastResult = q.value(10).toString();
    s.owner = q.value(11).toString();
    return s;
}

} // namespace

ScheduleService::ScheduleService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<ReportSchedule> ScheduleService::list() const
{
    QList<ReportSchedule> result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM report_schedules ORDER BY title, id").arg(QLatin1String(columns)));
    while (q.next())
        result.append(readRow(q));
    return result;
}

std::optional<ReportSchedule> ScheduleService::load(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 FROM report_schedules WHERE id = ?").arg(QLatin1String(columns)), {id});
    if (!q.next())
        return std::nullopt;
    return readRow(q);
}

// The templates are queried at each call, so a deleted one drops out of the list and both save()
// and ownerRefusal() then refuse its key.
QList<SendableView> ScheduleService::sendableViews(const Database &db)
{
    QList<SendableView> views;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name FROM report_templates ORDER BY name, id"));
    while (q.next())
        views.append({QStringLiteral("rep.q:%1").arg(q.value(0).toLongLong()), q.value(1).toString()});
    static const char *const fixed[][2] = {
        {"rep.tb", "Оборотна ведомост"},
        {"fs.b", "Счетоводен баланс"},
        {"fs.pl", "Отчет за приходите и разходите"},
        {"fs.cf", "Отчет за паричните потоци"},
        {"rep.kpi", "Табло с показатели"},
        {"rep.cff", "Прогноза за паричните средства"},
        {"rep.cmp", "Приходи и разходи по месеци"},
        {"sales.age", "Вземания по клиенти"},
        {"buy.age", "Задължения по доставчици"},
    };
    // The keys are plain ASCII, while the titles are Cyrillic and have to be decoded as UTF-8.
    for (const auto &entry : fixed)
        views.append({QString::fromLatin1(entry[0]), QString::fromUtf8(entry[1])});
    return views;
}

QString ScheduleService::viewRightOf(const QString &viewKey)
{
    // every sendable screen lies in a module whose screens need "<module>.view"
    const qsizetype dot = viewKey.indexOf(QLatin1Char('.'));
    // For example, rep.q:7 gives rep.view and sales.age gives sales.view. A key without a dot is
    // taken whole as the module.
    return (dot < 0 ? viewKey : viewKey.left(dot)) + QStringLiteral(".view");
}

// Returns the first reason found, in the order owner, screen, right. Unlike save(), which asks
// about the current user, this asks about the owner stored in the schedule.
QString ScheduleService::ownerRefusal(const Database &db, const ReportSchedule &schedule)
{
    if (schedule.owner.isEmpty())
        return QStringLiteral("графикът „%1“ няма собственик; запишете го отново.").arg(schedule.title);
    bool sendable = false;
    for (const SendableView &v : sendableViews(db))
        sendable = sendable || v.first == schedule.viewKey;
    if (!sendable)
        return QStringLiteral("Справката „%1“ вече не съществува.").arg(schedule.title);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the owner's name is
    // not taken for a placeholder.
    if (!access::can(db, schedule.owner, viewRightOf(schedule.viewKey)))
        return QStringLiteral("%1 вече няма право да вижда „%2“; графикът е пропуснат.")
            .arg(schedule.owner, schedule.title);
    return QString();
}

QStringList ScheduleService::recipientAddresses(const QString &text, QString *error)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // Matched against parts already cut at the separators, so a display name typed before an
    // address becomes a part of its own and fails here.
    static const QRegularExpression address(
        QStringLiteral("^[^@\\s\"<>,;]+@[^@\\s\"<>,;]+\\.[A-Za-z]{2,}$"));
    QStringList result;
    QSet<QString> seen;
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        // One bad part rejects the whole text, including the addresses accepted before it, so no
        // partial list comes back.
        if (!address.match(part).hasMatch()) {
            if (error)
                *error = QStringLiteral("„%1“ не е адрес на електронна поща.").arg(part);
            return {};
        }
        // Repeats are found by the lower-case form, but the first spelling typed is the one kept,
        // in typing order.
        if (!seen.contains(part.toLower())) {
            seen.insert(part.toLower());
            result << part;
        }
    }
    // Clearing the error lets a caller tell a text without addresses from a rejected one; save()
    // relies on this to give the two cases different messages.
    if (error)
        error->clear();
    return result;
}

// All checks come before the transaction opens, so a refused schedule writes nothing.
IdResult ScheduleService::save(const ReportSchedule &schedule) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString viewKey = schedule.viewKey.simplified();
    const QString title = schedule.title.simplified();
    if (viewKey.isEmpty() || title.isEmpty())
        return IdResult::failure(QStringLiteral("Изберете справката, която да се изпраща."));
    QString error;
    const QStringList addresses = recipientAddresses(schedule.recipients, &error);
    if (!error.isEmpty())
        return IdResult::failure(error);
    if (addresses.isEmpty())
        return IdResult::failure(QStringLiteral("Въведете поне един получател."));
    static const QStringList frequencies = {QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")};
    static const QStringList periods = {QStringLiteral("prev_month"), QStringLiteral("month"), QStringLiteral("ytd")};
    static const QStringList formats = {QStringLiteral("xlsx"), QStringLiteral("pdf"), QStringLiteral("csv")};
    // isDue() handles any frequency other than daily or weekly as monthly, and rangeFor() takes an
    // unknown period as the previous month, so unlisted values have to be stopped here.
    if (!frequencies.contains(schedule.frequency) || !periods.contains(schedule.period)
        || !formats.contains(schedule.format))
        return IdResult::failure(QStringLiteral("Изберете колко често, за кой период и в какъв формат."));
    if (schedule.frequency == QLatin1String("weekly") && (schedule.day < 1 || schedule.day > 7))
        return IdResult::failure(QStringLiteral("Денят от седмицата е от 1 (понеделник) до 7 (неделя)."));
    // Every month has a 28th, so the target date isDue() counts from the first stays inside the
    // month. A daily schedule's day is not checked, as isDue() ignores it.
    if (schedule.frequency == QLatin1String("monthly") && (schedule.day < 1 || schedule.day > 28))
        return IdResult::failure(QStringLiteral("Денят от месеца е от 1 до 28."));
    // The report goes out with its owner's rights, so only a screen of the
    // list, and only one the owner may see, can be scheduled: a typed key
    // would otherwise mail any screen of the file to any address.
    bool sendable = false;
    for (const SendableView &v : sendableViews(db))
        sendable = sendable || v.first == viewKey;
    if (!sendable)
        return IdResult::failure(QStringLiteral("Тази справка не може да се изпраща по график."));
    // The current user is about to become the owner, so this is the same right ownerRefusal() will
    // ask for later.
    const QString viewRefusal = access::denied(db, user, viewRightOf(viewKey));
    if (!viewRefusal.isEmpty())
        return IdResult::failure(viewRefusal);

    Transaction tx(db);
    // The order matches the placeholders of both statements below. The joined recipients can be
    // split again by recipientAddresses().
    const QVariantList values = {viewKey, title, addresses.join(QStringLiteral("; ")), schedule.frequency, schedule.day,
                                 schedule.period, schedule.format, schedule.active ? 1 : 0, user};
    qint64 id = schedule.id;
    if (id <= 0) {
        id = db.exec(QStringLiteral("INSERT INTO report_schedules (view_key, title, recipients, frequency, day, period, "
                                    "format, active, owner) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     values)
                 .lastInsertId()
                 .toLongLong();
    } else {
        // The id goes last because it fills the WHERE placeholder. The statement leaves last_run
        // alone, so a schedule that ran on the 5th and is moved to the 20th falls due again on the
        // 20th.
        QVariantList update = values;
        update << id;
        db.exec(QStringLiteral("UPDATE report_schedules SET view_key = ?, title = ?, recipients = ?, frequency = ?, "
                               "day = ?, period = ?, format = ?, active = ?, owner = ? WHERE id = ?"),
                update);
    }
    writeAudit(db, user, QStringLiteral("График за изпращане на „%1“ до %2").arg(title, addresses.join(QStringLiteral(", "))),
               QStringLiteral("report_schedule"), id);
    tx.commit();
    return IdResult::success(id);
}

IdResult ScheduleService::remove(qint64 id) const
{
    // The rights check also sits inside the try, so a DbError from any step comes back as a
    // failure instead of passing through as it does in save().
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM report_schedules WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит график за изпращане"), QStringLiteral("report_schedule"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// A schedule that has never run is due as soon as its target day is reached: one for day 5, first
// saved on the 20th, is due that same day.
bool ScheduleService::isDue(const ReportSchedule &s, const QDateTime &now)
{
    if (!s.active)
        return false;
    const QDate today = now.date();
    const QDate last = s.lastRun.isValid() ? s.lastRun.date() : QDate();
    if (s.frequency == QLatin1String("daily"))
        return !last.isValid() || last < today;
    QDate target;
    // The target lies in the current Monday-to-Sunday week. On a Wednesday (3), day 1 gives the
    // Monday two days back and day 5 the Friday two days ahead, which is not yet due.
    if (s.frequency == QLatin1String("weekly"))
        target = today.addDays(s.day - today.dayOfWeek());
    else
        target = QDate(today.year(), today.month(), 1).addDays(s.day - 1);
    if (!target.isValid() || today < target)
        return false;
    // A run on the target day or later settles this week or month; an earlier one belongs to a
    // previous turn.
    return !last.isValid() || last < target;
}

QList<ReportSchedule> ScheduleService::due(const QDateTime &now) const
{
    QList<ReportSchedule> result;
    for (const ReportSchedule &s : list()) {
        if (isDue(s, now))
            result.append(s);
    }
    return result;
}

// For 15 March, "ytd" gives 1 January to 15 March and "month" gives 1 to 15 March.
ReportRange ScheduleService::rangeFor(const ReportSchedule &schedule, const QDate &date)
{
    if (schedule.period == QLatin1String("ytd"))
        return ReportRange{QDate(date.year(), 1, 1), date};
    if (schedule.period == QLatin1String("month"))
        return ReportRange{QDate(date.year(), date.month(), 1), date};
    // Any other period means the previous month. Stepping back from the first also crosses the
    // year: a January date leads to 1 December of the year before.
    return ReportRange::month(QDate(date.year(), date.month(), 1).addMonths(-1));
}

QString ScheduleService::frequencyTitle(const ReportSchedule &schedule)
{
    static const char *const days[] = {"понеделник", "вторник", "сряда", "четвъртък", "петък", "събота", "неделя"};
    // The range test guards the array index; a day outside 1 to 7 leaves the name blank.
    if (schedule.frequency == QLatin1String("weekly"))
        return QStringLiteral("всяка седмица в %1")
            .arg(schedule.day >= 1 && schedule.day <= 7 ? QString::fromUtf8(days[schedule.day - 1]) : QString());
    if (schedule.frequency == QLatin1String("daily"))
        return QStringLiteral("всеки ден");
    return QStringLiteral("всеки месец на %1-о число").arg(schedule.day);
}

IdResult ScheduleService::markRun(qint64 id, const QDateTime &when, const QString &result) const
{
    try {
        // An invalid time is stored as NULL, which readRow() turns back into an invalid lastRun,
        // so isDue() sees the schedule as never run.
        const QVariant run = when.isValid() ? QVariant(when.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
        db.exec(QStringLiteral("UPDATE report_schedules SET last_run = ?, last_result = ? WHERE id = ?"),
                {run, result.isNull() ? QStringLiteral("") : result, id});
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
