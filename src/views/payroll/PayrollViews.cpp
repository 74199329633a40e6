#include "views/payroll/PayrollViews.h"

#include "data/Database.h"
#include "services/common/Identifiers.h"
#include "services/common/LegalParams.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "services/common/CountText.h"

#include <QVariant>

#include <optional>

namespace tolmo::views {

namespace {

QString periodLabel(const QDate &period)
{
    return period.toString(QStringLiteral("MM.yyyy"));
}

QDate referenceDate(const QDate &period)
{
    return QDate(period.year(), period.month(), 1).addMonths(1).addDays(-1);
}

Column flexColumn(const QString &title, int width = 0, bool right = false)
{
    return Column{title, width, 1, right, false};
}

Column rigidColumn(const QString &title, int width, bool right, bool amount = false)
{
    return Column{title, width, 0, right, amount};
}

Cell moneyCell(Money amount, const QString &style = QStringLiteral("right"))
{
    return cell(amount.toString(), style);
}

// What deleting an absence takes away, in the question before it.
QString absenceQuestion(const Absence &a)
{
    return QStringLiteral("Записът „%1%2 от %3 до %4“ ще бъде изтрит.")
        .arg(HrService::absenceTitle(a.kind), a.employeeName.isEmpty() ? QString() : QStringLiteral(" на ") + a.employeeName,
             date(a.from), date(a.to));
}

Row factRow(const QString &label, const QString &value, const QString &amount = QString())
{
    return plainRow({cell(label), cell(value, QStringLiteral("bold")), cell(amount, QStringLiteral("right"))});
}

qint64 employeeArgument(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? id : 0;
}

QString joinedNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts) {
        if (!p.isEmpty())
            kept.append(p);
    }
    return kept.join(QStringLiteral(" · "));
}

// A figure and its unit stay on one line where a subtitle wraps.
QString unbroken(QString text)
{
    return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

} // namespace

QString percentText(Decimal value)
{
    return value.toString() + QStringLiteral(" %");
}

Table personnelView(const Context &ctx)
{
    const QList<Employee> employees = PayrollService(ctx.db, ctx.user).employees();
    Table t;
    t.title = QStringLiteral("Персонал");
    t.subtitle = countText(employees.size(), QStringLiteral("служител"), QStringLiteral("служители"));
    t.emptyText = QStringLiteral("Няма служители. Добавете с „Нов служител“.");
    t.columns = {rigidColumn(QStringLiteral("№"), 40, false),
                 flexColumn(QStringLiteral("Име")),
                 flexColumn(QStringLiteral("Длъжност")),
                 rigidColumn(QStringLiteral("Договор"), 200, false),
                 rigidColumn(QStringLiteral("От дата"), 110, false),
                 rigidColumn(QStringLiteral("IBAN"), 230, false),
                 rigidColumn(QStringLiteral("Основна заплата"), 140, true, true)};
    int position = 0;
    for (const Employee &e : employees) {
        const bool left = e.leftOn.isValid() && e.leftOn < ctx.period;
        Row row = plainRow({cell(QString::number(++position), QStringLiteral("muted")),
                            cell(left ? QStringLiteral("%1 (напуснал %2)").arg(e.name, date(e.leftOn)) : e.name,
                                 left ? QStringLiteral("bold muted") : QStringLiteral("bold")),
                            cell(e.position), cell(e.contract, QStringLiteral("muted")),
                            cell(date(e.hiredOn), QStringLiteral("mono")),
                            cell(e.iban.isEmpty() ? QStringLiteral("—") : iban::format(e.iban), QStringLiteral("mono muted")),
                            moneyCell(e.salary)});
        row.rowKey = QStringLiteral("employee:%1").arg(e.id);
        row.link = QStringLiteral("hr.f:%1").arg(e.id);
        t.rows.append(row);
    }
    return t;
}

Table employeeFileView(const Context &ctx)
{
    const PayrollService payroll(ctx.db, ctx.user);
    const HrService hr(ctx.db, ctx.user);
    const qint64 id = employeeArgument(ctx.arg);
    std::optional<Employee> found;
    for (const Employee &e : payroll.employees()) {
        if (e.id == id) {
            found = e;
            break;
        }
    }
    Table t;
    if (!found) {
        t.title = QStringLiteral("Досие на служител");
        t.emptyText = QStringLiteral("Изберете служител от „Персонал“.");
        return t;
    }
    const Employee &e = *found;
    const QDate reference = referenceDate(ctx.period);
    const int year = ctx.period.year();
    const bool civil = e.contractKind == QLatin1String("civil");
    t.title = e.name;
    t.subtitle = QStringLiteral("%1 · %2").arg(e.position.isEmpty() ? QStringLiteral("без длъжност") : e.position,
                                               HrService::contractTitle(e.contractKind).toLower());
    const QString idText = QString::number(e.id);
    t.buttons = {Button{QStringLiteral("Досие"), QStringLiteral("form:empfile:") + idText, false},
                 Button{QStringLiteral("Данни за НАП"), QStringLiteral("form:empdecl:") + idText, false},
                 Button{QStringLiteral("Допълнително споразумение"), QStringLiteral("form:agreement:") + idText, false},
                 Button{QStringLiteral("Отсъствие"), QStringLiteral("form:absence:") + idText, false}};
    t.columns = {flexColumn(QStringLiteral("Показател")), flexColumn(QStringLiteral("Съдържание"), 420),
                 rigidColumn(QStringLiteral("Сума, EUR"), 150, true, true), flexColumn(QString(), 110)};

    QString profileName = e.insuranceProfile;
    for (const InsuranceProfile &p : hr.profiles(reference)) {
        if (p.code == e.insuranceProfile) {
            profileName = p.name;
            break;
        }
    }
    QString centre = QStringLiteral("—");
    if (e.centreValueId >= 1)
        centre = ctx.db.scalar(QStringLiteral("SELECT code || ' ' || name FROM dimension_values WHERE id = ?"), {e.centreValueId})
                     .toString();

    t.rows.append(sectionRow(QStringLiteral("Лични данни и договор")));
    t.rows.append(factRow(QStringLiteral("ЕГН"), e.egn.isEmpty() ? QStringLiteral("—") : e.egn));
    // The date the rules take: the stored one, or else the one the ЕГН holds.
    const QDate born = ids::birthDate(e.birthDate, e.egn);
    t.rows.append(factRow(QStringLiteral("Дата на раждане"), !born.isValid()       ? QStringLiteral("—")
                                                              : e.birthDate.isValid() ? date(born)
                                                                                      : date(born) + QStringLiteral(" (по ЕГН)")));
    t.rows.append(factRow(QStringLiteral("Адрес, телефон, поща"), joinedNonEmpty({e.address, e.phone, e.email})));
    QString contract = e.contractNo.isEmpty() ? QStringLiteral("без номер") : QStringLiteral("№ ") + e.contractNo;
    if (e.contractDate.isValid())
        contract += QStringLiteral(" от ") + date(e.contractDate);
    t.rows.append(factRow(QStringLiteral("Договор"), contract));
    t.rows.append(factRow(QStringLiteral("На работа"),
                          QStringLiteral("от %1%2").arg(date(e.hiredOn),
                                                        e.leftOn.isValid() ? QStringLiteral(" до ") + date(e.leftOn) : QString())));
    t.rows.append(factRow(QStringLiteral("Вид осигурен"), profileName));
    t.rows.append(factRow(QStringLiteral("Разходен център"), centre));
    if (!civil) {
        const Decimal years = PayrollService::yearsOfService(
            e, reference, payroll.daysOutOfService(e.id, e.hiredOn, reference));
        t.rows.append(factRow(QStringLiteral("Трудов стаж към %1").arg(date(reference)),
                              countText(roundedDivide(years.value, Decimal::scale), QStringLiteral("пълна година"),
                                           QStringLiteral("пълни години"))));
        t.rows.append(factRow(QStringLiteral("Работно време и отпуск"),
                              QStringLiteral("%1 на ден · %2 платен отпуск годишно%3")
                                  .arg(countText(e.hoursPerDay, QStringLiteral("час"), QStringLiteral("часа")),
                                       countText(e.leaveDays, QStringLiteral("ден"), QStringLiteral("дни")),
                                       e.disability ? QStringLiteral(" · намалена работоспособност") : QString())));
    }
    t.rows.append(factRow(civil ? QStringLiteral("Възнаграждение за месеца") : QStringLiteral("Основна заплата"), QString(),
                          payroll.salaryAt(e, reference).toString()));

    const QList<Agreement> agreements = hr.agreements(e.id);
    if (!agreements.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("Допълнителни споразумения")));
        for (const Agreement &a : agreements)
            t.rows.append(plainRow({cell(QStringLiteral("от %1").arg(date(a.changeDate))),
                                    cell(joinedNonEmpty({a.position, a.note}), QStringLiteral("muted")), moneyCell(a.salary)}));
    }
    if (!civil) {
        t.rows.append(sectionRow(QStringLiteral("Отпуск и отсъствия през %1 г.").arg(year)));
        // The days alone: the card needs no contribution rate.
        for (const LeaveBalance &b : hr.leave(year, reference, nullptr)) {
            if (b.employeeId != e.id)
                continue;
            QString text = QStringLiteral("полагаем %1 · ползван %2 · остатък %3")
                               .arg(b.entitlement)
                               .arg(b.used)
                               .arg(countText(b.remaining(), QStringLiteral("ден"), QStringLiteral("дни")));
            if (b.carried != 0)
                text = QStringLiteral("пренесен %1 · ").arg(b.carried) + text;
            t.rows.append(factRow(QStringLiteral("Платен отпуск"), text));
        }
        for (const Absence &a : hr.absences(year, e.id)) {
            Row row = plainRow({cell(QStringLiteral("%1 – %2").arg(date(a.from), date(a.to))),
                                cell(HrService::absenceTitle(a.kind) + (a.note.isEmpty() ? QString() : QStringLiteral(" · ") + a.note)),
                                cell(countText(a.days, QStringLiteral("раб. ден"), QStringLiteral("раб. дни")), QStringLiteral("right muted"))});
            row.action = QStringLiteral("Изтрий");
            row.key = QStringLiteral("absence:delete:%1").arg(a.id);
            row.askBeforeDeleting(QStringLiteral("Изтриване на отсъствие"), absenceQuestion(a));
            t.rows.append(row);
        }
        t.rows.append(sectionRow(QStringLiteral("Действия")));
        Row termination = plainRow({cell(QStringLiteral("Обезщетения при напускане"), QStringLiteral("bold")),
                                    cell(QStringLiteral("за неизползван отпуск, за предизвестие и други"), QStringLiteral("muted")),
                                    cell(QString())});
        termination.action = QStringLiteral("Изчисли");
        termination.key = QStringLiteral("form:termination:") + idText;
        t.rows.append(termination);
    }
    Row payslip = plainRow({cell(QStringLiteral("Фиш за %1").arg(periodLabel(ctx.period)), QStringLiteral("bold")),
                            cell(QStringLiteral("от какво се състои заплатата за месеца"), QStringLiteral("muted")), cell(QString())});
    payslip.action = QStringLiteral("Отвори");
    payslip.key = QStringLiteral("go:hr.ps:") + idText;
    t.rows.append(payslip);
    return t;
}

Table absencesView(const Context &ctx)
{
    const int year = ctx.period.year();
    Table t;
    t.title = QStringLiteral("Отпуски и болнични за %1 г.").arg(year);
    t.subtitle = QStringLiteral("платен и неплатен отпуск, болнични, майчинство");
    t.emptyText = QStringLiteral("Няма въведени отсъствия за годината.");
    t.buttons = {Button{QStringLiteral("Ново отсъствие"), QStringLiteral("form:absence:new"), true},
                 Button{QStringLiteral("Остатъци от отпуски"), QStringLiteral("go:hr.lv"), false},
                 Button{QStringLiteral("Присъствена форма"), QStringLiteral("go:hr.ts"), false}};
    t.columns = {flexColumn(QStringLiteral("Служител")),     flexColumn(QStringLiteral("Отсъствие"), 180),
                 flexColumn(QStringLiteral("От"), 100),      flexColumn(QStringLiteral("До"), 100),
                 rigidColumn(QStringLiteral("Работни дни"), 120, true), flexColumn(QStringLiteral("Бележка"), 280),
                 flexColumn(QString(), 90)};
    for (const Absence &a : HrService(ctx.db, ctx.user).absences(year, 0)) {
        Row row = plainRow({cell(a.employeeName, QStringLiteral("bold")), cell(HrService::absenceTitle(a.kind)),
                            cell(date(a.from), QStringLiteral("mono")), cell(date(a.to), QStringLiteral("mono")),
                            cell(QString::number(a.days), QStringLiteral("right")), cell(a.note, QStringLiteral("muted"))});
        row.link = QStringLiteral("hr.f:%1").arg(a.employeeId);
        row.action = QStringLiteral("Изтрий");
        row.key = QStringLiteral("absence:delete:%1").arg(a.id);
        row.askBeforeDeleting(QStringLiteral("Изтриване на отсъствие"), absenceQuestion(a));
        t.rows.append(row);
    }
    return t;
}

Table payEntriesView(const Context &ctx)
{
    const HrService hr(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Елементи на заплатата за %1").arg(periodLabel(ctx.period));
    t.subtitle = QStringLiteral("извънреден труд, бонуси и удръжки към основната заплата");
    t.buttons = {Button{QStringLiteral("Нов запис"), QStringLiteral("form:payentry:new"), true},
                 Button{QStringLiteral("Нов елемент"), QStringLiteral("form:payelement:new"), false},
                 Button{QStringLiteral("Доход при други осигурители"), QStringLiteral("form:elsewhere:new"), false},
                 Button{QStringLiteral("Дневни пари в чужбина"), QStringLiteral("go:hr.pd"), false},
                 Button{QStringLiteral("Ведомост"), QStringLiteral("go:hr.v"), false}};
    t.columns = {flexColumn(QStringLiteral("Служител или елемент")), flexColumn(QStringLiteral("Елемент"), 300),
                 rigidColumn(QStringLiteral("Часове"), 110, true), rigidColumn(QStringLiteral("Сума или ставка"), 150, true),
                 flexColumn(QStringLiteral("Бележка"), 240), flexColumn(QString(), 90)};
    const QList<PayEntry> entries = hr.entries(ctx.period.year(), ctx.period.month());
    if (!entries.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("Въведено за месеца")));
        for (const PayEntry &p : entries) {
            const bool fixed = p.calc == QLatin1String("fixed");
            Row row = plainRow({cell(p.employeeName, QStringLiteral("bold")), cell(p.elementName),
                                cell(fixed ? QString() : p.quantity.toString(), QStringLiteral("right")),
                                cell(fixed ? p.amount.toString() : QString(), QStringLiteral("right amount")),
                                cell(p.note, QStringLiteral("muted"))});
            row.action = QStringLiteral("Изтрий");
            row.key = QStringLiteral("payentry:delete:%1").arg(p.id);
            row.askBeforeDeleting(QStringLiteral("Изтриване на запис за заплатата"),
                                  QStringLiteral("Записът „%1“ на %2 за %3 ще бъде изтрит.")
                                      .arg(p.elementName, p.employeeName, periodLabel(ctx.period)));
            t.rows.append(row);
        }
    }
    const QList<IncomeElsewhere> elsewhere = hr.incomeElsewhere(ctx.period.year(), ctx.period.month());
    if (!elsewhere.isEmpty()) {
        t.rows.append(sectionRow(QStringLiteral("Осигурителен доход при други осигурители")));
        for (const IncomeElsewhere &x : elsewhere) {
            Row row = plainRow({cell(x.employeeName, QStringLiteral("bold")), cell(QStringLiteral("при други осигурители")),
                                cell(QString()), cell(x.insurable.toString(), QStringLiteral("right amount")),
                                cell(x.note, QStringLiteral("muted"))});
            row.action = QStringLiteral("Изтрий");
            row.key = QStringLiteral("elsewhere:delete:%1").arg(x.id);
            row.askBeforeDeleting(QStringLiteral("Изтриване на доход при други осигурители"),
                                  QStringLiteral("Доходът от %1 EUR на %2 при други осигурители за %3 ще бъде изтрит.")
                                      .arg(x.insurable.toString(), x.employeeName, periodLabel(ctx.period)));
            t.rows.append(row);
        }
    }
    t.rows.append(sectionRow(QStringLiteral("Елементи")));
    for (const PayElement &e : hr.elements(false)) {
        QString rate = QStringLiteral("сума");
        if (e.calc == QLatin1String("overtime"))
            rate = QStringLiteral("часове по часовата заплата + %1").arg(percentText(e.rate));
        else if (e.calc == QLatin1String("hourly"))
            rate = QStringLiteral("часове по %1 EUR").arg(e.rate.toString());
        else if (e.freeNorms.value > 0)
            rate = QStringLiteral("сума, свободна до %1 дневни пари на ден").arg(e.freeNorms.toString());
        Row row = plainRow({cell(e.code, QStringLiteral("mono bold")),
                            cell(e.active ? e.name : e.name + QStringLiteral(" (не се използва)"),
                                 e.active ? QString() : QStringLiteral("muted")),
                            cell(QString()), cell(rate, QStringLiteral("right muted")),
                            cell(e.kind == QLatin1String("deduction") ? QStringLiteral("удръжка по сметка %1").arg(e.account) : e.basis,
                                 QStringLiteral("muted"))});
        row.rowKey = QStringLiteral("payelement:") + e.code;
        t.rows.append(row);
    }
    return t;
}

Table timesheetView(const Context &ctx)
{
    const int days = ctx.period.daysInMonth();
    Table t;
    t.title = QStringLiteral("Присъствена форма за %1").arg(periodLabel(ctx.period));
    t.subtitle = QStringLiteral("часове за всеки ден · О отпуск · Б болничен · Н неплатен · М майчинство · точка за почивен ден");
    t.emptyText = QStringLiteral("Няма служители по трудов договор през месеца.");
    t.buttons = {Button{QStringLiteral("Отсъствия"), QStringLiteral("go:hr.ab"), false}};
    t.columns = {flexColumn(QStringLiteral("Служител"))};
    for (int start = 1; start <= days; start += 7)
        t.columns.append(flexColumn(QStringLiteral("%1–%2").arg(start).arg(qMin(start + 6, days)), 150));
    t.columns.append(rigidColumn(QStringLiteral("Дни"), 60, true));
    t.columns.append(rigidColumn(QStringLiteral("Часове"), 76, true));
    t.columns.append(rigidColumn(QStringLiteral("Отпуск"), 70, true));
    t.columns.append(rigidColumn(QStringLiteral("Болничен"), 84, true));
    for (const TimesheetRow &r : HrService(ctx.db, ctx.user).timesheet(ctx.period.year(), ctx.period.month())) {
        Row row;
        row.cells.append(cell(r.name, QStringLiteral("bold")));
        for (int start = 1; start <= days; start += 7) {
            QStringList marks;
            for (int d = start; d <= qMin(start + 6, days); ++d) {
                const QString &mark = r.marks.value(d - 1);
                marks.append(mark.isEmpty() ? QStringLiteral(" ") : mark == QLatin1String("-") ? QStringLiteral("·") : mark);
            }
            row.cells.append(cell(marks.join(QLatin1Char(' ')), QStringLiteral("mono")));
        }
        row.cells.append(cell(QString::number(r.workedDays), QStringLiteral("right bold")));
        row.cells.append(cell(QString::number(r.hours), QStringLiteral("right")));
        row.cells.append(cell(r.leaveDays ? QString::number(r.leaveDays) : QString(), QStringLiteral("right warn")));
        row.cells.append(cell(r.sickDays ? QString::number(r.sickDays) : QString(), QStringLiteral("right warn")));
        row.link = QStringLiteral("hr.f:%1").arg(r.employeeId);
        t.rows.append(row);
    }
    return t;
}

Table leaveView(const Context &ctx)
{
    const int year = ctx.period.year();
    const QDate reference = referenceDate(ctx.period);
    QString missingRate;
    const QList<LeaveBalance> balances = HrService(ctx.db, ctx.user).leave(year, reference, &missingRate);
    const bool contributionsKnown = missingRate.isEmpty();
    // No rate, no figure: a blank, never a contribution of 0,00.
    auto contributionsCell = [&](const Money &amount, const QString &style) {
        return contributionsKnown ? moneyCell(amount, style) : cell(QStringLiteral("—"), style);
    };
    Table t;
    t.title = QStringLiteral("Платен отпуск и провизия за %1 г.").arg(year);
    t.subtitle = QStringLiteral("към %1 · провизията е за заработените и неползвани дни").arg(date(reference));
    t.emptyText = QStringLiteral("Няма служители по трудов договор.");
    t.buttons = {Button{QStringLiteral("Начисли провизията"), QStringLiteral("form:leaveprov:%1").arg(year), false},
                 Button{QStringLiteral("Отсъствия"), QStringLiteral("go:hr.ab"), false}};
    t.columns = {flexColumn(QStringLiteral("Служител")),
                 rigidColumn(QStringLiteral("Пренесен"), 100, true),
                 rigidColumn(QStringLiteral("Полагаем"), 100, true),
                 rigidColumn(QStringLiteral("Ползван"), 100, true),
                 rigidColumn(QStringLiteral("Остатък"), 100, true),
                 rigidColumn(QStringLiteral("На ден"), 120, true, true),
                 rigidColumn(QStringLiteral("Провизия"), 130, true, true),
                 rigidColumn(QStringLiteral("Осигуровки"), 130, true, true)};
    Money provisions;
    Money contributions;
    for (const LeaveBalance &b : balances) {
        Row row = plainRow({cell(b.name, QStringLiteral("bold")), cell(QString::number(b.carried), QStringLiteral("right muted")),
                            cell(QString::number(b.entitlement), QStringLiteral("right")),
                            cell(QString::number(b.used), QStringLiteral("right")),
                            cell(QString::number(b.remaining()), b.remaining() < 0 ? QStringLiteral("right warn") : QStringLiteral("right bold")),
                            moneyCell(b.dayRate, QStringLiteral("right muted")), moneyCell(b.provision),
                            contributionsCell(b.contributions, QStringLiteral("right muted"))});
        row.link = QStringLiteral("hr.f:%1").arg(b.employeeId);
        t.rows.append(row);
        provisions += b.provision;
        contributions += b.contributions;
    }
    if (!balances.isEmpty())
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), cell(QString()), cell(QString()), cell(QString()), cell(QString()),
                                cell(QString()), moneyCell(provisions), contributionsCell(contributions, QStringLiteral("right"))},
                               QStringLiteral("total")));
    if (!contributionsKnown)
        t.chips.append(Chip{missingRate, true});
    return t;
}

Table insuranceProfilesView(const Context &ctx)
{
    const Decimal tzpb = PayrollService(ctx.db, ctx.user).tzpbRate();
    const QDate reference = referenceDate(ctx.period);
    Table t;
    t.title = QStringLiteral("Видове осигурени");
    t.subtitle = QStringLiteral("вноски към %1 · към работодателя се добавя ТЗПБ %2").arg(date(reference), percentText(tzpb));
    t.buttons = {Button{QStringLiteral("Нов вид"), QStringLiteral("form:insprofile:new"), false},
                 Button{QStringLiteral("Законови параметри"), QStringLiteral("go:file.lp"), false}};
    t.columns = {flexColumn(QStringLiteral("Код"), 90), flexColumn(QStringLiteral("Вид осигурен")),
                 rigidColumn(QStringLiteral("За сметка на лицето"), 190, true),
                 rigidColumn(QStringLiteral("За сметка на работодателя"), 230, true)};
    for (const InsuranceProfile &p : HrService(ctx.db, ctx.user).profiles(reference)) {
        Row row = plainRow({cell(p.code, QStringLiteral("mono bold")), cell(p.name),
                            p.ratesSet ? cell(percentText(p.employeeRate), QStringLiteral("right"))
                                       : cell(QStringLiteral("няма въведени"), QStringLiteral("right warn")),
                            cell(p.ratesSet ? percentText(p.employerRate) : QString(), QStringLiteral("right"))});
        if (p.code != QLatin1String("T3"))
            row.rowKey = QStringLiteral("insprofile:") + p.code;
        t.rows.append(row);
    }
    return t;
}

Table perDiemNormsView(const Context &ctx)
{
    const QDate reference = referenceDate(ctx.period);
    Table t;
    t.title = QStringLiteral("Дневни пари в чужбина");
    t.subtitle = QStringLiteral("норми на ден по държави към %1 (Наредба за служебните командировки и специализации в "
                                "чужбина, приложение № 2): свободни от данък и осигуровки са до двойния им размер")
                     .arg(date(reference));
    t.buttons = {Button{QStringLiteral("Нова държава"), QStringLiteral("form:perdiem:new"), true},
                 Button{QStringLiteral("Законови параметри"), QStringLiteral("go:file.lp"), false}};
    t.columns = {flexColumn(QStringLiteral("Код"), 90), flexColumn(QStringLiteral("Държава")),
                 rigidColumn(QStringLiteral("Норма на ден"), 190, true)};
    for (const auto &[code, name] : PayrollService(ctx.db, ctx.user).perDiemCountries()) {
        const std::optional<QString> norm = legal::value(ctx.db, QStringLiteral("payroll.per_diem_abroad.") + code, reference);
        Row row = plainRow({cell(code, QStringLiteral("mono bold")), cell(name),
                            norm ? cell(QString(*norm).replace(QLatin1Char('.'), QLatin1Char(',')), QStringLiteral("right"))
                                 : cell(QStringLiteral("няма към датата"), QStringLiteral("right warn"))});
        row.rowKey = QStringLiteral("perdiem:") + code;
        t.rows.append(row);
    }
    return t;
}

namespace {

// "март 2026": the Bulgarian month name in lower case and the year.
QString payrollMonthTitle(const QDate &period)
{
    static const char *const names[] = {"януари", "февруари", "март",      "април",   "май",      "юни",
                                        "юли",    "август",   "септември", "октомври", "ноември", "декември"};
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(names[period.month() - 1])).arg(period.year());
}

// A payslip row: shown when its amount is not zero or `keep` is set.
void payslipRow(Table &t, const QString &label, const QString &note, Money amount, const QString &amountStyle, bool keep)
{
    if (amount.cents == 0 && !keep)
        return;
    const bool bold = amountStyle.split(QLatin1Char(' ')).contains(QStringLiteral("bold"));
    t.rows.append(plainRow({cell(label, bold ? QStringLiteral("bold") : QString()), cell(note, QStringLiteral("muted")),
                            cell(amount.toString(), amountStyle)}));
}

} // namespace

Table payrollSheetView(const Context &ctx)
{
    const Payroll payroll = PayrollService(ctx.db, ctx.user).payroll(ctx.period.year(), ctx.period.month());
    Table t;
    t.title = QStringLiteral("Ведомост за заплати");
    t.subtitle = payrollMonthTitle(ctx.period)
                 + (payroll.documentId == 0 ? QStringLiteral(" · изчисление по текущите заплати") : QString())
                 + QStringLiteral(" · работодател %1, от които ТЗПБ %2")
                       .arg(unbroken(percentText(payroll.employerRate)), unbroken(percentText(payroll.tzpbRate)));
    t.emptyText = QStringLiteral("Няма служители на работа през месеца.");
    t.buttons = {Button{QStringLiteral("Вноска за ТЗПБ"), QStringLiteral("form:tzpb:edit"), false}};
    t.columns = {flexColumn(QStringLiteral("Служител")),
                 rigidColumn(QStringLiteral("Брутно"), 110, true, true),
                 rigidColumn(QStringLiteral("Лични осиг. ") + percentText(payroll.employeeRate), 160, true, true),
                 rigidColumn(QStringLiteral("Данъчна основа"), 130, true, true),
                 rigidColumn(QStringLiteral("Данък ") + percentText(payroll.incomeTax), 110, true, true),
                 rigidColumn(QStringLiteral("За получаване"), 130, true, true),
                 rigidColumn(QStringLiteral("Осиг. работодател"), 150, true, true)};
    for (const PayrollLine &l : payroll.lines) {
        Row row = plainRow({cell(l.name, QStringLiteral("bold")), moneyCell(l.gross), moneyCell(l.employee),
                            moneyCell(l.gross - l.employee), moneyCell(l.tax), moneyCell(l.net, QStringLiteral("right bold")),
                            moneyCell(l.employer)});
        row.docId = payroll.documentId;
        row.link = QStringLiteral("hr.ps:%1").arg(l.employeeId);
        t.rows.append(row);
    }
    if (!payroll.lines.isEmpty()) {
        const PayrollLine total = payroll.total();
        t.rows.append(plainRow({cell(QStringLiteral("Общо")), moneyCell(total.gross), moneyCell(total.employee),
                                moneyCell(total.gross - total.employee), moneyCell(total.tax), moneyCell(total.net),
                                moneyCell(total.employer)},
                               QStringLiteral("total")));
    }
    if (payroll.posted)
        t.chips.append(Chip{QStringLiteral("Осчетоводена ✓"), false});
    else if (payroll.documentId != 0)
        t.chips.append(Chip{QStringLiteral("Чернова — не е осчетоводена"), true});
    else
        t.chips.append(Chip{QStringLiteral("Не е изготвена: „Изчисли ведомост“"), true});
    return t;
}

Table payslipView(const Context &ctx)
{
    const Payroll payroll = PayrollService(ctx.db, ctx.user).payroll(ctx.period.year(), ctx.period.month());
    const qint64 wanted = employeeArgument(ctx.arg);
    std::optional<PayrollLine> found;
    for (const PayrollLine &l : payroll.lines) {
        if (l.employeeId == wanted)
            found = l;
    }
    Table t;
    if (!found) {
        t.title = QStringLiteral("Фиш за заплата");
        t.emptyText = QStringLiteral("Лицето няма заплата за %1.").arg(periodLabel(ctx.period));
        return t;
    }
    const PayrollLine &l = *found;
    t.title = QStringLiteral("Фиш · %1").arg(l.name);
    t.subtitle = QStringLiteral("%1 · %2").arg(periodLabel(ctx.period),
                                                payroll.posted ? QStringLiteral("по осчетоводената ведомост")
                                                               : QStringLiteral("изчисление, ведомостта не е осчетоводена"));
    t.buttons = {Button{QStringLiteral("Досие"), QStringLiteral("go:hr.f:%1").arg(l.employeeId), false},
                 Button{QStringLiteral("Ведомост"), QStringLiteral("go:hr.v"), false}};
    t.columns = {flexColumn(QStringLiteral("Перо")), Column{QStringLiteral("Дни или основание"), 320, 1, false, false},
                 rigidColumn(QStringLiteral("Сума, EUR"), 160, true, true)};
    const QString right = QStringLiteral("right");
    t.rows.append(sectionRow(QStringLiteral("Начисления")));
    payslipRow(t, QStringLiteral("Заплата за отработените дни"),
               QStringLiteral("%1 от %2 работни дни").arg(l.workedDays).arg(l.workingDays), l.base, right, true);
    payslipRow(t, QStringLiteral("Допълнително възнаграждение за стаж"), QString(), l.seniority, right, false);
    payslipRow(t, QStringLiteral("Извънреден труд, бонуси и други"), QStringLiteral("по въведеното за месеца"), l.extras,
               right, false);
    payslipRow(t, QStringLiteral("Платен отпуск"), QStringLiteral("%1 · КТ, чл. 177").arg(countText(l.leaveDays, QStringLiteral("ден"), QStringLiteral("дни"))), l.leave, right,
               false);
    payslipRow(t, QStringLiteral("Болничен за сметка на работодателя"),
               QStringLiteral("от %1 болничен · КСО, чл. 40, ал. 5").arg(countText(l.sickDays, QStringLiteral("ден"), QStringLiteral("дни"))), l.sick, right, false);
    payslipRow(t, QStringLiteral("Брутно възнаграждение"), QString(), l.gross, QStringLiteral("right bold"), true);
    t.rows.append(sectionRow(QStringLiteral("Удръжки")));
    payslipRow(t, QStringLiteral("Лични осигурителни вноски"),
               QStringLiteral("върху осигурителен доход %1").arg(l.insurable.toString()), l.employee, right, true);
    payslipRow(t, QStringLiteral("Данък върху доходите"),
               l.relief.cents != 0 ? QStringLiteral("с облекчение %1").arg(l.relief.toString()) : QString(), l.tax, right,
               true);
    payslipRow(t, QStringLiteral("Други удръжки"), QString(), l.deductions, right, false);
    t.rows.append(plainRow({cell(QStringLiteral("За получаване")), cell(QString()), cell(l.net.toString(), right)},
                           QStringLiteral("total")));
    payslipRow(t, QStringLiteral("Осигуровки за сметка на работодателя"), QStringLiteral("не се удържат от заплатата"),
               l.employer, QStringLiteral("right muted"), true);
    return t;
}

Builder payrollBuilder(const QString &head)
{
    static const struct {
        const char *head;
        Table (*view)(const Context &);
    } screens[] = {{"hr.p", personnelView},   {"hr.f", employeeFileView}, {"hr.ab", absencesView},
                   {"hr.pe", payEntriesView}, {"hr.ts", timesheetView},   {"hr.lv", leaveView},
                   {"hr.ip", insuranceProfilesView}, {"hr.pd", perDiemNormsView}, {"hr.v", payrollSheetView},
                   {"hr.ps", payslipView}};
    for (const auto &screen : screens) {
        if (head == QLatin1String(screen.head))
            return Builder(screen.view);
    }
    return Builder();
}

} // namespace tolmo::views
