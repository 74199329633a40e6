#include "services/payroll/HrService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/ledger/ChartService.h"
#include "services/mail/MailMessage.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace tolmo {

namespace {

QString monthLabel(const QDate &date)
{
    return date.toString(QStringLiteral("MM.yyyy"));
}

QDate monthEndOf(const QDate &date)
{
    return QDate(date.year(), date.month(), 1).addMonths(1).addDays(-1);
}

// A text for a NOT NULL column: simplified, and '' rather than NULL.
QString hrText(const QString &text)
{
    const QString simple = text.simplified();
    return simple.isNull() ? QStringLiteral("") : simple;
}

QVariant hrDateOrNull(const QDate &date)
{
    return date.isValid() ? QVariant(isoDate(date)) : QVariant(QMetaType(QMetaType::QString));
}

// The keys of the two rates of a kind of insured person.
QStringList profileRateKeys(const QString &code)
{
    if (code == QLatin1String("T3"))
        return {QStringLiteral("payroll.employee_rate"), QStringLiteral("payroll.employer_rate")};
    return {QStringLiteral("ins.%1.employee").arg(code), QStringLiteral("ins.%1.employer").arg(code)};
}

} // namespace

HrService::HrService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QString HrService::contractTitle(const QString &kind)
{
    if (kind == QLatin1String("civil"))
        return QStringLiteral("Граждански договор");
    if (kind == QLatin1String("management"))
        return QStringLiteral("Договор за управление и контрол");
    return QStringLiteral("Трудов договор");
}

bool HrService::monthPosted(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return false;
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = 'ВЗ' AND d.status = 'posted' "
                                    "AND d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL "
                                    "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id))"),
                     {isoDate(first), isoDate(monthEndOf(first))})
               .toInt()
           != 0;
}

QString HrService::postedMonthIn(const QDate &from, const QDate &to) const
{
    for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
        if (monthPosted(month.year(), month.month()))
            return monthLabel(month);
    }
    return QString();
}

std::optional<Employee> HrService::findEmployee(qint64 id) const
{
    for (const Employee &e : PayrollService(db, user).employees()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

IdResult HrService::setFile(qint64 employeeId, const EmployeeFile &file) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The stored contract decides the minimum wage's check and the person written.
        Transaction tx(db);
        if (!findEmployee(employeeId))
            return IdResult::failure(QStringLiteral("Служителят не съществува."));
        const QString &kind = file.contractKind;
        if (kind != QLatin1String("labour") && kind != QLatin1String("civil") && kind != QLatin1String("management"))
            return IdResult::failure(QStringLiteral("Изберете вид на договора."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM insurance_profiles WHERE code = ?)"), {file.insuranceProfile})
                .toInt()
            == 0)
            return IdResult::failure(QStringLiteral("Изберете вид осигурен."));
        const bool civil = kind == QLatin1String("civil");
        if (!civil && file.leaveDays < 20)
            return IdResult::failure(QStringLiteral("Платеният годишен отпуск е не по-малко от 20 работни дни (КТ, чл. 155, ал. 4)."));
        if (file.seniority.value < 0 || file.hoursPerDay < 1 || file.hoursPerDay > 12)
            return IdResult::failure(QStringLiteral("Стажът не може да е отрицателен, а работният ден е от 1 до 12 часа."));
        if (file.centreValueId > 0
            && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values WHERE id = ?)"), {file.centreValueId}).toInt()
                   == 0)
            return IdResult::failure(QStringLiteral("Разходният център не съществува."));
        // A payslip goes to this address: one that is no address is refused
        // here, where it is typed, not when the month's payslips are sent.
        if (!file.email.trimmed().isEmpty()) {
            QString invalid;
            if (mailAddresses(file.email, &invalid).isEmpty() || !invalid.isEmpty())
                return IdResult::failure(QStringLiteral("„%1“ не е адрес на електронна поща.").arg(invalid.isEmpty() ? file.email.trimmed() : invalid));
        }
        const std::optional<Employee> stored = findEmployee(employeeId);
        if (kind != stored->contractKind || file.hoursPerDay != stored->hoursPerDay) {
            const PayrollService payroll(db, user);
            const QDate inForce = qMax(stored->hiredOn, QDate::currentDate());
            const QString low = payroll.minimumWageRefusal(kind, file.hoursPerDay, payroll.salaryAt(*stored, inForce), inForce);
            if (!low.isEmpty())
                return IdResult::failure(low);
        }
        const QString title = contractTitle(kind);
        db.exec(QStringLiteral("UPDATE employees SET contract_kind = ?, insurance_profile = ?, contract_no = ?, "
                               "contract_date = ?, seniority_micros = ?, leave_days = ?, centre_value_id = ?, "
                               "hours_per_day = ?, email = ?, phone = ?, address = ?, contract = ? WHERE id = ?"),
                {kind, civil ? QStringLiteral("CIV") : file.insuranceProfile, hrText(file.contractNo),
                 hrDateOrNull(file.contractDate), file.seniority.value, file.leaveDays,
                 file.centreValueId > 0 ? QVariant(file.centreValueId) : QVariant(QMetaType(QMetaType::LongLong)),
                 file.hoursPerDay, hrText(file.email), hrText(file.phone), hrText(file.address), title, employeeId});
        // The birth date and the reduced working capacity are the person's,
        // on all her contracts.
        db.exec(QStringLiteral("UPDATE persons SET birth_date = ?, disability = ? WHERE id = ?"),
                {hrDateOrNull(file.birthDate), file.disability ? 1 : 0, stored->personId});
        writeAudit(db, user, QStringLiteral("Досие на служител: %1").arg(title.toLower()), QStringLiteral("employee"), employeeId);
        tx.commit();
        return IdResult::success(employeeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<Agreement> HrService::agreements(qint64 employeeId) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, change_date, position, salary_cents, note FROM employee_agreements "
                                         "WHERE employee_id = ? ORDER BY change_date, id"),
                          {employeeId});
    QList<Agreement> list;
    while (q.next()) {
        Agreement a;
        a.id = q.value(0).toLongLong();
        a.employeeId = employeeId;
        a.changeDate = fromIsoDate(q.value(1).toString());
        a.position = q.value(2).toString();
        a.salary = Money{q.value(3).toLongLong()};
        a.note = q.value(4).toString();
        list.append(a);
    }
    return list;
}

IdResult HrService::addAgreement(const Agreement &agreement) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Employee> employee = findEmployee(agreement.employeeId);
        if (!employee)
            return IdResult::failure(QStringLiteral("Служителят не съществува."));
        if (!agreement.changeDate.isValid() || agreement.changeDate < employee->hiredOn || agreement.salary.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете датата (не преди постъпването) и новото възнаграждение."));
        if (const QString low = PayrollService(db, user)
                                    .minimumWageRefusal(employee->contractKind, employee->hoursPerDay, agreement.salary,
                                                        agreement.changeDate);
            !low.isEmpty())
            return IdResult::failure(low);
        if (monthPosted(agreement.changeDate.year(), agreement.changeDate.month()))
            return IdResult::failure(QStringLiteral("Ведомостта за %1 е осчетоводена: споразумението важи от следващ месец или след "
                                                    "сторниране.")
                                         .arg(monthLabel(agreement.changeDate)));
        const QString position = hrText(agreement.position);
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO employee_agreements (employee_id, change_date, position, salary_cents, note) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                              {agreement.employeeId, isoDate(agreement.changeDate), position, agreement.salary.cents,
                               hrText(agreement.note)});
        const qint64 id = q.lastInsertId().toLongLong();
        if (!position.isEmpty())
            db.exec(QStringLiteral("UPDATE employees SET position = ? WHERE id = ?"), {position, agreement.employeeId});
        writeAudit(db, user,
                   QStringLiteral("Допълнително споразумение с %1 от %2: %3")
                       .arg(employee->name, agreement.changeDate.toString(QStringLiteral("dd.MM.yyyy")), agreement.salary.toString()),
                   QStringLiteral("employee"), agreement.employeeId);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString HrService::absenceTitle(const QString &kind)
{
    if (kind == QLatin1String("paid_leave"))
        return QStringLiteral("Платен отпуск");
    if (kind == QLatin1String("unpaid_leave"))
        return QStringLiteral("Неплатен отпуск");
    if (kind == QLatin1String("sick"))
        return QStringLiteral("Болничен");
    return QStringLiteral("Майчинство");
}

const QList<std::pair<QString, QString>> &HrService::sickCauses()
{
    // A work accident or an occupational disease needs no insured service
    // for the benefit (КСО, чл. 40, ал. 2); a general illness needs six
    // months of it (ал. 1).
    static const QList<std::pair<QString, QString>> causes{
        {QStringLiteral("general"), QStringLiteral("Общо заболяване")},
        {QStringLiteral("work_accident"), QStringLiteral("Трудова злополука")},
        {QStringLiteral("occupational_disease"), QStringLiteral("Професионална болест")}};
    return causes;
}

QString HrService::sickCauseTitle(const QString &cause)
{
    for (const auto &[code, title] : sickCauses()) {
        if (code == cause)
            return title;
    }
    return QString();
}

QList<Absence> HrService::absences(int year, qint64 employeeId) const
{
    QString sql = QStringLiteral("SELECT a.id, a.employee_id, e.name, a.kind, a.from_date, a.to_date, a.note, a.cause FROM absences a "
                                 "JOIN employee_persons e ON e.id = a.employee_id WHERE a.from_date <= ? AND a.to_date >= ?");
    QVariantList values{isoDate(QDate(year, 12, 31)), isoDate(QDate(year, 1, 1))};
    if (employeeId != 0) {
        sql += QStringLiteral(" AND a.employee_id = ?");
        values.append(employeeId);
    }
    sql += QStringLiteral(" ORDER BY a.from_date, a.id");
    QSqlQuery q = db.exec(sql, values);
    QList<Absence> list;
    while (q.next()) {
        Absence a;
        a.id = q.value(0).toLongLong();
        a.employeeId = q.value(1).toLongLong();
        a.employeeName = q.value(2).toString();
        a.kind = q.value(3).toString();
        a.from = fromIsoDate(q.value(4).toString());
        a.to = fromIsoDate(q.value(5).toString());
        a.days = PayrollService::workingDays(a.from, a.to);
        a.note = q.value(6).toString();
        a.cause = q.value(7).toString();
        list.append(a);
    }
    return list;
}

IdResult HrService::addAbsence(const Absence &absence) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The contract, the absences already entered, the posted months and
        // the leave left decide the entry, so they are read in its transaction.
        Transaction tx(db);
        const std::optional<Employee> employee = findEmployee(absence.employeeId);
        if (!employee)
            return IdResult::failure(QStringLiteral("Изберете служител."));
        static const QStringList kinds{QStringLiteral("paid_leave"), QStringLiteral("unpaid_leave"), QStringLiteral("sick"),
                                       QStringLiteral("maternity")};
        if (!kinds.contains(absence.kind) || !absence.from.isValid() || !absence.to.isValid() || absence.to < absence.from)
            return IdResult::failure(QStringLiteral("Изберете вида на отсъствието и въведете от коя до коя дата е."));
        if (sickCauseTitle(absence.cause).isEmpty()
            || (absence.cause != QLatin1String("general") && absence.kind != QLatin1String("sick")))
            return IdResult::failure(QStringLiteral("Трудова злополука и професионална болест се отбелязват само на болничен."));
        if (absence.from < employee->hiredOn || (employee->leftOn.isValid() && absence.to > employee->leftOn))
            return IdResult::failure(QStringLiteral("Отсъствието е извън времето, през което лицето е на работа."));
        if (employee->contractKind == QLatin1String("civil"))
            return IdResult::failure(QStringLiteral("По граждански договор няма отпуски и болнични."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM absences WHERE employee_id = ? AND from_date <= ? AND to_date >= ?)"),
                      {absence.employeeId, isoDate(absence.to), isoDate(absence.from)})
                .toInt()
            != 0)
            return IdResult::failure(QStringLiteral("За тези дни вече има въведено отсъствие."));
        // A sick note or a birth or child-care leave is the person's and
        // holds on all her contracts: it is entered once, and no other
        // absence falls within it on another contract.
        const bool personsDays = absence.kind == QLatin1String("sick") || absence.kind == QLatin1String("maternity");
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM absences a JOIN employees x ON x.id = a.employee_id "
                                     "WHERE x.person_id = ? AND a.employee_id <> ? AND a.from_date <= ? AND a.to_date >= ? "
                                     "AND (? OR a.kind IN ('sick', 'maternity')))"),
                      {employee->personId, absence.employeeId, isoDate(absence.to), isoDate(absence.from), personsDays})
                .toInt()
            != 0)
            return IdResult::failure(QStringLiteral("За тези дни лицето има отсъствие по друг свой договор, а болничният и отпускът "
                                                    "по майчинство са на лицето: важат за всичките му договори и се въвеждат веднъж."));
        const QString posted = postedMonthIn(absence.from, absence.to);
        if (!posted.isEmpty())
            return IdResult::failure(
                QStringLiteral("Ведомостта за %1 е осчетоводена: сторнирайте я, за да въведете отсъствието.").arg(posted));
        if (absence.kind == QLatin1String("paid_leave")) {
            const int year = absence.from.year();
            // Only the days count here: a leave of a year before the company's
            // first legal rates is still checked, not refused for want of them.
            for (const LeaveBalance &balance : leaveBalances(year, QDate(year, 12, 31), false)) {
                if (balance.employeeId != absence.employeeId)
                    continue;
                const int asked = PayrollService::workingDays(absence.from, absence.to);
                if (asked > balance.remaining())
                    return IdResult::failure(
                        balance.remaining() == 1
                            ? QStringLiteral("Остава 1 ден платен отпуск за %1 г.").arg(year)
                            : QStringLiteral("Остават %1 дни платен отпуск за %2 г.").arg(balance.remaining()).arg(year));
            }
        }
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO absences (employee_id, kind, from_date, to_date, note, cause) "
                                             "VALUES (?, ?, ?, ?, ?, ?)"),
                              {absence.employeeId, absence.kind, isoDate(absence.from), isoDate(absence.to), hrText(absence.note),
                               absence.cause});
        const qint64 id = q.lastInsertId().toLongLong();
        writeAudit(db, user,
                   QStringLiteral("%1 на %2: %3 – %4")
                       .arg(absenceTitle(absence.kind), employee->name, absence.from.toString(QStringLiteral("dd.MM.yyyy")),
                            absence.to.toString(QStringLiteral("dd.MM.yyyy"))),
                   QStringLiteral("absence"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}


IdResult HrService::removeAbsence(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("SELECT from_date, to_date FROM absences WHERE id = ?"), {id});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Отсъствието не съществува."));
        const QString posted = postedMonthIn(fromIsoDate(q.value(0).toString()), fromIsoDate(q.value(1).toString()));
        if (!posted.isEmpty())
            return IdResult::failure(QStringLiteral("Ведомостта за %1 е осчетоводена.").arg(posted));
        db.exec(QStringLiteral("DELETE FROM absences WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито отсъствие"), QStringLiteral("absence"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<PayElement> HrService::elements(bool activeOnly) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name, kind, calc, rate_micros, account, basis, active, permanent, taxable, insurable, "
                                         "free_norms_micros FROM pay_elements%1 "
                                         "ORDER BY kind DESC, code")
                              .arg(activeOnly ? QStringLiteral(" WHERE active = 1") : QString()));
    QList<PayElement> list;
    while (q.next()) {
        PayElement e;
        e.code = q.value(0).toString();
        e.name = q.value(1).toString();
        e.kind = q.value(2).toString();
        e.calc = q.value(3).toString();
        e.rate = Decimal{q.value(4).toLongLong()};
        e.account = q.value(5).toString();
        e.basis = q.value(6).toString();
        e.active = q.value(7).toInt() != 0;
        e.permanent = q.value(8).toInt() != 0;
        e.taxable = q.value(9).toInt() != 0;
        e.insurable = q.value(10).toInt() != 0;
        e.freeNorms = Decimal{q.value(11).toLongLong()};
        list.append(e);
    }
    return list;
}

IdResult HrService::saveElement(const PayElement &element) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = element.code.simplified().toUpper();
        const QString name = element.name.simplified();
        if (code.isEmpty() || code.contains(QLatin1Char(' ')) || name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код без интервали и наименование на елемента."));
        const bool earning = element.kind == QLatin1String("earning");
        if ((!earning && element.kind != QLatin1String("deduction"))
            || (element.calc != QLatin1String("fixed") && element.calc != QLatin1String("overtime")
                && element.calc != QLatin1String("hourly")))
            return IdResult::failure(QStringLiteral("Изберете вид и начин на изчисляване."));
        if (!earning
            && (element.calc != QLatin1String("fixed")
                || !accountExists(db, element.account, true)))
            return IdResult::failure(QStringLiteral("Удръжката е сума и има сметка, по която се отнася."));
        // An earning may name the expense account it is booked to, such as
        // the travel expenses of per diems; it must be one that takes entries.
        if (earning && !element.account.trimmed().isEmpty() && !accountExists(db, element.account.trimmed(), true))
            return IdResult::failure(QStringLiteral("Изберете активна сметка за осчетоводяване на начислението или я оставете "
                                                    "празна: тогава то е разход за заплати (604)."));
        if (element.calc == QLatin1String("overtime") && element.rate.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете увеличението в проценти."));
        if (element.calc == QLatin1String("hourly") && element.rate.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете сумата за час."));
        if (element.freeNorms.value < 0 || (element.freeNorms.value > 0 && (!earning || element.calc != QLatin1String("fixed"))))
            return IdResult::failure(QStringLiteral("Свободна до лимит на ден е само сума за начисление, например дневните пари "
                                                    "(ЗДДФЛ, чл. 24, ал. 2, т. 5)."));
        // The element and its audit entry commit together, so the trail shows
        // every rule the payroll was computed with.
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO pay_elements (code, name, kind, calc, rate_micros, account, basis, active, permanent, "
                               "taxable, insurable, free_norms_micros) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (code) DO UPDATE SET name = excluded.name, "
                               "kind = excluded.kind, calc = excluded.calc, rate_micros = excluded.rate_micros, "
                               "account = excluded.account, basis = excluded.basis, active = excluded.active, "
                               "permanent = excluded.permanent, taxable = excluded.taxable, insurable = excluded.insurable, "
                               "free_norms_micros = excluded.free_norms_micros"),
                {code, name, element.kind, element.calc, element.rate.value, hrText(element.account),
                 hrText(element.basis), element.active ? 1 : 0, earning && element.permanent ? 1 : 0,
                 !earning || element.taxable ? 1 : 0, !earning || element.insurable ? 1 : 0, element.freeNorms.value});
        writeAudit(db, user, QStringLiteral("Елемент на заплатата %1: %2").arg(code, name), QStringLiteral("pay_element"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<PayEntry> HrService::entries(int year, int month) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT p.id, p.employee_id, e.name, p.element_code, el.name, el.calc, p.qty_micros, "
                                         "p.amount_cents, p.note, p.country, p.trip_from FROM pay_entries p JOIN employee_persons e ON e.id = p.employee_id "
                                         "JOIN pay_elements el ON el.code = p.element_code WHERE p.year = ? AND p.month = ? "
                                         "ORDER BY e.name, p.id"),
                          {year, month});
    QList<PayEntry> list;
    while (q.next()) {
        PayEntry p;
        p.id = q.value(0).toLongLong();
        p.employeeId = q.value(1).toLongLong();
        p.employeeName = q.value(2).toString();
        p.year = year;
        p.month = month;
        p.elementCode = q.value(3).toString();
        p.elementName = q.value(4).toString();
        p.calc = q.value(5).toString();
        p.quantity = Decimal{q.value(6).toLongLong()};
        p.amount = Money{q.value(7).toLongLong()};
        p.note = q.value(8).toString();
        p.country = q.value(9).toString();
        p.tripFrom = fromIsoDate(q.value(10).toString());
        list.append(p);
    }
    return list;
}

IdResult HrService::addEntry(const PayEntry &entry) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Employee> employee = findEmployee(entry.employeeId);
        if (!employee)
            return IdResult::failure(QStringLiteral("Изберете служител."));
        QSqlQuery element = db.exec(QStringLiteral("SELECT calc, free_norms_micros FROM pay_elements WHERE code = ? AND active = 1"),
                                    {entry.elementCode});
        const QString calc = element.next() ? element.value(0).toString() : QString();
        if (calc.isEmpty())
            return IdResult::failure(QStringLiteral("Изберете елемент на заплатата."));
        // An element free up to a limit a day needs the days of the entry.
        const bool perDay = element.value(1).toLongLong() > 0;
        if (perDay && (entry.quantity.value <= 0 || entry.quantity.value % Decimal::scale != 0))
            return IdResult::failure(QStringLiteral("Въведете броя дни на командировката в полето за часове: дневните пари са "
                                                    "свободни от данък и осигуровки до лимит на ден."));
        if (entry.month < 1 || entry.month > 12)
            return IdResult::failure(QStringLiteral("Въведете месеца."));
        // Never null: the column holds the empty text for a trip at home.
        const QString country = entry.country.trimmed().toUpper() + QLatin1String("");
        if (!country.isEmpty()) {
            if (!perDay)
                return IdResult::failure(QStringLiteral("Държава се посочва само за дневни пари на командировка в чужбина."));
            if (!entry.tripFrom.isValid())
                return IdResult::failure(QStringLiteral("Въведете първия ден на командировката в чужбина: към него се "
                                                        "четат нормата на дневните пари и курсът на валутата ѝ."));
            // The norm and its rate are read now, so that an entry the
            // payroll could not calculate is refused with its reason.
            PayrollService(db, user).perDiemNorm(country, entry.tripFrom);
        }
        const bool fixed = calc == QLatin1String("fixed");
        if (fixed && entry.amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете сумата."));
        if (!fixed && entry.quantity.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете броя часове."));
        if (monthPosted(entry.year, entry.month))
            return IdResult::failure(QStringLiteral("Ведомостта за месеца е осчетоводена."));
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO pay_entries (employee_id, year, month, element_code, qty_micros, amount_cents, "
                                             "note, country, trip_from) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {entry.employeeId, entry.year, entry.month, entry.elementCode,
                               fixed && !perDay ? 0 : entry.quantity.value,
                               fixed ? entry.amount.cents : 0, hrText(entry.note), country,
                               country.isEmpty() ? QVariant() : QVariant(isoDate(entry.tripFrom))});
        const qint64 id = q.lastInsertId().toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Запис за заплатата на %1 за %2: %3 %4")
                       .arg(employee->name, QDate(entry.year, entry.month, 1).toString(QStringLiteral("MM.yyyy")), entry.elementCode,
                            fixed ? entry.amount.toString() : entry.quantity.toString() + QStringLiteral(" ч.")),
                   QStringLiteral("pay_entry"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult HrService::removeEntry(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT year, month FROM pay_entries WHERE id = ?"), {id});
        if (!q.next())
            return IdResult::success();
        if (monthPosted(q.value(0).toInt(), q.value(1).toInt()))
            return IdResult::failure(QStringLiteral("Ведомостта за месеца е осчетоводена."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM pay_entries WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит запис за заплатата"), QStringLiteral("pay_entry"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<InsuranceProfile> HrService::profiles(const QDate &date) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM insurance_profiles ORDER BY sort, code"));
    QList<InsuranceProfile> list;
    while (q.next()) {
        InsuranceProfile p;
        p.code = q.value(0).toString();
        p.name = q.value(1).toString();
        const QStringList keys = profileRateKeys(p.code);
        // Distinct keys, not rows: two dated values of one rate are still one rate.
        const int present = db.scalar(QStringLiteral("SELECT COUNT(DISTINCT key) FROM legal_params WHERE key IN (?, ?) AND valid_from <= ?"),
                                      {keys.at(0), keys.at(1), isoDate(date)})
                                .toInt();
        if (present == 2) {
            p.ratesSet = true;
            p.employeeRate = legal::decimal(db, keys.at(0), date);
            p.employerRate = legal::decimal(db, keys.at(1), date);
        }
        list.append(p);
    }
    return list;
}

std::optional<InsuranceProfile> HrService::profileRates(const QString &code, const QDate &date, QString *refusal) const
{
    try {
        for (const InsuranceProfile &p : profiles(date)) {
            if (p.code != code)
                continue;
            if (p.ratesSet)
                return p;
            if (refusal)
                *refusal = QStringLiteral("Видът осигурен „%1“ (%2) няма вноски за сметка на лицето и на работодателя към %3: "
                                          "въведете ги във „Видове осигурени“.")
                               .arg(p.name, p.code, date.toString(QStringLiteral("dd.MM.yyyy")));
            return std::nullopt;
        }
        if (refusal)
            *refusal = QStringLiteral("Видът осигурен %1 не съществува.").arg(code);
    } catch (const DbError &e) {
        if (refusal)
            *refusal = e.message;
    }
    return std::nullopt;
}

IdResult HrService::saveProfile(const QString &code, const QString &name, Decimal employeeRate, Decimal employerRate,
                                const QDate &from) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString key = code.simplified().toUpper();
        const QString title = name.simplified();
        bool letters = !key.isEmpty() && key.size() <= 8;
        for (const QChar c : key)
            letters = letters && c.isLetterOrNumber();
        if (!letters || title.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код до 8 букви и цифри и наименование."));
        if (key == QLatin1String("T3"))
            return IdResult::failure(QStringLiteral("Вноските за трета категория труд се сменят от „Законови параметри“."));
        const auto inRange = [](Decimal rate) { return rate.value >= 0 && rate.value <= 100 * Decimal::scale; };
        if (!inRange(employeeRate) || !inRange(employerRate) || !from.isValid())
            return IdResult::failure(QStringLiteral("Въведете вноските в проценти и датата, от която важат."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO insurance_profiles (code, name, sort) VALUES (?, ?, 100) "
                               "ON CONFLICT (code) DO UPDATE SET name = excluded.name"),
                {key, title});
        const struct {
            const char *side;
            const char *title;
            Decimal rate;
        } sides[] = {{"employee", "за сметка на лицето, %", employeeRate},
                     {"employer", "за сметка на работодателя без ТЗПБ, %", employerRate}};
        for (const auto &side : sides) {
            const QString paramKey = QStringLiteral("ins.%1.%2").arg(key, QLatin1String(side.side));
            db.exec(QStringLiteral("INSERT OR IGNORE INTO legal_param_defs (key, title, section, kind, basis, sort) "
                                   "VALUES (?, ?, 'Заплати', 'percent', 'въведено от фирмата', 60)"),
                    {paramKey, QStringLiteral("%1: %2").arg(title, QString::fromUtf8(side.title))});
            legal::detail::store(db, paramKey, from, side.rate.toString().replace(QLatin1Char(','), QLatin1Char('.')),
                                 QStringLiteral("потребител"), QString(), user);
        }
        writeAudit(db, user,
                   QStringLiteral("Вид осигурен %1: %2 % и %3 %").arg(key, employeeRate.toString(), employerRate.toString()),
                   QStringLiteral("insurance_profile"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<TimesheetRow> HrService::timesheet(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    const QDate last = monthEndOf(first);
    const int days = first.daysInMonth();
    const QSet<QDate> holidays = holidays::officialHolidays(year);
    QList<bool> nonWorking;
    for (int d = 1; d <= days; ++d) {
        const QDate day(year, month, d);
        nonWorking.append(day.dayOfWeek() >= Qt::Saturday || holidays.contains(day));
    }
    const PayrollService payroll(db, user);
    const QHash<qint64, QList<ContractAbsence>> byEmployee = payroll.contractAbsences(first, last);
    QList<TimesheetRow> rows;
    for (const Employee &e : payroll.employees()) {
        if (!PayrollService::onRoll(e, first, last) || e.contractKind == QLatin1String("civil"))
            continue;
        const QList<ContractAbsence> own = byEmployee.value(e.id);
        TimesheetRow row;
        row.employeeId = e.id;
        row.name = e.name;
        const QString hours = QString::number(e.hoursPerDay);
        for (int d = 1; d <= days; ++d) {
            const QDate day(year, month, d);
            if (day < e.hiredOn || (e.leftOn.isValid() && day > e.leftOn)) {
                row.marks.append(QString());
                continue;
            }
            if (nonWorking.at(d - 1)) {
                row.marks.append(QStringLiteral("-"));
                continue;
            }
            QString mark = hours;
            for (const ContractAbsence &a : own) {
                if (a.from <= day && day <= a.to) {
                    mark = a.kind == QLatin1String("paid_leave") ? QStringLiteral("О")
                         : a.kind == QLatin1String("sick")       ? QStringLiteral("Б")
                         : a.kind == QLatin1String("maternity")  ? QStringLiteral("М")
                                                                 : QStringLiteral("Н");
                    break;
                }
            }
            row.marks.append(mark);
            if (mark == hours) {
                ++row.workedDays;
                row.hours += e.hoursPerDay;
            } else if (mark == QStringLiteral("О")) {
                ++row.leaveDays;
            } else if (mark == QStringLiteral("Б")) {
                ++row.sickDays;
            } else {
                ++row.otherDays;
            }
        }
        rows.append(row);
    }
    return rows;
}

} // namespace tolmo


namespace tolmo {

IdResult HrService::setInsuredElsewhere(qint64 employeeId, bool insured) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Employee> employee = findEmployee(employeeId);
        if (!employee)
            return IdResult::failure(QStringLiteral("Служителят не съществува."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE employees SET insured_elsewhere = ? WHERE id = ?"), {insured ? 1 : 0, employeeId});
        writeAudit(db, user,
                   QStringLiteral("%1 %2 като осигурен на друго основание")
                       .arg(insured ? QStringLiteral("Отбелязан") : QStringLiteral("Отменен"), employee->name),
                   QStringLiteral("employee"), employeeId);
        tx.commit();
        return IdResult::success(employeeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<IncomeElsewhere> HrService::incomeElsewhere(int year, int month) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT x.id, x.employee_id, e.name, x.insurable_cents, x.note FROM income_elsewhere x "
                                         "JOIN employee_persons e ON e.id = x.employee_id WHERE x.year = ? AND x.month = ? ORDER BY e.name, x.id"),
                          {year, month});
    QList<IncomeElsewhere> list;
    while (q.next())
        list.append(IncomeElsewhere{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), year, month,
                                    Money{q.value(3).toLongLong()}, q.value(4).toString()});
    return list;
}

IdResult HrService::addIncomeElsewhere(const IncomeElsewhere &income) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<Employee> employee = findEmployee(income.employeeId);
        if (!employee)
            return IdResult::failure(QStringLiteral("Изберете служител."));
        if (income.month < 1 || income.month > 12 || income.year < 2000)
            return IdResult::failure(QStringLiteral("Въведете месеца."));
        if (income.insurable.cents < 0)
            return IdResult::failure(QStringLiteral("Осигурителният доход при другите осигурители не е отрицателен."));
        const QString label = QDate(income.year, income.month, 1).toString(QStringLiteral("MM.yyyy"));
        if (monthPosted(income.year, income.month))
            return IdResult::failure(
                QStringLiteral("Ведомостта за %1 е осчетоводена: сторнирайте я, за да въведете дохода при други осигурители.").arg(label));
        // One entry a person and month, on any of the person's records.
        const bool entered =
            db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM income_elsewhere x JOIN employees e ON e.id = x.employee_id "
                                     "WHERE x.year = ? AND x.month = ? AND e.person_id = ?)"),
                      {income.year, income.month, employee->personId})
                .toInt()
            != 0;
        if (entered)
            return IdResult::failure(QStringLiteral("За %1 вече е въведен доход при други осигурители за %2.").arg(employee->name, label));
        Transaction tx(db);
        QSqlQuery q = db.exec(QStringLiteral("INSERT INTO income_elsewhere (employee_id, year, month, insurable_cents, note) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                              {employee->id, income.year, income.month, income.insurable.cents, hrText(income.note)});
        const qint64 id = q.lastInsertId().toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Доход при други осигурители на %1 за %2: %3").arg(employee->name, label, income.insurable.toString()),
                   QStringLiteral("income_elsewhere"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult HrService::removeIncomeElsewhere(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery q = db.exec(QStringLiteral("SELECT year, month FROM income_elsewhere WHERE id = ?"), {id});
        if (!q.next())
            return IdResult::failure(QStringLiteral("Записът не съществува."));
        if (monthPosted(q.value(0).toInt(), q.value(1).toInt()))
            return IdResult::failure(QStringLiteral("Ведомостта за месеца е осчетоводена."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM income_elsewhere WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит доход при други осигурители"), QStringLiteral("income_elsewhere"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
