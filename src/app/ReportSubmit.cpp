#include "FormSubmit.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/reports/ReportMail.h"
#include "services/reports/ScheduleService.h"

#include <QDateTime>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitSchedule(AppController &app, Database &db, const QString &user, const QString &argument,
                           const QVariantMap &values)
{
    const ScheduleService service(db, user);
    const bool isNew = argument.startsWith(QLatin1String("new"));
    const qint64 id = isNew ? 0 : idOf(argument);
    if (!isNew && formFlag(values, QStringLiteral("remove")))
        return finishResult(app, service.remove(id), QStringLiteral("Графикът е изтрит."));
    ReportSchedule schedule;
    schedule.id = id;
    schedule.viewKey = formValue(values, QStringLiteral("view"));
    // the title is the chosen screen's, never typed
    for (const SendableView &v : ScheduleService::sendableViews(db)) {
        if (v.first == schedule.viewKey)
            schedule.title = v.second;
    }
    schedule.recipients = formValue(values, QStringLiteral("to"));
    schedule.frequency = formValue(values, QStringLiteral("frequency"));
    const std::optional<int> day = formInt(values, QStringLiteral("day"));
    schedule.day = day.value_or(0);
    schedule.period = formValue(values, QStringLiteral("period"));
    schedule.format = formValue(values, QStringLiteral("format"));
    schedule.active = formFlag(values, QStringLiteral("active"));
    if (!day && schedule.frequency != QLatin1String("daily"))
        return errorResult(QStringLiteral("Денят е цяло число."));
    try {
        return finishResult(app, service.save(schedule), QStringLiteral("Графикът е записан."));
    } catch (const DbError &e) {
        return errorResult(e.message);
    }
}

QVariantMap submitSend(AppController &app, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    const std::optional<ReportSchedule> schedule = ScheduleService(db, user).load(idOf(argument));
    if (!schedule)
        return errorResult(QStringLiteral("Графикът вече не съществува."));
    const QString password = formValue(values, QStringLiteral("password"));
    if (!password.isEmpty())
        app.mailPassword = password;
    const IdResult sent = reports::send(db, user, *schedule, app.mailPassword, QDateTime::currentDateTime());
    return finishResult(app, sent, QStringLiteral("Справката е изпратена."));
}

} // namespace

std::optional<QVariantMap> submitReportForm(AppController &app, Database &db, const QString &user, const FormKey &key,
                                            const QVariantMap &values)
{
    if (key.kind == QLatin1String("repsched"))
        return submitSchedule(app, db, user, key.argument, values);
    if (key.kind == QLatin1String("repsend"))
        return submitSend(app, db, user, key.argument, values);
    return std::nullopt;
}
