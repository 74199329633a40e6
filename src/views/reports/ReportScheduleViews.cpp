/*
 * Builds the table that lists the report schedules and the table that one schedule sends. The
 * listing also reads the mail settings, because its send action depends on them. The sending side
 * takes a schedule and a date, finds the builder for the stored view key, asks whether the owner
 * is refused, and then runs that builder over the computed range.
 */
#include "views/reports/ReportScheduleViews.h"

#include "services/mail/MailService.h"
#include "services/reports/ScheduleService.h"
#include "views/ScreenRegistry.h"

namespace tolmo::views {

namespace {

QString schedulePeriodText(const QString &period)
{
    if (period == QLatin1String("ytd"))
        return QStringLiteral("от началото на годината");
    if (period == QLatin1String("month"))
        return QStringLiteral("текущия месец");
    // Any other value, an empty one included, reads as the previous month.
    return QStringLiteral("предходния месец");
}

Column plainColumn(const QString &title, int width)
{
    Column c;
    c.title = title;
    c.width = width;
    return c;
}

} // namespace

Table reportSchedulesView(const Context &ctx)
{
    const MailSettings mail = MailService(ctx.db, QString()).settings();
    const QList<ReportSchedule> schedules = ScheduleService(ctx.db, ctx.user).list();
    Table t;
    t.title = QStringLiteral("Графици за изпращане на справки");
    t.subtitle = QStringLiteral("справките тръгват по пощата, докато програмата е отворена");
    t.emptyText = QStringLiteral("Няма графици. „Нов график“ избира справка, получатели и колко често да се изпраща.");
    t.buttons << Button{QStringLiteral("Нов график"), QStringLiteral("form:repsched:new"), true}
              << Button{QStringLiteral("Изходяща поща"), QStringLiteral("form:mailcfg"), false};
    t.columns << plainColumn(QStringLiteral("Справка"), 0) << plainColumn(QStringLiteral("Получатели"), 260)
              << plainColumn(QStringLiteral("Кога"), 210) << plainColumn(QStringLiteral("Формат"), 70)
              << plainColumn(QStringLiteral("Последно"), 280) << plainColumn(QString(), 120);
    for (const ReportSchedule &s : schedules) {
        Row r;
        r.rowKey = QStringLiteral("repsched:%1").arg(s.id);
        r.action = QStringLiteral("Изпрати сега");
        // The id becomes the form's argument: schedule 7 gives "form:repsend:7", and submitSend
        // loads the schedule from that 7.
        r.key = QStringLiteral("form:repsend:%1").arg(s.id);
        QString last = QStringLiteral("още не е изпращана");
        // An empty lastResult alone means never sent; lastRun is not consulted then. With a result
        // but no valid time, the result stands without a date.
        if (!s.lastResult.isEmpty()) {
            last = s.lastRun.isValid()
                       ? s.lastRun.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" · ") + s.lastResult
                       : s.lastResult;
        }
        // A paused schedule is muted and shows "спрян" in place of its frequency. The last cell
        // turns to warn when the outcome begins with the exact lower-case "грешка", so outcome
        // texts must keep that prefix.
        r.cells << cell(s.title + QStringLiteral(" · за ") + schedulePeriodText(s.period),
                        s.active ? QStringLiteral("bold") : QStringLiteral("muted"))
                << cell(s.recipients, QStringLiteral("muted"))
                << cell(s.active ? ScheduleService::frequencyTitle(s) : QStringLiteral("спрян"),
                        s.active ? QString() : QStringLiteral("warn"))
                << cell(s.format.toUpper(), QStringLiteral("mono muted"))
                << cell(last, s.lastResult.startsWith(QStringLiteral("грешка")) ? QStringLiteral("warn")
                                                                                : QStringLiteral("muted"));
        t.rows << r;
    }
    // Matches the test in submitSend, which sends nothing while either value is empty.
    if (mail.host.isEmpty() || mail.from.isEmpty())
        t.chips << Chip{QStringLiteral("Изходящата поща не е настроена"), true};
    return t;
}

std::optional<Table> scheduledReportTable(const Database &db, const ReportSchedule &schedule, const QDate &date,
                                          QString *error)
{
    // The caller may pass a null error, so it is checked before the reason is written.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::optional<Table>();
    };
    const Builder builder = builderFor(schedule.viewKey);
    if (!builder)
        return fail(QStringLiteral("Справката „%1“ вече не съществува.").arg(schedule.title));
    // Refuses too when the owner may no longer see the screen.
    const QString refusal = ScheduleService::ownerRefusal(db, schedule);
    if (!refusal.isEmpty())
        return fail(refusal);
    // The month handed to the builder is the one the range ends in: a range ending 31.03.2024
    // gives 01.03.2024.
    const ReportRange range = ScheduleService::rangeFor(schedule, date);
    // The part after the first colon is the builder's argument: "rep.q:12" gives "12", and a key
    // without a colon gives an empty string.
    const qsizetype colon = schedule.viewKey.indexOf(QLatin1Char(':'));
    // The owner's name, not the signed-in user's: the automatic sender runs
    // with nobody signed in, and a schedule never shows more than its owner may see.
    const Context ctx{db,   schedule.owner,
                      QString(), QDate(range.to.year(), range.to.month(), 1),
                      date, colon < 0 ? QString() : schedule.viewKey.mid(colon + 1),
                      range.from, range.to,
                      false};
    return builder(ctx);
}

} // namespace tolmo::views
