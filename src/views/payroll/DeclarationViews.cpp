#include "views/payroll/DeclarationViews.h"

#include "data/Database.h"
#include "services/bank/SalaryFile.h"
#include "services/payroll/DeclarationMonth.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/payroll/PayrollViews.h"
#include "services/common/CountText.h"
#include "services/common/LegalParams.h"

#include <QHash>

#include <algorithm>

namespace tolmo::views {

namespace {

QString declMonthLabel(const QDate &period)
{
    return period.toString(QStringLiteral("MM.yyyy"));
}

// "2026-3": the month as the action keys carry it.
QString yearMonthArg(const QDate &period)
{
    return QStringLiteral("%1-%2").arg(period.year()).arg(period.month());
}

Row declarationRow(const QString &title, const QString &content, const Cell &state, const QString &action, const QString &key,
                   const QString &link = QString())
{
    Row r = plainRow({cell(title, QStringLiteral("bold")), cell(content, QStringLiteral("muted")), state});
    r.action = action;
    r.key = key;
    r.link = link;
    return r;
}

Cell fileStateCell(const std::optional<DeclarationFile> &file)
{
    if (file && file->outdated)
        return cell(QStringLiteral("Променена след подаване"), QStringLiteral("warn"));
    if (file)
        return cell(QStringLiteral("Създаден на %1").arg(file->createdAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                    QStringLiteral("ok"));
    return cell(QStringLiteral("Готова за създаване"), QStringLiteral("muted"));
}

Decimal declRateSum(std::initializer_list<Decimal> rates)
{
    Decimal sum;
    for (const Decimal r : rates)
        sum.value += r.value;
    return sum;
}

QString ratePair(Decimal a, Decimal b)
{
    if (a.value == 0 && b.value == 0)
        return QString();
    return QStringLiteral("%1 + %2").arg(a.toString(), b.toString());
}

QString ratePercent(Decimal x)
{
    return x.value == 0 ? QString() : x.toString() + QStringLiteral(" %");
}

QString amountOrEmpty(Money m)
{
    return m.cents == 0 ? QString() : m.toString();
}

// The year of a view key's argument, or of the period when it names none.
int declYearOf(const Context &ctx)
{
    bool ok = false;
    const int year = ctx.arg.toInt(&ok);
    return ok && year > 2000 ? year : ctx.period.year();
}

} // namespace

Table declarationsView(const Context &ctx)
{
    const int y = ctx.period.year();
    const int m = ctx.period.month();
    const QString label = declMonthLabel(ctx.period);
    const QString ym = yearMonthArg(ctx.period);
    const DeclarationService service(ctx.db, ctx.user);
    const DeclaredMonth payroll = DeclaredMonth::read(ctx.db, y, m);
    const bool posted = payroll.posted;
    const bool hasDocument = payroll.documentId != 0;
    Money net;
    for (const DeclaredLine &l : payroll.lines)
        net += l.net;
    const int lineCount = int(payroll.lines.size());
    const Cell warning = cell(hasDocument ? QStringLiteral("Ведомостта не е осчетоводена") : QStringLiteral("Няма ведомост"),
                              QStringLiteral("warn"));

    const QList<Form1Record> records = service.form1(y, m);
    int missing = 0;
    for (const Form1Record &r : records)
        missing += r.problems.isEmpty() ? 0 : 1;
    const FundTotals funds = service.funds(y, m, QStringLiteral("all"));
    Money contributions;
    for (int i = 0; i < 6; ++i)
        contributions += funds[i];
    Money taxOfMonth;
    for (const Form6Group &g : service.form6Tax(y, m))
        taxOfMonth += g.amounts[6];
    const QDate paid = service.paidOn(y, m);
    const bool ordered = service.paymentsOrdered(y, m);
    QHash<qint64, bool> hasMail;
    for (const Employee &e : PayrollService(ctx.db, ctx.user).employees())
        hasMail.insert(e.id, !e.email.trimmed().isEmpty());
    int withMail = 0;
    for (const DeclaredLine &l : payroll.lines)
        withMail += hasMail.value(l.employeeId) ? 1 : 0;

    Table t;
    t.title = QStringLiteral("Декларации и файлове за %1").arg(label);
    t.subtitle = QStringLiteral("срок: 25-о число на следващия месец");
    t.buttons = {Button{QStringLiteral("Данни за НАП"), QStringLiteral("form:declset:0")},
                 Button{QStringLiteral("Трудови записи"), QStringLiteral("go:hr.etz")},
                 Button{QStringLiteral("Годишен данък"), QStringLiteral("go:hr.at")}};
    t.columns = {tableColumn(QStringLiteral("Документ"), 0, 2, false), tableColumn(QStringLiteral("Съдържание"), 0, 3, false),
                 tableColumn(QStringLiteral("Състояние"), 250, 0, false), tableColumn(QString(), 120, 0, false)};

    t.rows.append(sectionRow(QStringLiteral("Към НАП")));
    // A payroll reversed after its declarations were filed, and not run
    // again: what they declared stands, and the month says so and offers
    // the files that correct them. The contributions are owed on the
    // month's pay whether or not it is accrued (КСО, чл. 6, ал. 3), so the
    // month is to be run again unless nobody worked in it.
    const StandingDeclarations standing = service.standingWithoutPayroll(y, m);
    const Cell reversedAfterFiling = cell(QStringLiteral("Сторнирана след подаване"), QStringLiteral("warn"));
    if (standing.any()) {
        Row r = plainRow({cell(QStringLiteral("Ведомостта за %1 е сторнирана, а подадените декларации стоят. Вноските се дължат и "
                                              "върху неначислените възнаграждения (КСО, чл. 6, ал. 3): изчислете ведомостта "
                                              "отново; само ако през месеца няма осигурен труд, подайте корекциите по-долу.")
                                   .arg(label),
                               QStringLiteral("warn wrap"))});
        t.rows.append(r);
    }
    {
        Cell state = warning;
        if (posted)
            state = missing > 0 ? cell(QStringLiteral("Липсват данни за %1").arg(countText(missing, QStringLiteral("лице"),
                                                                                                     QStringLiteral("лица"))),
                                       QStringLiteral("warn"))
                                : fileStateCell(service.lastFile(QStringLiteral("D1"), y, m));
        if (standing.form1)
            t.rows.append(declarationRow(QStringLiteral("Декларация образец № 1"),
                                         QStringLiteral("корекция: подадените записи се заличават (код „З“) · EMPL2021.TXT"),
                                         reversedAfterFiling, QStringLiteral("Корекция"), QStringLiteral("ui:declFile:d1:") + ym));
        else
            t.rows.append(declarationRow(QStringLiteral("Декларация образец № 1"),
                                         QStringLiteral("данни за %1 · %2")
                                             .arg(countText(records.size(), QStringLiteral("осигурено лице"),
                                                               QStringLiteral("осигурени лица")),
                                                  QStringLiteral("EMPL2021.TXT")),
                                         state, posted && missing == 0 ? QStringLiteral("Файл") : QString(),
                                         QStringLiteral("ui:declFile:d1:") + ym, QStringLiteral("hr.d1")));
    }
    const FundTotals &filed6 = standing.form6;
    const bool form6Stands = std::any_of(filed6.cbegin(), filed6.cend(), [](Money m) { return m.cents != 0; });
    if (form6Stands)
        t.rows.append(declarationRow(QStringLiteral("Декларация образец № 6: вноски"),
                                     QStringLiteral("подадени ДОО %1 · ДЗПО %2 · здравни %3 EUR · корекцията ги нулира")
                                         .arg(filed6[0].toString(), (filed6[2] + filed6[3]).toString(), filed6[4].toString()),
                                     reversedAfterFiling, QStringLiteral("Корекция"), QStringLiteral("ui:declFile:d6:") + ym));
    else
        t.rows.append(declarationRow(QStringLiteral("Декларация образец № 6: вноски"),
                                     QStringLiteral("ДОО %1 · ДЗПО %2 · здравни %3 EUR")
                                         .arg(funds[0].toString(), (funds[2] + funds[3]).toString(), funds[4].toString()),
                                     posted ? fileStateCell(service.lastFile(QStringLiteral("D6"), y, m)) : warning,
                                     posted ? QStringLiteral("Файл") : QString(), QStringLiteral("ui:declFile:d6:") + ym));
    t.rows.append(declarationRow(
        QStringLiteral("Декларация образец № 6: данък"),
        taxOfMonth.cents > 0 ? QStringLiteral("удържан през %1: %2 EUR").arg(label, taxOfMonth.toString())
                             : QStringLiteral("данъкът се декларира за месеца, през който заплатите са изплатени"),
        taxOfMonth.cents > 0 ? fileStateCell(service.lastFile(QStringLiteral("D6TAX"), y, m))
                             : cell(QStringLiteral("Няма изплатени заплати"), QStringLiteral("muted")),
        taxOfMonth.cents > 0 ? QStringLiteral("Файл") : QString(), QStringLiteral("ui:declFile:d6tax:") + ym));

    {
        // The tax withheld on civil contracts is declared by quarter under
        // art. 55, not in Declaration 6: the row shows the quarter of the month.
        const int quarter = (m - 1) / 3 + 1;
        const QDate due = DeclarationService::civilTaxDue(y, quarter, LegalParamService(ctx.db, ctx.user).extraNonWorking(QDate(y, m, 1)));
        Money civilTax;
        const QList<CivilTaxRow> civil = service.civilTax(y, quarter);
        for (const CivilTaxRow &r : civil)
            civilTax += r.tax;
        t.rows.append(declarationRow(
            QStringLiteral("Чл. 55 ЗДДФЛ: граждански договори"),
            civil.isEmpty() ? QStringLiteral("няма изплатени суми по граждански договори през %1 тримесечие").arg(quarter)
                            : QStringLiteral("%1 · данък %2 EUR за %3 тримесечие")
                                  .arg(countText(civil.size(), QStringLiteral("лице"), QStringLiteral("лица")),
                                       civilTax.toString())
                                  .arg(quarter),
            civil.isEmpty() ? cell(QStringLiteral("Няма суми"), QStringLiteral("muted"))
                            : cell(QStringLiteral("срок %1").arg(date(due)), QStringLiteral("muted")),
            civil.isEmpty() ? QString() : QStringLiteral("Файл"), QStringLiteral("ui:declFile:civil:%1-%2").arg(y).arg(quarter)));
        // The payer's account of the sums paid on each civil contract of the
        // month, which the person needs for the annual return.
        int civilPaid = 0;
        if (posted) {
            for (const DeclaredLine &line : payroll.lines)
                civilPaid += line.profile == QLatin1String("CIV") ? 1 : 0;
        }
        if (civilPaid >= 1)
            t.rows.append(declarationRow(QStringLiteral("Сметки за изплатени суми"),
                                         QStringLiteral("по чл. 45, ал. 4 ЗДДФЛ: %1 по граждански договори")
                                             .arg(countText(civilPaid, QStringLiteral("плащане"), QStringLiteral("плащания"))),
                                         cell(QStringLiteral("за всяко плащане"), QStringLiteral("muted")), QStringLiteral("PDF"),
                                         QStringLiteral("ui:declFile:civilacc:") + ym));
    }

    t.rows.append(sectionRow(QStringLiteral("Плащания")));
    t.rows.append(declarationRow(QStringLiteral("Изплащане на заплатите"),
                                 QStringLiteral("за получаване %1 EUR · данък %2 EUR").arg(net.toString(), funds[6].toString()),
                                 !posted ? warning
                                 : paid.isValid() ? cell(QStringLiteral("Изплатени на %1").arg(date(paid)), QStringLiteral("ok"))
                                                  : cell(QStringLiteral("Не е отбелязано"), QStringLiteral("warn")),
                                 posted ? QStringLiteral("Отбележи") : QString(), QStringLiteral("form:paypaid:") + ym));
    {
        Row r = declarationRow(QStringLiteral("Плащания към бюджета"),
                               QStringLiteral("вноски %1 EUR и данък %2 EUR · по сметките на НАП")
                                   .arg(contributions.toString(), funds[6].toString()),
                               !posted  ? warning
                               : ordered ? cell(QStringLiteral("Наредени"), QStringLiteral("ok"))
                                         : cell(QStringLiteral("Не са наредени"), QStringLiteral("muted")),
                               posted && !ordered ? QStringLiteral("Нареди") : QString(), QStringLiteral("declpay:") + ym,
                               QStringLiteral("bank.bp"));
        r.confirmTitle = QStringLiteral("Плащания към бюджета за %1").arg(label);
        r.confirmText = QStringLiteral("Ще бъдат наредени преводи за ДОО, ДЗПО, здравни вноски и данък. Те влизат в следващия SEPA "
                                       "файл за банката.");
        r.confirmOk = QStringLiteral("Нареди");
        t.rows.append(r);
    }
    {
        // What the file will hold: a person without an IBAN stops the file,
        // one with nothing to receive is left out of it; "Готово" only when
        // everyone of the payroll is in it.
        const SalaryFilePlan salaries = posted ? SalaryFileService(ctx.db, ctx.user).plan(y, m) : SalaryFilePlan{};
        Money transferred;
        for (const SepaPayment &p : salaries.payments)
            transferred += p.amount;
        Cell state = warning;
        if (posted && !salaries.withoutIban.isEmpty())
            state = cell(QStringLiteral("Без IBAN: %1").arg(salaries.withoutIban.join(QStringLiteral(", "))),
                         QStringLiteral("warn"));
        else if (posted && !salaries.leftOut.isEmpty())
            state = cell(QStringLiteral("Без превод (няма сума за получаване): %1")
                             .arg(salaries.leftOut.join(QStringLiteral(", "))),
                         QStringLiteral("warn"));
        else if (posted && salaries.complete() && (!salaries.paidBefore.isEmpty() || !salaries.equalised.isEmpty())) {
            // Advances come off the transfers; the equalisation of the year's
            // tax is paid with them or withheld from them.
            QStringList parts;
            if (!salaries.paidBefore.isEmpty())
                parts.append(QStringLiteral("приспаднато: %1").arg(salaries.paidBefore.join(QStringLiteral("; "))));
            if (!salaries.equalised.isEmpty())
                parts.append(QStringLiteral("изравняване: %1").arg(salaries.equalised.join(QStringLiteral("; "))));
            state = cell(QStringLiteral("Готово · %1").arg(parts.join(QStringLiteral(" · "))), QStringLiteral("ok"));
        }
        else if (posted)
            state = salaries.complete() ? cell(QStringLiteral("Готово"), QStringLiteral("ok"))
                                        : cell(QStringLiteral("Няма заплати за превеждане"), QStringLiteral("warn"));
        const bool writable = posted && salaries.withoutIban.isEmpty() && !salaries.payments.isEmpty();
        t.rows.append(declarationRow(QStringLiteral("Файл за масово изплащане на заплати"),
                                     QStringLiteral("%1 · %2 EUR · SEPA pain.001")
                                         .arg(countText(posted ? salaries.payments.size() : lineCount,
                                                           QStringLiteral("превод"), QStringLiteral("превода")),
                                              posted ? transferred.toString() : net.toString()),
                                     state, writable ? QStringLiteral("Създай") : QString(), QStringLiteral("ui:salaryFile"),
                                     salaries.withoutIban.isEmpty() ? QString() : QStringLiteral("hr.p")));
    }

    t.rows.append(sectionRow(QStringLiteral("Към служителите")));
    const Cell noPayroll = cell(QStringLiteral("Няма ведомост"), QStringLiteral("warn"));
    t.rows.append(declarationRow(QStringLiteral("Фишове за заплати"), QStringLiteral("по един на служител · PDF"),
                                 hasDocument ? cell(QStringLiteral("Готово"), QStringLiteral("ok")) : noPayroll,
                                 hasDocument ? QStringLiteral("Създай") : QString(), QStringLiteral("ui:payslips")));
    t.rows.append(declarationRow(QStringLiteral("Фишове по имейл"),
                                 QStringLiteral("%1 от %2 %3 имейл в досието")
                                     .arg(withMail)
                                     .arg(countText(lineCount, QStringLiteral("служител"), QStringLiteral("служители")),
                                          forCount(withMail, QStringLiteral("има"), QStringLiteral("имат"))),
                                 !hasDocument ? noPayroll
                                 : withMail > 0 ? cell(QStringLiteral("Готово за изпращане"), QStringLiteral("muted"))
                                                : cell(QStringLiteral("Няма имейли"), QStringLiteral("muted")),
                                 hasDocument && withMail > 0 ? QStringLiteral("Изпрати") : QString(),
                                 QStringLiteral("form:payslipmail:") + ym));
    return t;
}

Table form1View(const Context &ctx)
{
    const int y = ctx.period.year();
    const int m = ctx.period.month();
    const DeclarationService service(ctx.db, ctx.user);
    const bool posted = service.payrollPosted(y, m);
    Table t;
    t.title = QStringLiteral("Декларация образец № 1 за %1").arg(declMonthLabel(ctx.period));
    t.subtitle = QStringLiteral("по един запис на осигурено лице · двоен клик: данни на лицето");
    t.emptyText = QStringLiteral("Няма осигурени лица през месеца.");
    t.buttons.append(Button{QStringLiteral("Вноски по фондове"), QStringLiteral("go:hr.is")});
    if (posted)
        t.buttons.append(Button{QStringLiteral("Файл за НАП"), QStringLiteral("ui:declFile:d1:") + yearMonthArg(ctx.period), true});
    else
        t.chips.append(Chip{QStringLiteral("Ведомостта не е осчетоводена"), true});
    t.columns = {tableColumn(QStringLiteral("Осигурено лице"), 0, 2, false), tableColumn(QStringLiteral("ЕГН"), 110, 0, false),
                 tableColumn(QStringLiteral("Вид"), 50, 0, false),           tableColumn(QStringLiteral("Дни"), 150, 0, false),
                 tableColumn(QStringLiteral("Осиг. доход"), 110, 0, true),   tableColumn(QStringLiteral("Вноски, %"), 190, 0, false),
                 tableColumn(QStringLiteral("Облагаем доход"), 120, 0, true),      tableColumn(QStringLiteral("Данък"), 90, 0, true),
                 tableColumn(QStringLiteral("Състояние"), 0, 2, false)};
    for (const Form1Record &r : service.form1(y, m)) {
        QStringList days{QStringLiteral("%1 отраб.").arg(r.insuredDays)};
        if (r.benefitDays + r.employerSickDays > 0)
            days.append(QStringLiteral("%1 болн.").arg(r.benefitDays + r.employerSickDays));
        if (r.unpaidDays > 0)
            days.append(QStringLiteral("%1 непл.").arg(r.unpaidDays));
        QString rates;
        if (r.rates) {
            const FundRates &f = *r.rates;
            rates = QStringLiteral("%1 + %2").arg(declRateSum({f.dooEmployee, f.healthEmployee, f.upfEmployee}).toString(),
                                                  declRateSum({f.dooEmployer, f.healthEmployer, f.ppf, f.upfEmployer, r.tzpbRate}).toString());
        }
        Row row = plainRow({cell(r.name, QStringLiteral("bold")), cell(r.egn, QStringLiteral("mono")),
                            cell(r.insuredCode, QStringLiteral("mono")), cell(days.join(QStringLiteral(" · ")), QStringLiteral("muted")),
                            cell(r.insurable.toString(), QStringLiteral("right")), cell(rates, QStringLiteral("muted")),
                            cell(amountOrEmpty(r.taxableIncome), QStringLiteral("right")), cell(amountOrEmpty(r.tax), QStringLiteral("right")),
                            r.problems.isEmpty() ? cell(QStringLiteral("Готов"), QStringLiteral("ok"))
                                                 : cell(r.problems.join(QStringLiteral("; ")), QStringLiteral("warn wrap"))});
        row.rowKey = QStringLiteral("empdecl:%1").arg(r.employeeId);
        t.rows.append(row);
    }
    return t;
}

Table insuranceSplitView(const Context &ctx)
{
    const QDate monthEnd = QDate(ctx.period.year(), ctx.period.month(), 1).addMonths(1).addDays(-1);
    Table t;
    t.title = QStringLiteral("Вноски по фондове");
    t.subtitle = QStringLiteral("към %1 · в проценти от осигурителния доход · без ТЗПБ").arg(date(monthEnd));
    t.buttons.append(Button{QStringLiteral("Видове осигурени"), QStringLiteral("go:hr.ip")});
    t.columns = {tableColumn(QStringLiteral("Вид осигурен"), 0, 1, false), tableColumn(QStringLiteral("Родени"), 110, 0, false),
                 tableColumn(QStringLiteral("ДОО"), 120, 0, true),          tableColumn(QStringLiteral("Здравни"), 90, 0, true),
                 tableColumn(QStringLiteral("УПФ"), 90, 0, true),           tableColumn(QStringLiteral("ППФ"), 60, 0, true),
                 tableColumn(QStringLiteral("Лице"), 80, 0, true),          tableColumn(QStringLiteral("Работодател"), 110, 0, true),
                 tableColumn(QStringLiteral("Състояние"), 180, 0, false)};
    for (const FundSplit &s : DeclarationService(ctx.db, ctx.user).splits(monthEnd)) {
        const FundRates r = s.rates.value_or(FundRates{});
        Row row = plainRow(
            {cell(QStringLiteral("%1 · %2").arg(s.profile, s.name), QStringLiteral("bold")),
             cell(s.cohort == QLatin1String("old") ? QStringLiteral("преди 1960 г.") : QStringLiteral("след 1959 г."), QStringLiteral("muted")),
             cell(ratePair(r.dooEmployer, r.dooEmployee), QStringLiteral("right")),
             cell(ratePair(r.healthEmployer, r.healthEmployee), QStringLiteral("right")),
             cell(ratePair(r.upfEmployer, r.upfEmployee), QStringLiteral("right")), cell(ratePercent(r.ppf), QStringLiteral("right")),
             cell(ratePercent(declRateSum({r.dooEmployee, r.healthEmployee, r.upfEmployee})), QStringLiteral("right bold")),
             cell(ratePercent(declRateSum({r.dooEmployer, r.healthEmployer, r.ppf, r.upfEmployer})), QStringLiteral("right bold")),
             !s.rates         ? cell(QStringLiteral("Няма разбивка"), QStringLiteral("warn"))
             : s.matchesLegal ? cell(QStringLiteral("Съвпада с вида"), QStringLiteral("ok"))
                              : cell(QStringLiteral("Не съвпада с вида"), QStringLiteral("warn"))});
        row.rowKey = QStringLiteral("inssplit:%1:%2").arg(s.profile, s.cohort);
        t.rows.append(row);
    }
    return t;
}

Table employmentRecordsView(const Context &ctx)
{
    const QList<EmploymentRecord> records = DeclarationService(ctx.db, ctx.user).employmentRecords(false);
    Table t;
    t.title = QStringLiteral("Трудови записи");
    t.subtitle = QStringLiteral("към регистъра на заетостта · 3 дни от договора или изменението, 7 от прекратяването");
    t.emptyText = QStringLiteral("Няма трудови договори, изменения или прекратявания след 01.06.2025 г.");
    int ready = 0;
    for (const EmploymentRecord &r : records)
        ready += !r.sentOn.isValid() && r.problems.isEmpty() ? 1 : 0;
    if (ready > 0)
        t.buttons.append(Button{QStringLiteral("Файл за НАП (%1)").arg(ready), QStringLiteral("ui:declFile:etz:0"), true});
    t.columns = {tableColumn(QStringLiteral("Служител"), 0, 2, false), tableColumn(QStringLiteral("Запис"), 190, 0, false),
                 tableColumn(QStringLiteral("Дата"), 100, 0, false),    tableColumn(QStringLiteral("Срок"), 100, 0, false),
                 tableColumn(QStringLiteral("Основание"), 90, 0, false), tableColumn(QStringLiteral("Състояние"), 0, 3, false),
                 tableColumn(QString(), 100, 0, false)};
    for (const EmploymentRecord &r : records) {
        const bool sent = r.sentOn.isValid();
        const bool overdue = !sent && r.due < ctx.today;
        Cell state = sent                   ? cell(QStringLiteral("Подаден на %1").arg(date(r.sentOn)), QStringLiteral("ok"))
                     : !r.problems.isEmpty() ? cell(r.problems.join(QStringLiteral("; ")), QStringLiteral("warn wrap"))
                     : overdue               ? cell(QStringLiteral("Срокът е изтекъл"), QStringLiteral("danger"))
                                             : cell(QStringLiteral("Готов за подаване"), QStringLiteral("muted"));
        Row row = plainRow({cell(r.name, QStringLiteral("bold")), cell(r.title()), cell(date(r.date)),
                            cell(date(r.due), overdue ? QStringLiteral("danger") : QString()), cell(r.basisCode, QStringLiteral("mono")),
                            state});
        row.link = QStringLiteral("hr.f:%1").arg(r.employeeId);
        if (sent) {
            row.action = QStringLiteral("Отмени");
            row.key = QStringLiteral("etz:unsend:%1:%2:%3").arg(r.employeeId).arg(r.kind).arg(r.refId);
            row.confirmTitle = QStringLiteral("Отмяна на „подаден“");
            row.confirmText = QStringLiteral("Записът ще влезе отново в следващия файл за НАП.");
            row.confirmOk = QStringLiteral("Отмени");
            row.confirmUndoes = true;
        } else if (!r.problems.isEmpty()) {
            row.action = QStringLiteral("Данни");
            row.key = r.kind == 2 && r.basisCode.isEmpty() ? QStringLiteral("form:etzcode:%1").arg(r.refId)
                                                           : QStringLiteral("form:empdecl:%1").arg(r.employeeId);
        }
        t.rows.append(row);
    }
    return t;
}

Table annualTaxView(const Context &ctx)
{
    const int year = declYearOf(ctx);
    const DeclarationService service(ctx.db, ctx.user);
    const QList<AnnualTaxRow> rows = service.annualTax(year);
    Table t;
    t.title = QStringLiteral("Годишен данък за %1 г.").arg(year);
    t.subtitle = QStringLiteral("изравняване до 31.01.%1 · справка до 28.02.%1").arg(year + 1);
    t.emptyText = QStringLiteral("През %1 г. няма изплатени доходи по трудови правоотношения.").arg(year);
    bool anySettled = false;
    bool toSettle = false;
    for (const AnnualTaxRow &r : rows) {
        anySettled = anySettled || r.settledOn.isValid();
        toSettle = toSettle || (r.mainEmployer && !r.settledOn.isValid());
    }
    t.buttons = {Button{QStringLiteral("Облекчение"), QStringLiteral("form:taxrelief:%1").arg(year)},
                 Button{QStringLiteral("Служебни бележки"), QStringLiteral("ui:declFile:cert:%1").arg(year)},
                 Button{QStringLiteral("Справка по чл. 73"), QStringLiteral("ui:declFile:spr73:%1").arg(year)}};
    if (toSettle)
        t.buttons.append(Button{QStringLiteral("Изравни"), QStringLiteral("form:annualtax:%1").arg(year), true});
    if (anySettled)
        t.chips.append(Chip{QStringLiteral("Изравнен ✓"), false});
    t.columns = {tableColumn(QStringLiteral("Служител"), 0, 2, false),     tableColumn(QStringLiteral("Доход"), 110, 0, true),
                 tableColumn(QStringLiteral("Осигуровки"), 110, 0, true),  tableColumn(QStringLiteral("Облекчения"), 110, 0, true),
                 tableColumn(QStringLiteral("Основа"), 110, 0, true),      tableColumn(QStringLiteral("Годишен данък"), 120, 0, true),
                 tableColumn(QStringLiteral("Удържан"), 110, 0, true),     tableColumn(QStringLiteral("Разлика"), 100, 0, true),
                 tableColumn(QStringLiteral("Състояние"), 210, 0, false)};
    Money income, contributions, withheld, tax, difference;
    for (const AnnualTaxRow &r : rows) {
        // An earlier employer's certificate is part of the year the row
        // equalises: its income, contributions and tax are shown in it.
        income += r.yearIncome();
        contributions += r.yearInsurance();
        withheld += r.yearWithheld();
        Row row;
        if (r.mainEmployer) {
            tax += r.tax;
            difference += r.diff;
            const QString state = r.settledOn.isValid() ? QStringLiteral("Изравнен на %1").arg(date(r.settledOn))
                                  : r.diff.cents > 0    ? QStringLiteral("За удържане")
                                  : r.diff.cents < 0    ? QStringLiteral("За възстановяване")
                                                        : QStringLiteral("Без разлика");
            row = plainRow({cell(r.name, QStringLiteral("bold")), cell(r.yearIncome().toString(), QStringLiteral("right")),
                            cell(r.yearInsurance().toString(), QStringLiteral("right")),
                            cell(amountOrEmpty(r.reliefTotal()), QStringLiteral("right")),
                            cell(r.taxBase.toString(), QStringLiteral("right")), cell(r.tax.toString(), QStringLiteral("right bold")),
                            cell(r.yearWithheld().toString(), QStringLiteral("right")),
                            cell(amountOrEmpty(r.diff), r.diff.cents > 0 ? QStringLiteral("right warn") : QStringLiteral("right ok")),
                            cell(state, r.settledOn.isValid() ? QStringLiteral("ok") : QStringLiteral("muted"))});
        } else {
            row = plainRow({cell(r.name, QStringLiteral("bold")), cell(r.income.toString(), QStringLiteral("right")),
                            cell(r.insurance.toString(), QStringLiteral("right")), cell(QString()), cell(QString()), cell(QString()),
                            cell(r.withheld.toString(), QStringLiteral("right")), cell(QString()),
                            cell(QStringLiteral("Не е основен работодател към 31.12."), QStringLiteral("muted"))});
        }
        row.docId = r.documentId;
        row.link = QStringLiteral("hr.f:%1").arg(r.employeeId);
        t.rows.append(row);
    }
    if (!rows.isEmpty())
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), cell(income.toString(), QStringLiteral("right")),
                                cell(contributions.toString(), QStringLiteral("right")), cell(QString()), cell(QString()),
                                cell(tax.toString(), QStringLiteral("right")), cell(withheld.toString(), QStringLiteral("right")),
                                cell(amountOrEmpty(difference), QStringLiteral("right")), cell(QString())},
                               QStringLiteral("total")));
    const QList<TaxRelief> reliefs = service.reliefs(year);
    if (!reliefs.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("Облекчения и служебни бележки от други работодатели, поискани от лицата")));
        for (const TaxRelief &r : reliefs)
            t.rows.append(plainRow({cell(r.employeeName), cell(QString()), cell(QString()), cell(r.amount.toString(), QStringLiteral("right")),
                                    cell(QString()), cell(QString()), cell(QString()), cell(QString()),
                                    cell(DeclarationService::reliefTitle(r.kind), QStringLiteral("muted"))}));
    }
    return t;
}

Table benefitsView(const Context &ctx)
{
    const int year = declYearOf(ctx);
    Table t;
    t.title = QStringLiteral("Болнични листове за %1 г.").arg(year);
    t.subtitle = QStringLiteral("данни за удостоверението към НОИ (приложение № 9) · файл за НОИ не се създава");
    t.emptyText = QStringLiteral("Няма болнични и майчинство през годината.");
    t.buttons.append(Button{QStringLiteral("Отсъствия"), QStringLiteral("go:hr.ab")});
    t.columns = {tableColumn(QStringLiteral("Служител"), 0, 2, false),       tableColumn(QStringLiteral("ЕГН"), 110, 0, false),
                 tableColumn(QStringLiteral("Вид"), 110, 0, false),          tableColumn(QStringLiteral("От"), 100, 0, false),
                 tableColumn(QStringLiteral("До"), 100, 0, false),           tableColumn(QStringLiteral("Работни дни"), 100, 0, true),
                 tableColumn(QStringLiteral("От работодателя"), 130, 0, true), tableColumn(QStringLiteral("Болничен лист"), 170, 0, false),
                 tableColumn(QStringLiteral("Сметка за обезщетението"), 0, 2, false)};
    for (const BenefitRow &b : DeclarationService(ctx.db, ctx.user).benefits(year)) {
        const Cell note = b.sickNoteNo.isEmpty()
                              ? cell(QStringLiteral("няма номер"), QStringLiteral("warn"))
                              : cell(b.issuedOn.isValid() ? QStringLiteral("%1 от %2").arg(b.sickNoteNo, date(b.issuedOn)) : b.sickNoteNo,
                                     QStringLiteral("mono"));
        Row row = plainRow({cell(b.employeeName, QStringLiteral("bold")), cell(b.egn, QStringLiteral("mono")),
                            cell(b.cause.isEmpty() || b.cause == QLatin1String("general")
                                     ? HrService::absenceTitle(b.kind)
                                     : QStringLiteral("%1 · %2").arg(HrService::absenceTitle(b.kind), HrService::sickCauseTitle(b.cause))),
                            cell(date(b.from)), cell(date(b.to)),
                            cell(QString::number(b.workingDays), QStringLiteral("right")),
                            cell(b.employerDays == 0 ? QString() : QString::number(b.employerDays), QStringLiteral("right")), note,
                            cell(b.iban, QStringLiteral("mono"))});
        row.rowKey = QStringLiteral("sicknote:%1").arg(b.id);
        t.rows.append(row);
    }
    return t;
}

Builder declarationBuilder(const QString &head)
{
    static const struct {
        const char *head;
        Table (*view)(const Context &);
    } screens[] = {{"hr.d", declarationsView},          {"hr.d1", form1View},   {"hr.is", insuranceSplitView},
                   {"hr.etz", employmentRecordsView}, {"hr.at", annualTaxView}, {"hr.noi", benefitsView}};
    for (const auto &screen : screens) {
        if (head == QLatin1String(screen.head))
            return Builder(screen.view);
    }
    return Builder();
}

} // namespace tolmo::views
