/*
 * Turns submitted report forms into service calls and answers with a result map. submitReportForm
 * picks a handler by the form key's kind; the handler reads the values by field name, fills a
 * record, calls its service and passes the outcome to withGo with a message and the key of the
 * screen to go to. The key's argument carries either "new" or a record id, and for budget lines
 * and revenue recognition it is the project's id. Sending a report also updates ctx.mailPassword,
 * which later sendings on the same context read first.
 */
#include "views/reports/ReportForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/mail/MailService.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/ReportBuilder.h"
#include "services/reports/ScheduleService.h"
#include "services/projects/ProjectRecognition.h"

#include <QDateTime>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// Callers word the message and the go key for success and pass them along even when the result
// holds an error.
QVariantMap withGo(const SubmitContext &ctx, const IdResult &result, const QString &message, const QString &go)
{
    return resultWithGo(ctx, result, message, go);
}

QVariantMap submitReport(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                         const QVariantMap &values)
{
    ReportSpec spec;
    // Id 0 marks a report that is not stored yet.
    spec.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    spec.name = formValue(values, QStringLiteral("name"));
    // Drops whatever groups a fresh ReportSpec starts with, so the saved ones are exactly those
    // chosen in the form.
    spec.groups.clear();
    // The field order gives the nesting order, and empty choices are skipped without leaving a
    // gap: group1 "a", group2 empty and group3 "b" give the list a, b.
    for (const char *key : {"group1", "group2", "group3"}) {
        const QString group = formValue(values, QString::fromLatin1(key));
        if (!group.isEmpty())
            spec.groups << group;
    }
    spec.measures.clear();
    // Each measure has its own flag field, named "m_" plus the measure's key. The saved order is
    // that of ReportBuilder::measures(), not the order of the submitted values.
    for (const ReportChoice &m : ReportBuilder::measures()) {
        if (formFlag(values, QStringLiteral("m_") + m.first))
            spec.measures << m.first;
    }
    spec.accounts = formValue(values, QStringLiteral("accounts"));
    spec.counters = formValue(values, QStringLiteral("counters"));
    spec.partnerId = formId(values, QStringLiteral("partner"));
    spec.docType = formValue(values, QStringLiteral("doctype"));
    spec.text = formValue(values, QStringLiteral("text"));
    const IdResult saved = ReportBuilder(db, user).save(spec);
    // The id comes from the save result because spec.id was set to 0 for a new report; a result id
    // of 12 leads to "rep.q:12".
    return withGo(ctx, saved, QStringLiteral("Справката „%1“ е записана.").arg(spec.name),
                  QStringLiteral("rep.q:%1").arg(saved.id));
}

QVariantMap submitSchedule(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                           const QVariantMap &values)
{
    const ScheduleService service(db, user);
    // Tests the prefix, so an argument that carries more text after "new" also counts as a new
    // schedule.
    const bool isNew = argument.startsWith(QLatin1String("new"));
    const qint64 id = isNew ? 0 : idOf(argument);
    // Removal is decided before the other fields are read, so their contents do not matter then.
    // For a new schedule the flag is ignored.
    if (!isNew && formFlag(values, QStringLiteral("remove")))
        return withGo(ctx, service.remove(id), QStringLiteral("Графикът е изтрит."), QStringLiteral("rep.sch"));
    ReportSchedule schedule;
    // Starts from the stored record so that what the form does not carry, such as the owner and
    // the last outcome, survives the save.
    if (!isNew) {
        if (const auto found = service.load(id))
            schedule = *found;
    }
    schedule.viewKey = formValue(values, QStringLiteral("view"));
    // the title is the chosen screen's, never typed
    for (const SendableView &v : ScheduleService::sendableViews(db)) {
        // When no sendable view matches, the title stays as loaded, or at its default for a new
        // schedule.
        if (v.first == schedule.viewKey)
            schedule.title = v.second;
    }
    schedule.recipients = formValue(values, QStringLiteral("to"));
    schedule.frequency = formValue(values, QStringLiteral("frequency"));
    schedule.day = formInt(values, QStringLiteral("day")).value_or(0);
    // A daily schedule has no day to choose, so the day is fixed at 1 whatever was submitted.
    if (schedule.frequency == QLatin1String("daily"))
        schedule.day = 1;
    schedule.period = formValue(values, QStringLiteral("period"));
    schedule.format = formValue(values, QStringLiteral("format"));
    schedule.active = formFlag(values, QStringLiteral("active"));
    // A DbError is turned into a form error here, so its message reaches the user as an ordinary
    // answer.
    try {
        return withGo(ctx, service.save(schedule),
                      QStringLiteral("„%1“ ще се изпраща %2.").arg(schedule.title, ScheduleService::frequencyTitle(schedule)),
                      QStringLiteral("rep.sch"));
    } catch (const DbError &e) {
        return errorResult(e.message);
    }
}

QVariantMap submitSend(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    const std::optional<ReportSchedule> schedule = ScheduleService(db, user).load(idOf(argument));
    const MailSettings mail = MailService(db, QString()).settings();
    // Without a schedule or a configured sender there is nothing to send, so the answer is a plain
    // success with an empty message. The dereferences of schedule below rely on this check.
    if (!schedule || mail.host.isEmpty() || mail.from.isEmpty())
        return formResult(IdResult::success(), QString());
    // A remembered password wins over the typed one. It is cleared after a refused login, so the
    // next attempt takes the typed password again.
    const QString password = !ctx.mailPassword.isEmpty() ? ctx.mailPassword : values.value(QStringLiteral("password")).toString();
    // A password is demanded just when the mail account has a user name.
    if (!mail.user.isEmpty() && password.isEmpty())
        return errorResult(QStringLiteral("Въведете паролата за пощата."));
    // mailReport is a callback that may be unset; calling it without this test would fail, so its
    // absence becomes an ordinary failure result.
    const IdResult sent = ctx.mailReport ? ctx.mailReport(*schedule, password)
                                         : IdResult::failure(QStringLiteral("Справката не може да бъде изпратена оттук."));
    // A refused login is recognised by its message text, so this wording must match the one the
    // sender produces. Other failures leave the remembered password as it was, and a success
    // stores the one just used.
    if (sent.error.contains(QStringLiteral("Входът в пощенския сървър е отказан")))
        ctx.mailPassword.clear();
    else if (sent.ok())
        ctx.mailPassword = password;
    return withGo(ctx, sent, QStringLiteral("„%1“ е изпратена до %2.").arg(schedule->title, schedule->recipients),
                  QStringLiteral("rep.sch"));
}

QVariantMap submitProject(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const ProjectService service(db, user);
    Project p;
    // An existing project is loaded first, so fields not assigned below keep their stored values.
    if (argument != QLatin1String("new")) {
        if (const auto found = service.load(idOf(argument)))
            p = *found;
    }
    const std::optional<Money> contract = optionalMoney(values, QStringLiteral("contract"));
    const std::optional<Money> planned = optionalMoney(values, QStringLiteral("planned"));
    // Both amounts are checked before the project is filled in, so one bad amount rejects the
    // whole form.
    if (!contract || !planned)
        return errorResult(QStringLiteral("Невалидна сума."));
    p.code = formValue(values, QStringLiteral("code"));
    p.name = formValue(values, QStringLiteral("name"));
    p.kind = formValue(values, QStringLiteral("kind"));
    p.partnerId = formId(values, QStringLiteral("partner"));
    p.contractNo = formValue(values, QStringLiteral("contractNo"));
    p.contractDate = parseFormDate(formValue(values, QStringLiteral("contractDate")));
    p.startDate = parseFormDate(formValue(values, QStringLiteral("start")));
    p.endDate = parseFormDate(formValue(values, QStringLiteral("end")));
    p.contract = *contract;
    p.plannedCost = *planned;
    // Cleared first so that emptying the field removes a stored completion; otherwise the loaded
    // value would stay.
    p.completion.reset();
    const QString completion = formValue(values, QStringLiteral("completion"));
    if (!completion.isEmpty()) {
        // Text that is not a number stops the save: "45.5" is accepted, "abc" is not.
        const std::optional<Decimal> value = Decimal::parse(completion);
        if (!value)
            return errorResult(QStringLiteral("Степента на завършеност е число от 0 до 100."));
        p.completion = value;
    }
    p.closed = formFlag(values, QStringLiteral("closed"));
    p.note = formValue(values, QStringLiteral("note"));
    const IdResult saved = service.save(p);
    return withGo(ctx, saved, QStringLiteral("Проектът %1 е записан.").arg(p.code), QStringLiteral("nom.prj:%1").arg(saved.id));
}

QVariantMap submitBudgetLine(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                             const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    BudgetLine line;
    // The argument names the project, not the line. No line id is set, so the form adds lines and
    // does not edit them.
    line.projectId = idOf(argument);
    line.code = formValue(values, QStringLiteral("code"));
    line.name = formValue(values, QStringLiteral("name"));
    line.amount = *amount;
    line.accounts = formValue(values, QStringLiteral("accounts"));
    return withGo(ctx, ProjectService(db, user).saveBudgetLine(line), QStringLiteral("Перото е добавено."),
                  QStringLiteral("nom.prj:") + argument);
}

QVariantMap submitRecognition(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                              const QVariantMap &values)
{
    const QString income = formValue(values, QStringLiteral("income"));
    // Without an income account nothing is recognised, and the answer is a success with an empty
    // message.
    if (income.isEmpty())
        return formResult(IdResult::success(), QString());
    const bool post = formFlag(values, QStringLiteral("post"));
    // Gives the last day of the month when ctx.period is the first of it: 01.02.2024 becomes
    // 01.03.2024, then 29.02.2024. A period starting mid-month would give a date in the next
    // month.
    const QDate date = ctx.period.addMonths(1).addDays(-1);
    const IdResult result = recogniseProjectRevenue(db, user, idOf(argument), date,
                                                    formValue(values, QStringLiteral("receivable")), income, post);
    // The post flag went into the call above and here picks the matching message: recognised at
    // once, or a memorial order left as a draft.
    return withGo(ctx, result,
                  post ? QStringLiteral("Приходът по договора е признат.")
                       : QStringLiteral("Мемориалният ордер е чернова в „Операции“."),
                  QStringLiteral("nom.prj:") + argument);
}

QVariantMap submitAllocation(const SubmitContext &ctx, Database &db, const QString &user, const QString &argument,
                             const QVariantMap &values)
{
    // An empty dimension means there is no rule to save, so the service is not called.
    if (formValue(values, QStringLiteral("dimension")).isEmpty())
        return formResult(IdResult::success(), QString());
    // Built from the form alone, with no stored copy loaded first: a field not assigned here
    // reaches save() with its default, even when editing.
    AllocationRule rule;
    rule.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    rule.name = formValue(values, QStringLiteral("name"));
    rule.dimensionId = formId(values, QStringLiteral("dimension"));
    rule.sourceValueId = formId(values, QStringLiteral("source"));
    rule.accounts = formValue(values, QStringLiteral("accounts"));
    rule.keyKind = formValue(values, QStringLiteral("key"));
    rule.keyLabel = formValue(values, QStringLiteral("label"));
    rule.active = formFlag(values, QStringLiteral("active"));
    // The targets go to the service as the field's text, taken straight from the values and not
    // through formValue.
    return withGo(ctx, AllocationService(db, user).save(rule, values.value(QStringLiteral("targets")).toString()),
                  QStringLiteral("Правилото „%1“ е записано.").arg(rule.name), QStringLiteral("nom.alc"));
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitReportForm(const SubmitContext &ctx, const FormKey &key,
                                                          const QVariantMap &values)
{
    Database &db = ctx.db;
    const QString &user = ctx.user;
    const QString &kind = key.kind;
    if (kind == QLatin1String("report"))
        return submitReport(ctx, db, user, key.argument, values);
    // Goes to the "rep.q" key without an id, since the removed report's own key would no longer
    // lead to a record.
    if (kind == QLatin1String("reportdel"))
        return withGo(ctx, ReportBuilder(db, user).remove(idOf(key.argument)), QStringLiteral("Справката е изтрита."),
                      QStringLiteral("rep.q"));
    if (kind == QLatin1String("repsched"))
        return submitSchedule(ctx, db, user, key.argument, values);
    if (kind == QLatin1String("repsend"))
        return submitSend(ctx, db, user, key.argument, values);
    // Stores nothing: the chosen feature is just appended to the screen key and returned as the
    // place to go.
    if (kind == QLatin1String("anfeature")) {
        QVariantMap answer = formResult(IdResult::success(), QString());
        answer.insert(QStringLiteral("go"), QStringLiteral("rep.an:") + formValue(values, QStringLiteral("feature")));
        return answer;
    }
    if (kind == QLatin1String("project"))
        return submitProject(ctx, db, user, key.argument, values);
    if (kind == QLatin1String("budgetline"))
        return submitBudgetLine(ctx, db, user, key.argument, values);
    if (kind == QLatin1String("recognise"))
        return submitRecognition(ctx, db, user, key.argument, values);
    if (kind == QLatin1String("allocrule"))
        return submitAllocation(ctx, db, user, key.argument, values);
    // No value means the kind is not one of these forms, which the caller can tell apart from a
    // handled form that failed.
    return std::nullopt;
}
