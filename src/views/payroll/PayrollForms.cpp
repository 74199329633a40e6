#include "views/payroll/PayrollForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/forms/FormBuilders.h"
#include "views/forms/FormOptions.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace tolmo::forms {

namespace {

// What the personnel forms share: the employees still at work in the
// current period, the one the key names and the dates the forms propose.
struct PersonnelPrelude {
    QVariantList activeOptions;
    QString firstActive;
    QDate periodStart;
    QDate monthEnd;
    QDate defaultDate;
    std::optional<Employee> named;
};

PersonnelPrelude personnelPrelude(const FormContext &ctx, const QString &argument)
{
    PersonnelPrelude p;
    p.periodStart = QDate(ctx.period.year(), ctx.period.month(), 1);
    p.monthEnd = p.periodStart.addMonths(1).addDays(-1);
    const QDate today = ctx.today.isValid() ? ctx.today : QDate::currentDate();
    p.defaultDate = today < p.monthEnd ? today : p.monthEnd;
    const qint64 id = idOf(argument);
    for (const Employee &e : PayrollService(ctx.db, ctx.user).employees()) {
        if (!e.leftOn.isValid() || e.leftOn >= p.periodStart)
            p.activeOptions.append(makeOption(QString::number(e.id), e.name));
        if (id != 0 && e.id == id)
            p.named = e;
    }
    if (!p.activeOptions.isEmpty())
        p.firstActive = p.activeOptions.first().toMap().value(QStringLiteral("value")).toString();
    return p;
}

QVariantMap goneEmployeeForm(const QString &title)
{
    return makeForm(title, QStringLiteral("служителят вече не съществува"), QStringLiteral("Затвори"), {});
}

QVariantMap employeeForm(const FormContext &ctx, const QString &argument)
{
    Employee e;
    e.hiredOn = QDate(ctx.period.year(), ctx.period.month(), 1);
    bool taken = false;
    if (argument != QLatin1String("new")) {
        for (const Employee &stored : PayrollService(ctx.db, ctx.user).employees()) {
            if (QString::number(stored.id) == argument) {
                e = stored;
                taken = true;
                break;
            }
        }
    }
    const QVariantList contracts{makeOption(QStringLiteral("Трудов договор"), QStringLiteral("Трудов договор")),
                                 makeOption(QStringLiteral("Договор за управление"), QStringLiteral("Договор за управление")),
                                 makeOption(QStringLiteral("Граждански договор"), QStringLiteral("Граждански договор"))};
    QVariantMap left = placeholderField(QStringLiteral("left"), QStringLiteral("Напуснал на"), dateText(e.leftOn),
                                        QStringLiteral("празно, ако работи"));
    QVariantList fields{makeField(QStringLiteral("name"), QStringLiteral("Име"), e.name, QStringLiteral("text")),
                        makeField(QStringLiteral("egn"), QStringLiteral("ЕГН"), e.egn, QStringLiteral("text"), {}, true),
                        makeField(QStringLiteral("position"), QStringLiteral("Длъжност"), e.position, QStringLiteral("text"), {}, true),
                        makeField(QStringLiteral("contract"), QStringLiteral("Договор"), e.contract, QStringLiteral("combo"), contracts, true),
                        makeField(QStringLiteral("salary"), QStringLiteral("Основна заплата"),
                                  e.salary.cents == 0 ? QString() : e.salary.toString(), QStringLiteral("text"), {}, true)};
    // The working day of a new employee decides the least salary; later it
    // is changed in the personnel file.
    if (!taken)
        fields.append(makeField(QStringLiteral("hours"), QStringLiteral("Работен ден, часа"), QString::number(e.hoursPerDay),
                                QStringLiteral("text"), {}, true));
    fields << dateField(QStringLiteral("hired"), QStringLiteral("Постъпил на"), dateText(e.hiredOn)) << left
           << makeField(QStringLiteral("iban"), QStringLiteral("IBAN за заплатата"), e.iban, QStringLiteral("text"));
    return makeForm(taken ? e.name : QStringLiteral("Нов служител"),
                    QStringLiteral("заплатата е за пълен месец; отсъствията не се отчитат"), QStringLiteral("Запиши"), fields);
}

QVariantMap employeeFileForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, argument);
    if (!p.named)
        return goneEmployeeForm(QStringLiteral("Досие"));
    const Employee &e = *p.named;
    QVariantList profiles;
    for (const InsuranceProfile &profile : HrService(ctx.db, ctx.user).profiles(p.monthEnd)) {
        if (profile.code != QLatin1String("CIV"))
            profiles.append(makeOption(profile.code, profile.name));
    }
    QVariantList centres{makeOption(QStringLiteral("0"), QStringLiteral("—"))};
    QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT v.id, d.name || ' · ' || v.code || ' ' || v.name FROM dimension_values v "
                                             "JOIN dimensions d ON d.id = v.dimension_id WHERE v.active = 1 AND d.active = 1 "
                                             "ORDER BY d.sort, v.code"));
    while (q.next())
        centres.append(makeOption(q.value(0).toString(), q.value(1).toString()));
    const QVariantList kinds{makeOption(QStringLiteral("labour"), QStringLiteral("Трудов договор")),
                             makeOption(QStringLiteral("management"), QStringLiteral("Договор за управление и контрол")),
                             makeOption(QStringLiteral("civil"), QStringLiteral("Граждански договор"))};
    // The earlier service in years, months and days, as the labour book
    // and the service certificates state it.
    const ServiceLength prior = ServiceLength::ofYears(e.seniority);
    const auto serviceText = [&prior](int n) {
        return prior.years == 0 && prior.months == 0 && prior.days == 0 ? QString() : QString::number(n);
    };
    return makeForm(QStringLiteral("Досие на ") + e.name,
                    QStringLiteral("видът на договора и на осигуряването определят вноските; по граждански договор на осигурен на друго "
                                   "основание вноски се дължат и под минималната работна заплата; стажът преди тази работа е за "
                                   "допълнителното възнаграждение; разходният център получава заплатата и осигуровките при "
                                   "осчетоводяването"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("kind"), QStringLiteral("Договор"), e.contractKind, QStringLiteral("combo"), kinds, true),
                     makeField(QStringLiteral("profile"), QStringLiteral("Вид осигурен"),
                               e.insuranceProfile == QLatin1String("CIV") ? QStringLiteral("T3") : e.insuranceProfile,
                               QStringLiteral("combo"), profiles, true),
                     makeField(QStringLiteral("contractNo"), QStringLiteral("Договор №"), e.contractNo, QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("contractDate"), QStringLiteral("от дата"), dateText(e.contractDate)),
                     dateField(QStringLiteral("birth"), QStringLiteral("Дата на раждане"), dateText(e.birthDate)),
                     makeField(QStringLiteral("seniorityYears"), QStringLiteral("Стаж преди тази работа, години"),
                               serviceText(prior.years), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("seniorityMonths"), QStringLiteral("Стаж преди тази работа, месеци"), serviceText(prior.months),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("seniorityDays"), QStringLiteral("Стаж преди тази работа, дни"), serviceText(prior.days),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("leave"), QStringLiteral("Платен отпуск годишно, дни"), QString::number(e.leaveDays),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("hours"), QStringLiteral("Работен ден, часа"), QString::number(e.hoursPerDay),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("centre"), QStringLiteral("Разходен център"), QString::number(e.centreValueId),
                               QStringLiteral("combo"), centres),
                     makeField(QStringLiteral("disability"), QStringLiteral("Намалена работоспособност 50 % и повече"), e.disability,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("insuredElsewhere"),
                               QStringLiteral("Осигурен на друго основание (при граждански договор)"), e.insuredElsewhere,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("phone"), QStringLiteral("Телефон"), e.phone, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("email"), QStringLiteral("Електронна поща"), e.email, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("address"), QStringLiteral("Адрес"), e.address, QStringLiteral("text"))});
}

QVariantMap agreementForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, argument);
    if (!p.named)
        return goneEmployeeForm(QStringLiteral("Допълнително споразумение"));
    const Employee &e = *p.named;
    const Money salary = PayrollService(ctx.db, ctx.user).salaryAt(e, p.monthEnd);
    return makeForm(QStringLiteral("Допълнително споразумение с ") + e.name,
                    QStringLiteral("новата заплата важи от датата нататък; предишните месеци не се променят"), QStringLiteral("Запиши"),
                    {dateField(QStringLiteral("date"), QStringLiteral("В сила от"), dateText(p.periodStart)),
                     makeField(QStringLiteral("salary"), QStringLiteral("Основна заплата, EUR"), salary.toString(), QStringLiteral("text"),
                               {}, true),
                     makeField(QStringLiteral("position"), QStringLiteral("Длъжност"), e.position, QStringLiteral("text")),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), QStringLiteral("text"))});
}

QVariantMap tzpbForm(const FormContext &ctx)
{
    // The form is where the rate is set, so it opens also while none is.
    QString rate;
    try {
        rate = PayrollService(ctx.db, ctx.user).tzpbRate().toString();
    } catch (const DbError &) {
        rate.clear();
    }
    return makeForm(QStringLiteral("Вноска за фонд „Трудова злополука и професионална болест“"),
                    QStringLiteral("от 0,4 до 1,1 % според основната икономическа дейност на фирмата (приложения № 2 и 2А към "
                                   "ЗБДОО); за сметка на работодателя"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("rate"), QStringLiteral("Вноска, %"), rate, QStringLiteral("text"), {}, true)});
}

QVariantMap absenceForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, argument);
    const QVariantList kinds{makeOption(QStringLiteral("paid_leave"), QStringLiteral("Платен отпуск")),
                             makeOption(QStringLiteral("unpaid_leave"), QStringLiteral("Неплатен отпуск")),
                             makeOption(QStringLiteral("sick"), QStringLiteral("Болничен")),
                             makeOption(QStringLiteral("maternity"), QStringLiteral("Майчинство"))};
    QVariantList causes;
    for (const auto &[code, title] : HrService::sickCauses())
        causes.append(makeOption(code, title));
    const QString chosen = p.named ? QString::number(p.named->id) : p.firstActive;
    return makeForm(QStringLiteral("Отсъствие"),
                    QStringLiteral("платеният отпуск се плаща по средното дневно възнаграждение (КТ, чл. 177); от болничния "
                                   "работодателят плаща първите два работни дни по 70 % (КСО, чл. 40, ал. 5), останалите са "
                                   "обезщетение от НОИ и не са във ведомостта"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("employee"), QStringLiteral("Служител"), chosen, QStringLiteral("combo"), p.activeOptions),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), QStringLiteral("paid_leave"), QStringLiteral("combo"), kinds),
                     makeField(QStringLiteral("cause"), QStringLiteral("Причина на болничния"), QStringLiteral("general"),
                               QStringLiteral("combo"), causes),
                     dateField(QStringLiteral("from"), QStringLiteral("От"), dateText(p.defaultDate)),
                     dateField(QStringLiteral("to"), QStringLiteral("До"), dateText(p.defaultDate)),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка (номер на болничния лист, заповед)"), QString(),
                               QStringLiteral("text"))});
}

QVariantMap payEntryForm(const FormContext &ctx)
{
    const PersonnelPrelude p = personnelPrelude(ctx, QString());
    QVariantList elements;
    for (const PayElement &e : HrService(ctx.db, ctx.user).elements(true))
        elements.append(makeOption(e.code, QStringLiteral("%1 · %2").arg(e.code, e.name)));
    const QString firstElement = elements.isEmpty() ? QString() : elements.first().toMap().value(QStringLiteral("value")).toString();
    // Per diems of a trip abroad are free up to the norm of its country.
    QVariantList countries{makeOption(QString(), QStringLiteral("в страната"))};
    for (const auto &[code, name] : PayrollService(ctx.db, ctx.user).perDiemCountries())
        countries.append(makeOption(code, QStringLiteral("в чужбина: %1").arg(name)));
    return makeForm(QStringLiteral("Запис за %1").arg(p.periodStart.toString(QStringLiteral("MM.yyyy"))),
                    QStringLiteral("за извънреден и нощен труд се въвеждат часове; за бонуси и удръжки се въвежда сума"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("employee"), QStringLiteral("Служител"), p.firstActive, QStringLiteral("combo"),
                               p.activeOptions),
                     makeField(QStringLiteral("element"), QStringLiteral("Елемент"), firstElement, QStringLiteral("combo"), elements),
                     makeField(QStringLiteral("hours"), QStringLiteral("Часове (за дневните пари: дни)"), QString(),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("amount"), QStringLiteral("Сума, EUR"), QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("country"), QStringLiteral("Командировка (за дневните пари)"), QString(),
                               QStringLiteral("combo"), countries),
                     dateField(QStringLiteral("tripFrom"), QStringLiteral("Първи ден на командировката в чужбина"), QString()),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), QStringLiteral("text"))});
}

// The insurable income a person has with other insurers in the month of
// the screen, as the person declares it.
QVariantMap incomeElsewhereForm(const FormContext &ctx)
{
    const PersonnelPrelude p = personnelPrelude(ctx, QString());
    return makeForm(QStringLiteral("Доход при други осигурители за %1").arg(p.periodStart.toString(QStringLiteral("MM.yyyy"))),
                    QStringLiteral("осигурителният доход, който лицето декларира при други осигурители през месеца: вноските "
                                   "тук се правят до максималния осигурителен доход заедно с него (КСО, чл. 6, ал. 10), а "
                                   "гражданският договор на лицето се осигурява"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("employee"), QStringLiteral("Служител"), p.firstActive, QStringLiteral("combo"),
                               p.activeOptions),
                     makeField(QStringLiteral("amount"), QStringLiteral("Осигурителен доход, EUR"), QString(), QStringLiteral("text")),
                     makeField(QStringLiteral("note"), QStringLiteral("Бележка"), QString(), QStringLiteral("text"))});
}

QVariantMap payElementForm(const FormContext &ctx, const QString &argument)
{
    PayElement element;
    element.active = true;
    bool taken = false;
    for (const PayElement &e : HrService(ctx.db, ctx.user).elements(false)) {
        if (e.code == argument) {
            element = e;
            taken = true;
            break;
        }
    }
    // A deduction goes to a liability, an earning of its own to an expense
    // such as the travel expenses: the list offers both.
    QVariantList accounts{makeOption(QString(), QStringLiteral("—"))};
    accounts.append(accountOptions(ctx.db, false));
    return makeForm(taken ? QStringLiteral("Елемент %1").arg(element.code) : QStringLiteral("Нов елемент на заплатата"),
                    QStringLiteral("начисление или удръжка. Извънредният труд е часове по часовата заплата с увеличение в "
                                   "проценти; нощният труд е часове по сума за час, определена от фирмата; удръжката има сметка, "
                                   "по която се отнася. Само начисленията с постоянен характер влизат във възнаграждението за "
                                   "платен отпуск. Начисление със своя сметка, като дневните пари, е разход по нея, не за заплати."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("code"), QStringLiteral("Код"), element.code, QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("what"), QStringLiteral("Вид"), element.kind, QStringLiteral("combo"),
                               {makeOption(QStringLiteral("earning"), QStringLiteral("Начисление")),
                                makeOption(QStringLiteral("deduction"), QStringLiteral("Удръжка"))},
                               true),
                     makeField(QStringLiteral("name"), QStringLiteral("Наименование"), element.name, QStringLiteral("text")),
                     makeField(QStringLiteral("calc"), QStringLiteral("Изчисляване"), element.calc, QStringLiteral("combo"),
                               {makeOption(QStringLiteral("fixed"), QStringLiteral("Сума")),
                                makeOption(QStringLiteral("overtime"), QStringLiteral("Часове по часовата заплата с увеличение")),
                                makeOption(QStringLiteral("hourly"), QStringLiteral("Часове по сума за час"))},
                               true),
                     makeField(QStringLiteral("rate"), QStringLiteral("Увеличение, % или сума за час"),
                               element.rate.value == 0 ? QString() : element.rate.toString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("account"),
                               QStringLiteral("Сметка на удръжката, или на разхода за начисление извън заплатите (дневните пари: 609)"),
                               element.account, QStringLiteral("combo"),
                               accounts, true),
                     makeField(QStringLiteral("permanent"), QStringLiteral("с постоянен характер"), element.permanent,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("taxable"), QStringLiteral("облага се с данък"), element.taxable,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("insurable"), QStringLiteral("осигурява се"), element.insurable,
                               QStringLiteral("check"), {}, true),
                     makeField(QStringLiteral("freeNorms"),
                               QStringLiteral("Свободна сума на ден, в дневни пари по наредбата (2 за командировъчните)"),
                               element.freeNorms.value == 0 ? QString() : element.freeNorms.toString(), QStringLiteral("text"), {},
                               true),
                     makeField(QStringLiteral("active"), QStringLiteral("Използва се"), element.active, QStringLiteral("check"), {},
                               true)});
}

QVariantMap insuranceProfileForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, QString());
    InsuranceProfile profile;
    for (const InsuranceProfile &stored : HrService(ctx.db, ctx.user).profiles(p.monthEnd)) {
        if (stored.code == argument) {
            profile = stored;
            break;
        }
    }
    const bool taken = !profile.code.isEmpty();
    return makeForm(taken ? profile.name : QStringLiteral("Нов вид осигурен"),
                    QStringLiteral("вноските се взимат от таблицата на НАП за съответния ред: за сметка на лицето и за сметка на "
                                   "работодателя без вноската за трудова злополука"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("code"), QStringLiteral("Код"), profile.code, QStringLiteral("text"), {}, true),
                     dateField(QStringLiteral("from"), QStringLiteral("В сила от"), dateText(QDate(p.periodStart.year(), 1, 1))),
                     makeField(QStringLiteral("name"), QStringLiteral("Наименование"), profile.name, QStringLiteral("text")),
                     makeField(QStringLiteral("employee"), QStringLiteral("За сметка на лицето, %"),
                               profile.ratesSet ? profile.employeeRate.toString() : QString(), QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("employer"), QStringLiteral("За сметка на работодателя, %"),
                               profile.ratesSet ? profile.employerRate.toString() : QString(), QStringLiteral("text"), {}, true)});
}

// A country's norm of per diems abroad: a new country, or a new norm from a
// date of one listed.
QVariantMap perDiemNormForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, QString());
    QString name;
    for (const auto &[code, title] : PayrollService(ctx.db, ctx.user).perDiemCountries()) {
        if (code == argument)
            name = title;
    }
    const bool taken = !name.isEmpty();
    const std::optional<QString> norm =
        taken ? legal::value(ctx.db, QStringLiteral("payroll.per_diem_abroad.") + argument, p.monthEnd) : std::nullopt;
    const QStringList parts = norm ? norm->simplified().split(QLatin1Char(' ')) : QStringList();
    return makeForm(taken ? QStringLiteral("Дневни пари в чужбина: %1").arg(name) : QStringLiteral("Нова държава за дневни пари"),
                    QStringLiteral("нормата на ден по приложение № 2 към Наредбата за служебните командировки и специализации в "
                                   "чужбина, във валутата, в която е дадена там; от датата нататък важи новата норма"),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("code"), QStringLiteral("Код на държавата (ISO 3166)"), argument == QLatin1String("new") ? QString() : argument,
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("name"), QStringLiteral("Държава"), name, QStringLiteral("text")),
                     dateField(QStringLiteral("from"), QStringLiteral("В сила от"), dateText(QDate(p.periodStart.year(), 1, 1))),
                     makeField(QStringLiteral("amount"), QStringLiteral("Норма на ден"), QString(parts.value(0)).replace(QLatin1Char('.'), QLatin1Char(',')),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("currency"), QStringLiteral("Валута"), parts.value(1, QStringLiteral("EUR")),
                               QStringLiteral("text"), {}, true)});
}

QVariantMap terminationForm(const FormContext &ctx, const QString &argument)
{
    const PersonnelPrelude p = personnelPrelude(ctx, argument);
    if (!p.named)
        return goneEmployeeForm(QStringLiteral("Обезщетения при напускане"));
    QVariantMap date = dateField(QStringLiteral("date"), QStringLiteral("Дата на напускане"), dateText(p.defaultDate));
    date.insert(QStringLiteral("half"), true);
    return makeForm(QStringLiteral("Обезщетения при напускане на ") + p.named->name,
                    QStringLiteral("за неизползвания платен отпуск (КТ, чл. 224) по среднодневното брутно за последния "
                                   "месец преди напускането с поне 10 отработени дни (чл. 177), за неспазено предизвестие "
                                   "(чл. 220) и на друго основание (чл. 222) в месеци брутно възнаграждение от месеца преди "
                                   "(чл. 228). Това е изчисление: сумите се въвеждат във ведомостта като елемент."),
                    QStringLiteral("Изчисли"),
                    {date,
                     makeField(QStringLiteral("notice"), QStringLiteral("Неспазено предизвестие, месеци"), QStringLiteral("0"),
                               QStringLiteral("text"), {}, true),
                     makeField(QStringLiteral("other"), QStringLiteral("На друго основание, месеци"), QStringLiteral("0"),
                               QStringLiteral("text"), {}, true)});
}

QVariantMap leaveProvisionForm(const FormContext &ctx, const QString &argument)
{
    const QVariantList expenses = accountOptions(ctx.db, false);
    return makeForm(QStringLiteral("Провизия за неизползвани отпуски за %1 г.").arg(argument),
                    QStringLiteral("мемориален ордер към края на периода за разликата между провизията сега и вече "
                                   "начислената: заработените и неползвани дни по дневното възнаграждение, с осигуровките "
                                   "за сметка на работодателя"),
                    QStringLiteral("Създай ордера"),
                    {makeField(QStringLiteral("pay"), QStringLiteral("Сметка за разхода за възнаграждения"), QStringLiteral("604"),
                               QStringLiteral("combo"), expenses, true),
                     makeField(QStringLiteral("insurance"), QStringLiteral("Сметка за разхода за осигуровки"),
                               QStringLiteral("605"), QStringLiteral("combo"), expenses, true),
                     makeField(QStringLiteral("provision"), QStringLiteral("Сметка на провизията"), QString(),
                               QStringLiteral("combo"), accountOptions(ctx.db, true), true),
                     makeField(QStringLiteral("post"), QStringLiteral("Осчетоводи веднага"), false, QStringLiteral("check"), {},
                               true)});
}

QVariantMap describePayrollForm(const FormContext &ctx, const FormKey &key)
{
    // The forms show personal numbers and bank accounts: only to those who
    // may see the personnel screens.
    if (!access::can(ctx.db, ctx.user, QStringLiteral("hr.view")))
        return closedForm(QStringLiteral("Няма достъп"), QStringLiteral("Нямате право да преглеждате този раздел (%1).")
                                                             .arg(access::rightTitle(QStringLiteral("hr.view"))));
    if (key.kind == QLatin1String("employee"))
        return employeeForm(ctx, key.argument);
    if (key.kind == QLatin1String("empfile"))
        return employeeFileForm(ctx, key.argument);
    if (key.kind == QLatin1String("agreement"))
        return agreementForm(ctx, key.argument);
    if (key.kind == QLatin1String("tzpb"))
        return tzpbForm(ctx);
    if (key.kind == QLatin1String("absence"))
        return absenceForm(ctx, key.argument);
    if (key.kind == QLatin1String("payentry"))
        return payEntryForm(ctx);
    if (key.kind == QLatin1String("payelement"))
        return payElementForm(ctx, key.argument);
    if (key.kind == QLatin1String("elsewhere"))
        return incomeElsewhereForm(ctx);
    if (key.kind == QLatin1String("insprofile"))
        return insuranceProfileForm(ctx, key.argument);
    if (key.kind == QLatin1String("perdiem"))
        return perDiemNormForm(ctx, key.argument);
    if (key.kind == QLatin1String("termination"))
        return terminationForm(ctx, key.argument);
    if (key.kind == QLatin1String("leaveprov"))
        return leaveProvisionForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &payrollForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("employee"), QStringLiteral("empfile"), QStringLiteral("agreement"),
                                             QStringLiteral("tzpb"), QStringLiteral("absence"), QStringLiteral("payentry"),
                                             QStringLiteral("payelement"), QStringLiteral("insprofile"),
                                             QStringLiteral("termination"), QStringLiteral("leaveprov"), QStringLiteral("elsewhere"),
                                             QStringLiteral("perdiem")},
                                 describePayrollForm};
    return forms;
}

} // namespace tolmo::forms
