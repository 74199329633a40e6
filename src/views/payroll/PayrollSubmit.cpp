#include "views/payroll/PayrollForms.h"

#include "views/forms/FormSubmit.h"

#include "data/Database.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/payroll/PayrollViews.h"
#include "services/common/CountText.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

// A whole number stored as a 32-bit int; anything else is 0, which the
// service then refuses in its own words.
int wholeNumberOf(const QVariantMap &values, const QString &key)
{
    return formInt(values, key).value_or(0);
}

QVariantMap submitEmployee(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<Money> salary = Money::parse(formValue(values, QStringLiteral("salary")));
    if (!salary)
        return errorResult(QStringLiteral("Невалидна заплата."));
    const QString leftText = formValue(values, QStringLiteral("left"));
    const QDate left = parseFormDate(leftText);
    if (!leftText.isEmpty() && !left.isValid())
        return errorResult(QStringLiteral("Датата на напускане е във вид дд.мм.гггг."));
    Employee e;
    e.id = argument == QLatin1String("new") ? 0 : idOf(argument);
    e.name = formValue(values, QStringLiteral("name"));
    e.egn = formValue(values, QStringLiteral("egn"));
    e.position = formValue(values, QStringLiteral("position"));
    e.contract = formValue(values, QStringLiteral("contract"));
    e.hiredOn = parseFormDate(formValue(values, QStringLiteral("hired")));
    e.leftOn = left;
    e.salary = *salary;
    e.iban = formValue(values, QStringLiteral("iban"));
    if (values.contains(QStringLiteral("hours")))
        e.hoursPerDay = wholeNumberOf(values, QStringLiteral("hours"));
    return finishResult(ctx, PayrollService(ctx.db, ctx.user).saveEmployee(e),
                        QStringLiteral("Служителят %1 е записан.").arg(e.name));
}

QVariantMap submitEmployeeFile(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    // The earlier service as years, months and days; a length in years
    // ("7,5") is still taken where a caller gives one.
    std::optional<Decimal> seniority = optionalDecimal(values, QStringLiteral("seniority"));
    if (!seniority)
        return errorResult(QStringLiteral("Стажът е число в години."));
    if (!values.contains(QStringLiteral("seniority"))) {
        const auto part = [&values](const char *key) -> std::optional<int> {
            const QString text = formValue(values, QLatin1String(key));
            return text.isEmpty() ? std::optional<int>(0) : formInt(values, QLatin1String(key));
        };
        const std::optional<int> years = part("seniorityYears");
        const std::optional<int> months = part("seniorityMonths");
        const std::optional<int> days = part("seniorityDays");
        if (!years || !months || !days || *years < 0 || *years > 60 || *months < 0 || *months > 11 || *days < 0 || *days > 29)
            return errorResult(QStringLiteral("Стажът е в години, месеци (до 11) и дни (до 29)."));
        seniority = ServiceLength{*years, *months, *days}.toYears();
    }
    EmployeeFile file;
    file.contractKind = formValue(values, QStringLiteral("kind"));
    file.insuranceProfile = formValue(values, QStringLiteral("profile"));
    file.contractNo = formValue(values, QStringLiteral("contractNo"));
    file.contractDate = parseFormDate(formValue(values, QStringLiteral("contractDate")));
    file.birthDate = parseFormDate(formValue(values, QStringLiteral("birth")));
    file.seniority = *seniority;
    file.leaveDays = wholeNumberOf(values, QStringLiteral("leave"));
    file.hoursPerDay = wholeNumberOf(values, QStringLiteral("hours"));
    file.centreValueId = formId(values, QStringLiteral("centre"));
    file.disability = formFlag(values, QStringLiteral("disability"));
    file.phone = formValue(values, QStringLiteral("phone"));
    file.email = formValue(values, QStringLiteral("email"));
    file.address = formValue(values, QStringLiteral("address"));
    const qint64 id = idOf(argument);
    const HrService hr(ctx.db, ctx.user);
    // The file and the insurance mark are one answer of the form: either
    // both are kept or neither.
    IdResult result;
    try {
        Transaction tx(ctx.db);
        result = hr.setFile(id, file);
        const bool insured = formFlag(values, QStringLiteral("insuredElsewhere"));
        // An unchanged mark leaves no audit entry of a change.
        if (result.ok() && values.contains(QStringLiteral("insuredElsewhere"))
            && (ctx.db.scalar(QStringLiteral("SELECT insured_elsewhere FROM employees WHERE id = ?"), {id}).toInt() != 0)
                   != insured)
            result = hr.setInsuredElsewhere(id, insured);
        if (result.ok())
            tx.commit();
    } catch (const DbError &e) {
        result = IdResult::failure(e.message);
    }
    return resultWithGo(ctx, result, QStringLiteral("Досието е записано."), QStringLiteral("hr.f:") + argument);
}

QVariantMap submitAgreement(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<Money> salary = Money::parse(formValue(values, QStringLiteral("salary")));
    if (!salary)
        return errorResult(QStringLiteral("Невалидна сума."));
    Agreement a;
    a.employeeId = idOf(argument);
    a.changeDate = parseFormDate(formValue(values, QStringLiteral("date")));
    a.position = formValue(values, QStringLiteral("position"));
    a.salary = *salary;
    a.note = formValue(values, QStringLiteral("note"));
    return resultWithGo(ctx, HrService(ctx.db, ctx.user).addAgreement(a), QStringLiteral("Споразумението е записано."),
                        QStringLiteral("hr.f:") + argument);
}

QVariantMap submitAbsence(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    Absence a;
    a.employeeId = formId(values, QStringLiteral("employee"));
    a.kind = formValue(values, QStringLiteral("what"));
    a.from = parseFormDate(formValue(values, QStringLiteral("from")));
    a.to = parseFormDate(formValue(values, QStringLiteral("to")));
    a.note = formValue(values, QStringLiteral("note"));
    // The cause is a sick note's; another absence keeps the general one.
    if (a.kind == QLatin1String("sick") && !formValue(values, QStringLiteral("cause")).isEmpty())
        a.cause = formValue(values, QStringLiteral("cause"));
    return resultWithGo(ctx, HrService(ctx.db, ctx.user).addAbsence(a), QStringLiteral("Отсъствието е записано."),
                        argument == QLatin1String("new") ? QStringLiteral("hr.ab") : QStringLiteral("hr.f:") + argument);
}

QVariantMap submitPayEntry(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Decimal> hours = optionalDecimal(values, QStringLiteral("hours"));
    const std::optional<Money> amount = optionalMoney(values, QStringLiteral("amount"));
    if (!hours || !amount)
        return errorResult(QStringLiteral("Въведете часовете или сумата като числа."));
    PayEntry p;
    p.employeeId = formId(values, QStringLiteral("employee"));
    p.year = ctx.period.year();
    p.month = ctx.period.month();
    p.elementCode = formValue(values, QStringLiteral("element"));
    p.quantity = *hours;
    p.amount = *amount;
    p.note = formValue(values, QStringLiteral("note"));
    p.country = formValue(values, QStringLiteral("country"));
    const QString tripFrom = formValue(values, QStringLiteral("tripFrom"));
    p.tripFrom = parseFormDate(tripFrom);
    if (!tripFrom.isEmpty() && !p.tripFrom.isValid())
        return errorResult(QStringLiteral("Въведете първия ден на командировката като дата (дд.мм.гггг)."));
    return resultWithGo(ctx, HrService(ctx.db, ctx.user).addEntry(p), QStringLiteral("Записът е добавен."), QStringLiteral("hr.pe"));
}

QVariantMap submitIncomeElsewhere(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Money> amount = optionalMoney(values, QStringLiteral("amount"));
    if (!amount || amount->cents < 1)
        return errorResult(QStringLiteral("Въведете осигурителния доход при другите осигурители като сума."));
    IncomeElsewhere income;
    income.employeeId = formId(values, QStringLiteral("employee"));
    income.year = ctx.period.year();
    income.month = ctx.period.month();
    income.insurable = *amount;
    income.note = formValue(values, QStringLiteral("note"));
    return resultWithGo(ctx, HrService(ctx.db, ctx.user).addIncomeElsewhere(income), QStringLiteral("Доходът е записан."),
                        QStringLiteral("hr.pe"));
}

QVariantMap submitPayElement(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Decimal> rate = optionalDecimal(values, QStringLiteral("rate"));
    if (!rate)
        return errorResult(QStringLiteral("Увеличението или сумата за час е число."));
    const std::optional<Decimal> freeNorms = optionalDecimal(values, QStringLiteral("freeNorms"));
    if (!freeNorms)
        return errorResult(QStringLiteral("Свободната сума на ден е число дневни пари, например 2."));
    PayElement e;
    e.code = formValue(values, QStringLiteral("code"));
    e.name = formValue(values, QStringLiteral("name"));
    e.kind = formValue(values, QStringLiteral("what"));
    e.calc = formValue(values, QStringLiteral("calc"));
    e.rate = *rate;
    e.account = formValue(values, QStringLiteral("account"));
    e.basis.clear();
    e.active = formFlag(values, QStringLiteral("active"));
    e.permanent = formFlag(values, QStringLiteral("permanent"));
    e.taxable = !values.contains(QStringLiteral("taxable")) || formFlag(values, QStringLiteral("taxable"));
    e.insurable = !values.contains(QStringLiteral("insurable")) || formFlag(values, QStringLiteral("insurable"));
    e.freeNorms = *freeNorms;
    return resultWithGo(ctx, HrService(ctx.db, ctx.user).saveElement(e), QStringLiteral("Елементът е записан."), QStringLiteral("hr.pe"));
}

QVariantMap submitInsuranceProfile(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Decimal> employee = optionalDecimal(values, QStringLiteral("employee"));
    const std::optional<Decimal> employer = optionalDecimal(values, QStringLiteral("employer"));
    if (!employee || !employer)
        return errorResult(QStringLiteral("Вноските са числа в проценти."));
    return resultWithGo(ctx,
                        HrService(ctx.db, ctx.user)
                            .saveProfile(formValue(values, QStringLiteral("code")), formValue(values, QStringLiteral("name")), *employee,
                                         *employer, parseFormDate(formValue(values, QStringLiteral("from")))),
                        QStringLiteral("Видът осигурен е записан."), QStringLiteral("hr.ip"));
}

QVariantMap submitPerDiemNorm(const SubmitContext &ctx, const QVariantMap &values)
{
    const std::optional<Decimal> amount = optionalDecimal(values, QStringLiteral("amount"));
    if (!amount)
        return errorResult(QStringLiteral("Нормата на ден е число: „35“ или „37,50“."));
    return resultWithGo(ctx,
                        PayrollService(ctx.db, ctx.user)
                            .savePerDiemNorm(formValue(values, QStringLiteral("code")), formValue(values, QStringLiteral("name")),
                                             parseFormDate(formValue(values, QStringLiteral("from"))), *amount,
                                             formValue(values, QStringLiteral("currency"))),
                        QStringLiteral("Нормата на дневните пари е записана."), QStringLiteral("hr.pd"));
}

QVariantMap submitLeaveProvision(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const bool post = formFlag(values, QStringLiteral("post"));
    const QDate date = QDate(ctx.period.year(), ctx.period.month(), 1).addMonths(1).addDays(-1);
    bool numeric = false;
    const int year = argument.trimmed().toInt(&numeric);
    return resultWithGo(ctx,
                        HrService(ctx.db, ctx.user)
                            .accrueLeaveProvision(numeric ? year : 0, date, formValue(values, QStringLiteral("pay")),
                                                  formValue(values, QStringLiteral("insurance")),
                                                  formValue(values, QStringLiteral("provision")), post),
                        post ? QStringLiteral("Провизията е осчетоводена.")
                             : QStringLiteral("Мемориалният ордер е чернова в „Операции“."),
                        QStringLiteral("hr.lv"));
}

QVariantMap submitTermination(const SubmitContext &ctx, const QString &argument, const QVariantMap &values)
{
    const std::optional<Decimal> notice = optionalDecimal(values, QStringLiteral("notice"));
    const std::optional<Decimal> other = optionalDecimal(values, QStringLiteral("other"));
    const QString dateText = formValue(values, QStringLiteral("date")).trimmed();
    const QDate date = parseFormDate(dateText);
    if (!notice || !other || !date.isValid())
        return errorResult(QStringLiteral("Въведете датата и месеците като числа."));
    const TerminationPay pay = HrService(ctx.db, ctx.user).termination(idOf(argument), date, *notice, *other);
    // Each figure says what it rests on: the leave on a day's gross, the
    // compensations on the month before the leaving month.
    const QString monthBefore = QDate(date.year(), date.month(), 1).addMonths(-1).toString(QStringLiteral("MM.yyyy"));
    QString leaveBasis;
    if (pay.unusedDays > 0)
        leaveBasis = pay.dayRateMonth.isValid()
                         ? QStringLiteral(" (по %1 на ден – среднодневното брутно за %2)")
                               .arg(pay.dayRate.toString(), pay.dayRateMonth.toString(QStringLiteral("MM.yyyy")))
                         : QStringLiteral(" (по %1 на ден – заплатата, разделена на работните дни на %2)")
                               .arg(pay.dayRate.toString(), monthBefore);
    const QString grossBasis = pay.grossPosted
                                   ? QStringLiteral("при брутно %1 за месеца преди").arg(pay.gross.toString())
                                   : QStringLiteral("при заплата %1 (за %2 няма осчетоводена ведомост)")
                                         .arg(pay.gross.toString(), monthBefore);
    const QString message =
        QStringLiteral("Обезщетения към %1: за %2 неизползван отпуск %3%4, за предизвестие %5, на друго основание %6; "
                       "общо %7 %8.")
            .arg(dateText, countText(pay.unusedDays, QStringLiteral("ден"), QStringLiteral("дни")), pay.leavePay.toString(),
                 leaveBasis, pay.notice.toString(), pay.other.toString(), (pay.leavePay + pay.notice + pay.other).toString(),
                 grossBasis);
    ctx.notify(message);
    return formResult(IdResult::success(), message);
}

} // namespace

std::optional<QVariantMap> tolmo::forms::submitPayrollForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values)
{
    if (key.kind == QLatin1String("employee"))
        return submitEmployee(ctx, key.argument, values);
    if (key.kind == QLatin1String("empfile"))
        return submitEmployeeFile(ctx, key.argument, values);
    if (key.kind == QLatin1String("agreement"))
        return submitAgreement(ctx, key.argument, values);
    if (key.kind == QLatin1String("absence"))
        return submitAbsence(ctx, key.argument, values);
    if (key.kind == QLatin1String("payentry"))
        return submitPayEntry(ctx, values);
    if (key.kind == QLatin1String("payelement"))
        return submitPayElement(ctx, values);
    if (key.kind == QLatin1String("elsewhere"))
        return submitIncomeElsewhere(ctx, values);
    if (key.kind == QLatin1String("insprofile"))
        return submitInsuranceProfile(ctx, values);
    if (key.kind == QLatin1String("perdiem"))
        return submitPerDiemNorm(ctx, values);
    if (key.kind == QLatin1String("leaveprov"))
        return submitLeaveProvision(ctx, key.argument, values);
    if (key.kind == QLatin1String("termination"))
        return submitTermination(ctx, key.argument, values);
    if (key.kind == QLatin1String("tzpb"))
        return finishResult(ctx, PayrollService(ctx.db, ctx.user).setTzpbRate(formValue(values, QStringLiteral("rate"))),
                            QStringLiteral("Вноската за ТЗПБ е записана. Ведомостта на отворените месеци се изчислява с нея."));
    return std::nullopt;
}
