/*
 * Describes two dialogs for scheduled reports: one that creates or edits a schedule and one that
 * sends a schedule's report at once. The describe function picks between them by the kind of the
 * form key, and the key's argument carries the schedule's id or, for a new one, the word "new".
 * Both load the schedule through ScheduleService and only build a descriptor; nothing is saved or
 * sent here. The option values are the codes compared with the stored schedule, while the
 * Bulgarian texts are only what the user reads.
 */
#include "views/forms/FormBuilders.h"
#include "views/forms/FormCatalogue.h"

#include "services/mail/MailService.h"
#include "services/reports/ScheduleService.h"

namespace tolmo::forms {

namespace {

QVariantList options(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    // The pairs arrive as plain char literals, and fromUtf8 is what keeps the Cyrillic texts
    // intact.
    QVariantList out;
    for (const auto &[value, text] : pairs)
        out << makeOption(QString::fromUtf8(value), QString::fromUtf8(text));
    return out;
}

// A value that is none of the options leaves the box empty.
QString chosen(const QVariantList &opts, const QString &value)
{
    // With options "monthly", "weekly" and "daily", a stored "weekly" comes back unchanged and a
    // stored "yearly" comes back empty, so the user has to choose again instead of silently
    // getting another option.
    return lacksOption(opts, value) ? QString() : value;
}

QVariantMap scheduleForm(const FormContext &ctx, const QString &argument)
{
    ReportSchedule schedule;
    // "new" opens a blank schedule and "new:" followed by a view key opens one with that view
    // already chosen. Only the first colon separates, so a view key with a colon of its own stays
    // whole. Any other argument is read as the id of a saved schedule.
    const bool isNew = argument.startsWith(QLatin1String("new"));
    if (isNew) {
        const qsizetype colon = argument.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            schedule.viewKey = argument.mid(colon + 1);
    } else if (const auto found = ScheduleService(ctx.db, ctx.user).load(idOf(argument))) {
        schedule = *found;
    }
    QVariantList views;
    for (const SendableView &v : ScheduleService::sendableViews(ctx.db))
        views << makeOption(v.first, v.second);
    // A schedule without a view starts on the first sendable one. One whose view is not among the
    // sendable views shows an empty box, because chosen finds no match.
    const QString view = schedule.viewKey.isEmpty() ? views.first().toMap().value(QStringLiteral("value")).toString()
                                                    : chosen(views, schedule.viewKey);
    const QVariantList frequencies = options({{"monthly", "Всеки месец на ден …"},
                                              {"weekly", "Всяка седмица в ден …"},
                                              {"daily", "Всеки ден"}});
    const QVariantList periods = options({{"prev_month", "Предходния месец"},
                                          {"month", "Текущия месец до деня"},
                                          {"ytd", "От началото на годината"}});
    const QVariantList formats = options({{"xlsx", "Excel"}, {"pdf", "PDF"}, {"csv", "CSV"}});
    // Built ahead of the list because the placeholder is inserted into the finished field map.
    QVariantMap to = makeField(QStringLiteral("to"), QStringLiteral("Получатели"), schedule.recipients, QStringLiteral("text"));
    to.insert(QStringLiteral("placeholder"), QStringLiteral("адрес; още един адрес"));
    QVariantList fields = {
        makeField(QStringLiteral("view"), QStringLiteral("Справка"), view, QStringLiteral("combo"), views),
        to,
        makeField(QStringLiteral("frequency"), QStringLiteral("Колко често"), chosen(frequencies, schedule.frequency),
                  QStringLiteral("combo"), frequencies, true),
        placeholderField(QStringLiteral("day"), QStringLiteral("Ден"), QString::number(schedule.day),
                         QStringLiteral("от месеца 1–28 или от седмицата 1–7")),
        makeField(QStringLiteral("period"), QStringLiteral("За периода"), chosen(periods, schedule.period),
                  QStringLiteral("combo"), periods, true),
        makeField(QStringLiteral("format"), QStringLiteral("Формат"), chosen(formats, schedule.format),
                  QStringLiteral("combo"), formats, true),
        makeField(QStringLiteral("active"), QStringLiteral("Изпраща се"), schedule.active, QStringLiteral("check"), {}, true),
    };
    // Deleting is a tick on the edit form, unticked at first; a schedule not yet saved has nothing
    // to delete, so the new form leaves it out.
    if (!isNew)
        fields << makeField(QStringLiteral("remove"), QStringLiteral("Изтрий този график"), false, QStringLiteral("check"),
                            {}, true);
    return makeForm(isNew ? QStringLiteral("Нов график за изпращане")
                          : QStringLiteral("График за „%1“").arg(schedule.title),
                    QStringLiteral("справката се изпраща по пощата като прикачен файл, когато дойде денят и програмата е "
                                   "отворена с тази фирма. Ако пощата иска парола, тя се пита веднъж след отварянето."),
                    QStringLiteral("Запиши"), fields);
}

QVariantMap sendForm(const FormContext &ctx, const QString &argument)
{
    // The schedule may have been deleted since the list was drawn, so a failed load ends in a
    // closed form with the reason.
    const auto schedule = ScheduleService(ctx.db, ctx.user).load(idOf(argument));
    if (!schedule)
        return closedForm(QStringLiteral("Изпращане на справка"), QStringLiteral("графикът вече не съществува"));
    const MailSettings mail = MailService(ctx.db, QString()).settings();
    // Both the server and the sender's address are required before the send form opens.
    if (mail.host.isEmpty() || mail.from.isEmpty())
        return closedForm(QStringLiteral("Изпращане на справка"),
                          QStringLiteral("изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“"));
    QVariantList fields;
    // Without an account name there is no login, hence no password field, and the form is then
    // just a confirmation with no fields.
    if (!mail.user.isEmpty())
        fields << makeField(QStringLiteral("password"), QStringLiteral("Парола за %1").arg(mail.user), QString(),
                            QStringLiteral("password"));
    // Worked out from today's date, so the sentence below names the real period and not just the
    // schedule's period code.
    const ReportRange range = ScheduleService::rangeFor(*schedule, ctx.today);
    // The period, format and recipients go into a single arg call, which fills all places in one
    // pass: a "%1" inside the recipients' text is not taken for a placeholder.
    return makeForm(QStringLiteral("Изпращане на „%1“").arg(schedule->title),
                    QStringLiteral("за периода %1, като %2, до %3. Писмото тръгва веднага.")
                        .arg(range.label(), schedule->format.toUpper(), schedule->recipients),
                    QStringLiteral("Изпрати"), fields);
}

QVariantMap describe(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("repsched"))
        return scheduleForm(ctx, key.argument);
    if (key.kind == QLatin1String("repsend"))
        return sendForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &reportForms()
{
    // A function-local static is built on the first call, so callers during static initialisation
    // of other units still get a complete object.
    static const AreaForms forms{QStringList{QStringLiteral("repsched"), QStringLiteral("repsend")}, describe};
    return forms;
}

} // namespace tolmo::forms
