/*
 * Describes the forms for reports, their schedules, projects, budget lines, revenue recognition
 * and cost-allocation rules as QVariantMaps of labelled fields. reportForms hands out the form
 * kinds together with describeReportForm, which picks a builder by key.kind and in most cases
 * passes on key.argument: an id, or new for a record yet to be made. A builder loads the current
 * record through a service and turns its values into field values; storing what the user enters is
 * not done here. Where a form needs a record that is gone, or some setup is lacking, closedForm
 * returns the reason instead of the fields.
 */
#include "views/reports/ReportForms.h"

#include "views/forms/FormBuilders.h"
#include "views/forms/FormCatalogue.h"

#include "services/ledger/AnalyticsService.h"
#include "services/mail/MailService.h"
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "services/reports/ReportBuilder.h"
#include "services/reports/ScheduleService.h"
#include "views/forms/FormOptions.h"

#include "data/Database.h"

#include <QSqlQuery>

namespace tolmo::forms {

namespace {

// The texts are const char pointers with Cyrillic in them, so they go through fromUtf8 explicitly.
// The order of the pairs becomes the order of the options.
QVariantList reportOptions(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    QVariantList out;
    for (const auto &[value, text] : pairs)
        out << makeOption(QString::fromUtf8(value), QString::fromUtf8(text));
    return out;
}

// A value that is none of the options leaves the box empty.
QString chosen(const QVariantList &opts, const QString &value)
{
    // An empty box shows that the stored value is not on offer, where picking another option would
    // hide it.
    return lacksOption(opts, value) ? QString() : value;
}

// Takes new, new: followed by the key of a screen, or the id of a schedule. The second form
// preselects that screen.
QVariantMap scheduleForm(const FormContext &ctx, const QString &argument)
{
    ReportSchedule schedule;
    const bool isNew = argument.startsWith(QLatin1String("new"));
    if (isNew) {
        // Only the first colon separates, so a screen key with an argument of its own survives:
        // new:rep.seg:prj gives rep.seg:prj. Plain new has no colon and leaves the default key.
        const qsizetype colon = argument.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            schedule.viewKey = argument.mid(colon + 1);
    } else if (const auto found = ScheduleService(ctx.db, ctx.user).load(idOf(argument))) {
        schedule = *found;
    }
    QVariantList views;
    for (const SendableView &v : ScheduleService::sendableViews(ctx.db))
        views << makeOption(v.first, v.second);
    // Without a key the first sendable view is chosen, which relies on the list having at least
    // one entry, as first() must not be called on an empty list. A key that is set but not offered
    // leaves the box empty and does not fall back to the first view, so the form does not quietly
    // switch a schedule to another report.
    const QString view = schedule.viewKey.isEmpty() ? views.first().toMap().value(QStringLiteral("value")).toString()
                                                    : chosen(views, schedule.viewKey);
    // The first part of a pair is the code compared with the value in the schedule, the second is
    // the text shown. A changed code would leave schedules that hold the old one with an empty
    // box. The same goes for the periods and formats below.
    const QVariantList frequencies = reportOptions({{"monthly", "Всеки месец на ден …"},
                                              {"weekly", "Всяка седмица в ден …"},
                                              {"daily", "Всеки ден"}});
    const QVariantList periods = reportOptions({{"prev_month", "Предходния месец"},
                                          {"month", "Текущия месец до деня"},
                                          {"ytd", "От началото на годината"}});
    const QVariantList formats = reportOptions({{"xlsx", "Excel"}, {"pdf", "PDF"}, {"csv", "CSV"}});
    // Built apart from the other fields because its placeholder is inserted into the finished map.
    QVariantMap to = makeField(QStringLiteral("to"), QStringLiteral("Получатели"), schedule.recipients, QStringLiteral("text"));
    to.insert(QStringLiteral("placeholder"), QStringLiteral("адрес; още един адрес"));
    // One day field serves two frequencies: the day of the month for monthly and the day of the
    // week for weekly. The upper limit of 28 in the hint is the last day that every month has.
    // dailyHidesDay is given the key of the frequency field, so the two names must stay the same.
    QVariantList fields = {
        makeField(QStringLiteral("view"), QStringLiteral("Справка"), view, QStringLiteral("combo"), views),
        to,
        makeField(QStringLiteral("frequency"), QStringLiteral("Колко често"), chosen(frequencies, schedule.frequency),
                  QStringLiteral("combo"), frequencies, true),
        dailyHidesDay(placeholderField(QStringLiteral("day"), QStringLiteral("Ден"), QString::number(schedule.day),
                                       QStringLiteral("от месеца 1–28 или от седмицата 1–7")),
                      QStringLiteral("frequency")),
        makeField(QStringLiteral("period"), QStringLiteral("За периода"), chosen(periods, schedule.period),
                  QStringLiteral("combo"), periods, true),
        makeField(QStringLiteral("format"), QStringLiteral("Формат"), chosen(formats, schedule.format),
                  QStringLiteral("combo"), formats, true),
        makeField(QStringLiteral("active"), QStringLiteral("Изпраща се"), schedule.active, QStringLiteral("check"), {}, true),
    };
    // A new schedule has nothing to remove yet. The box starts unticked, so removal has to be
    // chosen each time.
    if (!isNew)
        fields << makeField(QStringLiteral("remove"), QStringLiteral("Изтрий този график"), false, QStringLiteral("check"),
                            {}, true);
    return makeForm(isNew ? QStringLiteral("Нов график за изпращане")
                          : QStringLiteral("График за „%1“").arg(schedule.title),
                    QStringLiteral("справката се изпраща по пощата като прикачен файл, когато дойде денят и програмата е "
                                   "отворена с тази фирма. Ако пощата иска парола, тя се пита веднъж след отварянето."),
                    QStringLiteral("Запиши"), fields);
}

// Checks what sending needs before offering the form: the schedule must still exist, and the mail
// settings must have a host and a sender. Each failure returns a closed form with its own reason.
QVariantMap sendForm(const FormContext &ctx, const QString &argument)
{
    const auto schedule = ScheduleService(ctx.db, ctx.user).load(idOf(argument));
    if (!schedule)
        return closedForm(QStringLiteral("Изпращане на справка"), QStringLiteral("графикът вече не съществува"));
    const MailSettings mail = MailService(ctx.db, QString()).settings();
    if (mail.host.isEmpty() || mail.from.isEmpty())
        return closedForm(QStringLiteral("Изпращане на справка"),
                          QStringLiteral("изходящата поща не е настроена: „Файл › Настройки › Изходяща поща“"));
    QVariantList fields;
    // Without a user name in the mail settings there is no password to ask for. The form then has
    // no fields and serves as a plain confirmation.
    if (!mail.user.isEmpty())
        fields << makeField(QStringLiteral("password"), QStringLiteral("Парола за %1").arg(mail.user), QString(),
                            QStringLiteral("password"));
    // The period is worked out from the schedule and today's date, not from ctx.period, and its
    // label goes into the text so that the user sees it before sending.
    const ReportRange range = ScheduleService::rangeFor(*schedule, ctx.today);
    return makeForm(QStringLiteral("Изпращане на „%1“").arg(schedule->title),
                    QStringLiteral("за периода %1, като %2, до %3. Писмото тръгва веднага.")
                        .arg(range.label(), schedule->format.toUpper(), schedule->recipients),
                    QStringLiteral("Изпрати"), fields);
}

// Differs from fullText in the last argument to makeField, which sets the field to half width. The
// placeholder is inserted only when there is a hint, so a field without one has no such entry in
// its map.
QVariantMap halfText(const QString &key, const QString &label, const QString &value, const QString &hint = QString())
{
    QVariantMap f = makeField(key, label, value, QStringLiteral("text"), {}, true);
    if (!hint.isEmpty())
        f.insert(QStringLiteral("placeholder"), hint);
    return f;
}

// Same as halfText, but with the width argument of makeField left at its default.
QVariantMap fullText(const QString &key, const QString &label, const QString &value, const QString &hint = QString())
{
    QVariantMap f = makeField(key, label, value, QStringLiteral("text"));
    if (!hint.isEmpty())
        f.insert(QStringLiteral("placeholder"), hint);
    return f;
}

// Starts from a default ReportSpec, which a saved report replaces as a whole when it loads. A new
// report and an edited one therefore share all the code that follows.
QVariantMap reportForm(const FormContext &ctx, const QString &argument)
{
    const ReportBuilder builder(ctx.db, ctx.user);
    ReportSpec spec;
    const bool isNew = argument == QLatin1String("new");
    if (!isNew) {
        if (const auto found = builder.load(idOf(argument)))
            spec = *found;
    }
    QVariantList groups;
    for (const ReportChoice &c : builder.fields())
        groups << makeOption(c.first, c.second);
    // The second and third grouping levels may be left out, so their list begins with an empty
    // option. The first level uses the list without it and offers no way to choose none.
    QVariantList withNone = {makeOption(QString(), QStringLiteral("—"))};
    withNone << groups;
    // The empty code stands for all document types, so a report without a type filter finds its
    // option here.
    QVariantList docTypes = {makeOption(QString(), QStringLiteral("всички"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT code, name FROM doc_types ORDER BY code"));
    while (q.next())
        docTypes << makeOption(q.value(0).toString(), q.value(0).toString() + QStringLiteral(" · ") + q.value(1).toString());
    // value(i) returns an empty string for a level that the report does not have, where operator[]
    // would go out of range. With one saved grouping, levels two and three come out empty and
    // match the dash option. A saved field that is not on offer comes out empty as well, which on
    // those two levels reads as no grouping.
    auto group = [&](int i, const QVariantList &opts) {
        const QString value = spec.groups.value(i);
        return lacksOption(opts, value) ? QString() : value;
    };
    QVariantList fields = {
        fullText(QStringLiteral("name"), QStringLiteral("Име на справката"), spec.name),
        makeField(QStringLiteral("group1"), QStringLiteral("Групирай по"), group(0, groups), QStringLiteral("combo"), groups),
        makeField(QStringLiteral("group2"), QStringLiteral("и после по"), group(1, withNone), QStringLiteral("combo"), withNone, true),
        makeField(QStringLiteral("group3"), QStringLiteral("и после по"), group(2, withNone), QStringLiteral("combo"), withNone, true),
    };
    // One box per measure, keyed by m_ and the measure's code, which keeps these keys apart from
    // those of the other fields. The boxes follow ReportBuilder::measures(), so a measure added
    // there appears here without a change.
    for (const ReportChoice &m : ReportBuilder::measures())
        fields << makeField(QStringLiteral("m_") + m.first, QStringLiteral("Сума: ") + m.second.toLower(),
                            spec.measures.contains(m.first), QStringLiteral("check"), {}, true);
    const QVariantList partners = partnerOptions(ctx.db);
    // Ids below zero are raised to 0, so -1 looks for the same option as 0 does. If the list lacks
    // the id, the box stays empty.
    const QString partner = QString::number(std::max<qint64>(0, spec.partnerId));
    fields << halfText(QStringLiteral("accounts"), QStringLiteral("Само сметки"), spec.accounts,
                       QStringLiteral("60, 61, 4531 · празно = всички"))
           << halfText(QStringLiteral("counters"), QStringLiteral("Срещу сметки"), spec.counters,
                       QStringLiteral("кореспондираща сметка"))
           << makeField(QStringLiteral("partner"), QStringLiteral("Само контрагент"),
                        lacksOption(partners, partner) ? QString() : partner, QStringLiteral("combo"), partners, true)
           << makeField(QStringLiteral("doctype"), QStringLiteral("Само вид документ"),
                        lacksOption(docTypes, spec.docType) ? QString() : spec.docType, QStringLiteral("combo"), docTypes, true)
           << fullText(QStringLiteral("text"), QStringLiteral("Съдържа текст"), spec.text,
                       QStringLiteral("в основанието, бележката или номера"));
    return makeForm(isNew ? QStringLiteral("Нова справка") : QStringLiteral("Справка „%1“").arg(spec.name),
                    QStringLiteral("справката събира счетоводните записвания за избрания период по полетата, които "
                                   "посочите; запазва се и се пуска за всеки период"),
                    QStringLiteral("Запиши"), fields);
}

// The report is loaded to find out whether it still exists and to put its name in the question;
// the deletion is not done here.
QVariantMap reportDeleteForm(const FormContext &ctx, const QString &argument)
{
    const auto spec = ReportBuilder(ctx.db, ctx.user).load(idOf(argument));
    if (!spec)
        return closedForm(QStringLiteral("Изтриване на справка"), QStringLiteral("справката вече не съществува"));
    return deletingForm(QStringLiteral("Изтриване на справка"),
                        QStringLiteral("„%1“ ще бъде изтрита заедно с графиците за изпращането ѝ. Счетоводните данни не се "
                                       "променят.")
                            .arg(spec->name),
                        QStringLiteral("Изтрий"));
}

// Needs neither an argument nor a saved record. The partner feature is preselected, so its key has
// to be among those from allFeatures for the box to show a choice.
QVariantMap featureForm(const FormContext &ctx)
{
    const AnalyticsService analytics(ctx.db, QString());
    QVariantList features;
    for (const QString &key : analytics.allFeatures())
        features << makeOption(key, analytics.featureName(key));
    return makeForm(QStringLiteral("Обороти по признак"), QStringLiteral("показват се сметките, които водят избрания признак"),
                    QStringLiteral("Покажи"),
                    {makeField(QStringLiteral("feature"), QStringLiteral("Аналитичен признак"), QStringLiteral("partner"),
                               QStringLiteral("combo"), features)});
}

QVariantMap projectForm(const FormContext &ctx, const QString &argument)
{
    Project p;
    // Set before loading, because a loaded project replaces the whole of p. The default start
    // therefore applies only when nothing is loaded, and a saved project without a start date
    // keeps the field blank.
    p.startDate = ctx.period;
    const bool isNew = argument == QLatin1String("new");
    if (!isNew) {
        if (const auto found = ProjectService(ctx.db, ctx.user).load(idOf(argument)))
            p = *found;
    }
    // The project card tests these codes: contract and construction bring in revenue recognition,
    // while grant changes the amount label and the flag on the budget button. A code renamed only
    // here would drop out of those checks.
    const QVariantList kinds = {makeOption(QStringLiteral("project"), QStringLiteral("Проект")),
                                makeOption(QStringLiteral("contract"), QStringLiteral("Договор")),
                                makeOption(QStringLiteral("construction"), QStringLiteral("Строителен договор")),
                                makeOption(QStringLiteral("grant"), QStringLiteral("Финансиране"))};
    const QString dateHint = QStringLiteral("дд.мм.гггг");
    // Zero amounts become blank fields. Completion is tested for presence and not for zero, since
    // the two differ: blank means that it is worked out from the costs, while an entered 0 is a
    // value of its own and is passed to the field.
    const QVariantList fields = {
        halfText(QStringLiteral("code"), QStringLiteral("Код"), p.code),
        makeField(QStringLiteral("kind"), QStringLiteral("Вид"), p.kind, QStringLiteral("combo"), kinds, true),
        fullText(QStringLiteral("name"), QStringLiteral("Наименование"), p.name),
        makeField(QStringLiteral("partner"), QStringLiteral("Възложител или финансиращ"), QString::number(p.partnerId),
                  QStringLiteral("combo"), partnerOptions(ctx.db)),
        halfText(QStringLiteral("contractNo"), QStringLiteral("Договор №"), p.contractNo),
        halfText(QStringLiteral("contractDate"), QStringLiteral("от дата"), dateText(p.contractDate), dateHint),
        halfText(QStringLiteral("start"), QStringLiteral("Начало"), dateText(p.startDate), dateHint),
        halfText(QStringLiteral("end"), QStringLiteral("Край"), dateText(p.endDate), dateHint),
        halfText(QStringLiteral("contract"), QStringLiteral("Договорена сума или финансиране, EUR"),
                 p.contract.cents == 0 ? QString() : p.contract.toString()),
        halfText(QStringLiteral("planned"), QStringLiteral("Планирани разходи, EUR"),
                 p.plannedCost.cents == 0 ? QString() : p.plannedCost.toString()),
        halfText(QStringLiteral("completion"), QStringLiteral("Степен на завършеност, %"),
                 p.completion ? p.completion->toString() : QString(), QStringLiteral("празно: по разходите")),
        makeField(QStringLiteral("closed"), QStringLiteral("Приключен"), p.closed, QStringLiteral("check"), {}, true),
        fullText(QStringLiteral("note"), QStringLiteral("Бележка"), p.note),
    };
    return makeForm(isNew ? QStringLiteral("Нов проект") : QStringLiteral("%1 %2").arg(p.code, p.name),
                    QStringLiteral("проектът става стойност на аналитичния признак „Проект“: избирате го в редовете на "
                                   "документите, а приходите и разходите му се събират от началото му. Без въведена степен "
                                   "на завършеност тя е отношението на разходите към планираните разходи."),
                    QStringLiteral("Запиши"), fields);
}

// The argument is the id of the project, not of a budget line. The form only adds lines, so its
// fields start empty; an existing line is removed from its row in the project card.
QVariantMap budgetLineForm(const FormContext &ctx, const QString &argument)
{
    const auto p = ProjectService(ctx.db, ctx.user).load(idOf(argument));
    if (!p)
        return closedForm(QStringLiteral("Бюджетно перо"), QStringLiteral("проектът вече не съществува"));
    return makeForm(QStringLiteral("Бюджетно перо на %1").arg(p->code),
                    QStringLiteral("изразходваното по перото са записванията на проекта по посочените сметки (дебит минус "
                                   "кредит), каквито и да са те: разходи или активи"),
                    QStringLiteral("Добави"),
                    {halfText(QStringLiteral("code"), QStringLiteral("Код"), QString()),
                     halfText(QStringLiteral("amount"), QStringLiteral("Сума по бюджета, EUR"), QString()),
                     fullText(QStringLiteral("name"), QStringLiteral("Наименование"), QString()),
                     fullText(QStringLiteral("accounts"), QStringLiteral("Сметки"), QString(), QStringLiteral("604, 605"))});
}

// Offers its fields only when there is a difference to post. Completion is tested first because
// the revenue due follows from it, so the comparison of the two revenues has a meaning only once a
// completion is known. Equal amounts leave nothing for an order and close the form.
QVariantMap recogniseForm(const FormContext &ctx, const QString &argument)
{
    const ProjectService service(ctx.db, ctx.user);
    const auto p = service.load(idOf(argument));
    if (!p)
        return closedForm(QStringLiteral("Признаване на прихода"), QStringLiteral("проектът вече не съществува"));
    // The last day of the month that starts at ctx.period: 1 April gives 1 May, then 30 April. The
    // same date goes into the state and into the text, so the figures shown belong to the day that
    // is named.
    const QDate at = ctx.period.addMonths(1).addDays(-1);
    const ProjectState s = service.state(*p, at);
    const QString title = QStringLiteral("Признаване на прихода по %1").arg(p->code);
    if (!s.completion)
        return closedForm(title, QStringLiteral("въведете планираните разходи или степента на завършеност на договора"));
    if (s.revenue == s.dueRevenue)
        return closedForm(title, QStringLiteral("признатият приход вече отговаря на степента на завършеност"));
    // The difference is revenue due minus revenue recognised and keeps its sign: 6000.00 due with
    // 4500.00 recognised gives 1500.00, and with 7500.00 recognised it gives -1500.00. All five
    // texts go into one arg call, which fills the markers in a single pass, so a text already put
    // in is not searched for further markers. The two accounts are preselected suggestions, and
    // immediate posting is off until it is ticked.
    return makeForm(title,
                    QStringLiteral("към %1 договорът е завършен на %2 %: приходът според това е %3, признати са %4. "
                                   "Мемориалният ордер е за разликата %5.")
                        .arg(dateText(at), s.completion->toString(), s.dueRevenue.toString(), s.revenue.toString(),
                             (s.dueRevenue - s.revenue).toString()),
                    QStringLiteral("Създай ордера"),
                    {makeField(QStringLiteral("receivable"), QStringLiteral("Сметка за вземането по договора"),
                               QStringLiteral("411"), QStringLiteral("combo"), accountOptions(ctx.db, true), true),
                     makeField(QStringLiteral("income"), QStringLiteral("Приходна сметка"), QStringLiteral("703"),
                               QStringLiteral("combo"), accountOptions(ctx.db, false), true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {},
                               true)});
}

QVariantMap allocationForm(const FormContext &ctx, const QString &argument)
{
    const AllocationService service(ctx.db, ctx.user);
    AllocationRule rule;
    const bool isNew = argument == QLatin1String("new");
    if (!isNew) {
        if (const auto found = service.load(idOf(argument)))
            rule = *found;
    }
    const AnalyticsService analytics(ctx.db, QString());
    QVariantList dimensions;
    // Option 0 stands for costs that carry no value, which is how allocationRulesView shows a rule
    // whose source id is not positive.
    QVariantList sources = {makeOption(QStringLiteral("0"), QStringLiteral("разходите без стойност"))};
    for (const Dimension &d : analytics.dimensions(true)) {
        dimensions << makeOption(QString::number(d.id), d.name);
        // The list of sources holds the values of all the dimensions offered, not just those of
        // the selected one, so each text begins with the name of its dimension to tell equal codes
        // apart. Two dimensions with three and two values give six options, counting the one for
        // costs without a value.
        for (const DimensionValue &v : analytics.values(d.id, true))
            sources << makeOption(QString::number(v.id), QStringLiteral("%1 · %2 %3").arg(d.name, v.code, v.name));
    }
    // Has to come before the default dimension is chosen below, as that calls first() on this
    // list.
    if (dimensions.isEmpty())
        return closedForm(QStringLiteral("Правило за разпределение"),
                          QStringLiteral("първо добавете аналитичен признак за центровете от „Номенклатури › Още › "
                                         "Аналитични признаци“"));
    // The codes are compared with rule.keyKind. Only fixed takes its weights from the targets
    // field, as in ТЪРГ=60; СКЛ=40. With revenue and direct the weights are worked out for the
    // period, and the field holds codes alone.
    const QVariantList keys = {makeOption(QStringLiteral("fixed"), QStringLiteral("По зададени тегла")),
                               makeOption(QStringLiteral("revenue"), QStringLiteral("По приходите за периода")),
                               makeOption(QStringLiteral("direct"), QStringLiteral("По собствените разходи за периода"))};
    // A dimension id below 1 marks a rule that has none yet, so the first one on offer is
    // preselected.
    const QString dimension = rule.dimensionId < 1 ? dimensions.first().toMap().value(QStringLiteral("value")).toString()
                                                   : QString::number(rule.dimensionId);
    const QVariantList fields = {
        fullText(QStringLiteral("name"), QStringLiteral("Име"), rule.name),
        makeField(QStringLiteral("dimension"), QStringLiteral("Признак"), dimension, QStringLiteral("combo"), dimensions, true),
        makeField(QStringLiteral("source"), QStringLiteral("От"), QString::number(rule.sourceValueId), QStringLiteral("combo"),
                  sources, true),
        halfText(QStringLiteral("accounts"), QStringLiteral("Сметки"), rule.accounts, QStringLiteral("602, 603")),
        makeField(QStringLiteral("key"), QStringLiteral("Ключ"), rule.keyKind, QStringLiteral("combo"), keys, true),
        fullText(QStringLiteral("targets"), QStringLiteral("Към"), service.targetsText(rule), QStringLiteral("ТЪРГ=60; СКЛ=40")),
        halfText(QStringLiteral("label"), QStringLiteral("Какво са теглата"), rule.keyLabel, QStringLiteral("площ, кв. м")),
        makeField(QStringLiteral("active"), QStringLiteral("Прилага се"), rule.active, QStringLiteral("check"), {}, true),
    };
    return makeForm(isNew ? QStringLiteral("Ново правило за разпределение") : QStringLiteral("Правило „%1“").arg(rule.name),
                    QStringLiteral("разходите по посочените сметки, които стоят на един център (или на никой), се делят "
                                   "между други центрове в справките. Получателите се пишат с кодовете си: ТЪРГ=60; "
                                   "СКЛ=40. Теглата са проценти, площ, брой служители или друго; при ключ по приходи или "
                                   "по собствени разходи теглата се смятат за периода и се пишат само кодовете."),
                    QStringLiteral("Запиши"), fields);
}

// The branches mirror the list of kinds in reportForms, and a new form needs an entry in both. A
// kind that matches no branch gives an empty map. The anfeature form is the one that gets no
// argument.
QVariantMap describeReportForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("report"))
        return reportForm(ctx, key.argument);
    if (key.kind == QLatin1String("reportdel"))
        return reportDeleteForm(ctx, key.argument);
    if (key.kind == QLatin1String("anfeature"))
        return featureForm(ctx);
    if (key.kind == QLatin1String("project"))
        return projectForm(ctx, key.argument);
    if (key.kind == QLatin1String("budgetline"))
        return budgetLineForm(ctx, key.argument);
    if (key.kind == QLatin1String("recognise"))
        return recogniseForm(ctx, key.argument);
    if (key.kind == QLatin1String("allocrule"))
        return allocationForm(ctx, key.argument);
    if (key.kind == QLatin1String("repsched"))
        return scheduleForm(ctx, key.argument);
    if (key.kind == QLatin1String("repsend"))
        return sendForm(ctx, key.argument);
    return {};
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// C++ runs this initialisation once, even if several threads make the first call together. The
// kinds are one string split at single spaces: the space after budgetline is needed, as the two
// literals are joined and would otherwise make one word of budgetline and recognise. A doubled
// space would add an empty kind.
const AreaForms &reportForms()
{
    static const AreaForms forms{QStringLiteral("report reportdel repsched repsend anfeature project budgetline "
                                                "recognise allocrule")
                                     .split(QLatin1Char(' ')),
                                 describeReportForm};
    return forms;
}

} // namespace tolmo::forms
