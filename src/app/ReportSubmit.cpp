#include "FormSubmit.h"

#include "AppController.h"
#include "data/Database.h"
#include "services/mail/MailService.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/ReportBuilder.h"
#include "ReportMailer.h"
#include "services/reports/ScheduleService.h"
#include "services/projects/ProjectRecognition.h"

#include <QDateTime>

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap withGo(AppController &app, const IdResult &result, const QString &message, const QString &go)
{
    return resultWithGo(app, result, message, go);
}

QVariantMap submitReport(AppController &app, Database &db, const QString &user, const QString &argument,
                         const QVariantMap &values)
{
    ReportSpec spec;
    spec.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    spec.name = formValue(values, QStringLiteral("name"));
    spec.groups.clear();
    for (const char *key : {"group1", "group2", "group3"}) {
        const QString group = formValue(values, QString::fromLatin1(key));
        if (!group.isEmpty())
            spec.groups << group;
    }
    spec.measures.clear();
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
    return withGo(app, saved, QStringLiteral("Справката „%1“ е записана.").arg(spec.name),
                  QStringLiteral("rep.q:%1").arg(saved.id));
}

QVariantMap submitSchedule(AppController &app, Database &db, const QString &user, const QString &argument,
                           const QVariantMap &values)
{
    const ScheduleService service(db, user);
    const bool isNew = argument.startsWith(QLatin1String("new"));
    const qint64 id = isNew ? 0 : idOf(argument);
    if (!isNew && formFlag(values, QStringLiteral("remove")))
        return withGo(app, service.remove(id), QStringLiteral("Графикът е изтрит."), QStringLiteral("rep.sch"));
    ReportSchedule schedule;
    if (!isNew) {
        if (const auto found = service.load(id))
            schedule = *found;
    }
    schedule.viewKey = formValue(values, QStringLiteral("view"));
    // the title is the chosen screen's, never typed
    for (const SendableView &v : ScheduleService::sendableViews(db)) {
        if (v.first == schedule.viewKey)
            schedule.title = v.second;
    }
    schedule.recipients = formValue(values, QStringLiteral("to"));
    schedule.frequency = formValue(values, QStringLiteral("frequency"));
    schedule.day = formInt(values, QStringLiteral("day")).value_or(0);
    if (schedule.frequency == QLatin1String("daily"))
        schedule.day = 1;
    schedule.period = formValue(values, QStringLiteral("period"));
    schedule.format = formValue(values, QStringLiteral("format"));
    schedule.active = formFlag(values, QStringLiteral("active"));
    try {
        return withGo(app, service.save(schedule),
                      QStringLiteral("„%1“ ще се изпраща %2.").arg(schedule.title, ScheduleService::frequencyTitle(schedule)),
                      QStringLiteral("rep.sch"));
    } catch (const DbError &e) {
        return errorResult(e.message);
    }
}

QVariantMap submitSend(AppController &app, Database &db, const QString &user, const QString &argument,
                       const QVariantMap &values)
{
    const std::optional<ReportSchedule> schedule = ScheduleService(db, user).load(idOf(argument));
    const MailSettings mail = MailService(db, QString()).settings();
    if (!schedule || mail.host.isEmpty() || mail.from.isEmpty())
        return formResult(IdResult::success(), QString());
    const QString password = !app.mailPassword.isEmpty() ? app.mailPassword : values.value(QStringLiteral("password")).toString();
    if (!mail.user.isEmpty() && password.isEmpty())
        return errorResult(QStringLiteral("Въведете паролата за пощата."));
    const IdResult sent = mailScheduledReport(db, user, *schedule, password, QDateTime::currentDateTime(), app.companyName());
    if (sent.error.contains(QStringLiteral("Входът в пощенския сървър е отказан")))
        app.mailPassword.clear();
    else if (sent.ok())
        app.mailPassword = password;
    return withGo(app, sent, QStringLiteral("„%1“ е изпратена до %2.").arg(schedule->title, schedule->recipients),
                  QStringLiteral("rep.sch"));
}

QVariantMap submitProject(AppController &app, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const ProjectService service(db, user);
    Project p;
    if (argument != QLatin1String("new")) {
        if (const auto found = service.load(idOf(argument)))
            p = *found;
    }
    const std::optional<Money> contract = optionalMoney(values, QStringLiteral("contract"));
    const std::optional<Money> planned = optionalMoney(values, QStringLiteral("planned"));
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
    p.completion.reset();
    const QString completion = formValue(values, QStringLiteral("completion"));
    if (!completion.isEmpty()) {
        const std::optional<Decimal> value = Decimal::parse(completion);
        if (!value)
            return errorResult(QStringLiteral("Степента на завършеност е число от 0 до 100."));
        p.completion = value;
    }
    p.closed = formFlag(values, QStringLiteral("closed"));
    p.note = formValue(values, QStringLiteral("note"));
    const IdResult saved = service.save(p);
    return withGo(app, saved, QStringLiteral("Проектът %1 е записан.").arg(p.code), QStringLiteral("nom.prj:%1").arg(saved.id));
}

QVariantMap submitBudgetLine(AppController &app, Database &db, const QString &user, const QString &argument,
                             const QVariantMap &values)
{
    const std::optional<Money> amount = Money::parse(formValue(values, QStringLiteral("amount")));
    if (!amount)
        return errorResult(QStringLiteral("Невалидна сума."));
    BudgetLine line;
    line.projectId = idOf(argument);
    line.code = formValue(values, QStringLiteral("code"));
    line.name = formValue(values, QStringLiteral("name"));
    line.amount = *amount;
    line.accounts = formValue(values, QStringLiteral("accounts"));
    return withGo(app, ProjectService(db, user).saveBudgetLine(line), QStringLiteral("Перото е добавено."),
                  QStringLiteral("nom.prj:") + argument);
}

QVariantMap submitRecognition(AppController &app, Database &db, const QString &user, const QString &argument,
                              const QVariantMap &values)
{
    const QString income = formValue(values, QStringLiteral("income"));
    if (income.isEmpty())
        return formResult(IdResult::success(), QString());
    const bool post = formFlag(values, QStringLiteral("post"));
    const QDate date = app.periodStart.addMonths(1).addDays(-1);
    const IdResult result = recogniseProjectRevenue(db, user, idOf(argument), date,
                                                    formValue(values, QStringLiteral("receivable")), income, post);
    return withGo(app, result,
                  post ? QStringLiteral("Приходът по договора е признат.")
                       : QStringLiteral("Мемориалният ордер е чернова в „Операции“."),
                  QStringLiteral("nom.prj:") + argument);
}

QVariantMap submitAllocation(AppController &app, Database &db, const QString &user, const QString &argument,
                             const QVariantMap &values)
{
    if (formValue(values, QStringLiteral("dimension")).isEmpty())
        return formResult(IdResult::success(), QString());
    AllocationRule rule;
    rule.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    rule.name = formValue(values, QStringLiteral("name"));
    rule.dimensionId = formId(values, QStringLiteral("dimension"));
    rule.sourceValueId = formId(values, QStringLiteral("source"));
    rule.accounts = formValue(values, QStringLiteral("accounts"));
    rule.keyKind = formValue(values, QStringLiteral("key"));
    rule.keyLabel = formValue(values, QStringLiteral("label"));
    rule.active = formFlag(values, QStringLiteral("active"));
    return withGo(app, AllocationService(db, user).save(rule, values.value(QStringLiteral("targets")).toString()),
                  QStringLiteral("Правилото „%1“ е записано.").arg(rule.name), QStringLiteral("nom.alc"));
}

} // namespace

std::optional<QVariantMap> submitReportForm(AppController &app, Database &db, const QString &user, const FormKey &key,
                                            const QVariantMap &values)
{
    const QString &kind = key.kind;
    if (kind == QLatin1String("report"))
        return submitReport(app, db, user, key.argument, values);
    if (kind == QLatin1String("reportdel"))
        return withGo(app, ReportBuilder(db, user).remove(idOf(key.argument)), QStringLiteral("Справката е изтрита."),
                      QStringLiteral("rep.q"));
    if (kind == QLatin1String("repsched"))
        return submitSchedule(app, db, user, key.argument, values);
    if (kind == QLatin1String("repsend"))
        return submitSend(app, db, user, key.argument, values);
    if (kind == QLatin1String("anfeature")) {
        QVariantMap answer = formResult(IdResult::success(), QString());
        answer.insert(QStringLiteral("go"), QStringLiteral("rep.an:") + formValue(values, QStringLiteral("feature")));
        return answer;
    }
    if (kind == QLatin1String("project"))
        return submitProject(app, db, user, key.argument, values);
    if (kind == QLatin1String("budgetline"))
        return submitBudgetLine(app, db, user, key.argument, values);
    if (kind == QLatin1String("recognise"))
        return submitRecognition(app, db, user, key.argument, values);
    if (kind == QLatin1String("allocrule"))
        return submitAllocation(app, db, user, key.argument, values);
    return std::nullopt;
}
