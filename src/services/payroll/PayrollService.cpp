#include "services/payroll/PayrollService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Holidays.h"
#include "services/common/Identifiers.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"

#include <map>

#include <algorithm>

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace tolmo {

namespace {

QVariant payrollNullable(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// The columns of texts are NOT NULL: an empty text is stored as ''.
QString payrollText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant payrollDateOrNull(const QDate &date)
{
    return date.isValid() ? QVariant(isoDate(date)) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace

PayrollService::PayrollService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<Employee> PayrollService::employees() const
{
    return employeesAsDeclared(0, 0);
}

QList<Employee> PayrollService::employeesAsDeclared(int year, int month, const FiledFile &filed) const
{
    // The person's own facts are the person's; a file filed keeps them as
    // filed (declared_facts), and a contract keeps a copy of them for the
    // months declared before they moved to the person, where its copy
    // differed (see facts_filed_through).
    const int period = year * 100 + month;
    QSqlQuery q = db.exec(QStringLiteral(
        "SELECT e.id, p.name, COALESCE(p.egn, ''), e.position, e.contract, e.hired_on, COALESCE(e.left_on, ''), e.salary_cents, "
        "COALESCE(p.iban, ''), e.contract_kind, e.insurance_profile, COALESCE(p.birth_date, ''), e.contract_no, "
        "COALESCE(e.contract_date, ''), e.seniority_micros, e.leave_days, COALESCE(e.centre_value_id, 0), p.disability, "
        "e.hours_per_day, e.email, e.phone, e.address, e.insured_elsewhere, COALESCE(e.person_id, 0), "
        "COALESCE(e.facts_filed_through, 0), e.name, COALESCE(e.egn, ''), COALESCE(e.iban, ''), COALESCE(e.birth_date, ''), "
        "e.disability, e.id_kind FROM employees e LEFT JOIN persons p ON p.id = e.person_id ORDER BY e.hired_on, e.id"));
    QList<Employee> list;
    while (q.next()) {
        Employee e;
        const bool asFiled = period > 0 && period <= q.value(24).toInt();
        e.id = q.value(0).toLongLong();
        e.name = q.value(asFiled ? 25 : 1).toString();
        e.egn = q.value(asFiled ? 26 : 2).toString();
        e.position = q.value(3).toString();
        e.contract = q.value(4).toString();
        e.hiredOn = fromIsoDate(q.value(5).toString());
        e.leftOn = fromIsoDate(q.value(6).toString());
        e.salary = Money{q.value(7).toLongLong()};
        e.iban = q.value(asFiled ? 27 : 8).toString();
        e.contractKind = q.value(9).toString();
        e.insuranceProfile = q.value(10).toString();
        e.birthDate = fromIsoDate(q.value(asFiled ? 28 : 11).toString());
        e.contractNo = q.value(12).toString();
        e.contractDate = fromIsoDate(q.value(13).toString());
        e.seniority = Decimal{q.value(14).toLongLong()};
        e.leaveDays = q.value(15).toInt();
        e.centreValueId = q.value(16).toLongLong();
        e.disability = q.value(asFiled ? 29 : 17).toInt() != 0;
        e.hoursPerDay = qMax(1, q.value(18).toInt());
        e.email = q.value(19).toString();
        e.phone = q.value(20).toString();
        e.address = q.value(21).toString();
        e.insuredElsewhere = q.value(22).toInt() != 0;
        e.personId = q.value(23).toLongLong();
        e.idKind = q.value(30).toInt();
        list.append(e);
    }
    if (filed.isSet()) {
        QHash<qint64, qsizetype> at;
        for (qsizetype i = 0; i < list.size(); ++i)
            at.insert(list.at(i).id, i);
        QSqlQuery kept = db.exec(QStringLiteral("SELECT employee_id, name, COALESCE(egn, ''), COALESCE(iban, ''), COALESCE(birth_date, ''), "
                                                "disability, id_kind FROM declared_facts WHERE kind = ? AND year = ? AND month = ? "
                                                "AND COALESCE(document_id, 0) = ?"),
                                 {filed.kind, filed.year, filed.month, filed.documentId});
        while (kept.next()) {
            const auto found = at.constFind(kept.value(0).toLongLong());
            if (found == at.constEnd())
                continue;
            Employee &e = list[*found];
            e.name = kept.value(1).toString();
            e.egn = kept.value(2).toString();
            e.iban = kept.value(3).toString();
            e.birthDate = fromIsoDate(kept.value(4).toString());
            e.disability = kept.value(5).toInt() != 0;
            e.idKind = kept.value(6).toInt();
        }
    }
    return list;
}

void PayrollService::keepDeclaredFacts(int year, int month, const FiledFile &filed, const QSet<qint64> &declared) const
{
    if (!filed.isSet())
        return;
    QSet<qint64> persons = declared;
    if (filed.documentId > 0) {
        QSqlQuery lines = db.exec(QStringLiteral("SELECT DISTINCT employee_id FROM payroll_lines WHERE document_id = ?"), {filed.documentId});
        while (lines.next())
            persons.insert(lines.value(0).toLongLong());
    }
    for (const Employee &e : employeesAsDeclared(year, month, filed)) {
        if (!persons.contains(e.id))
            continue;
        db.exec(QStringLiteral("INSERT OR IGNORE INTO declared_facts (kind, year, month, document_id, employee_id, name, egn, iban, "
                               "birth_date, disability, id_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {filed.kind, filed.year, filed.month,
                 filed.documentId > 0 ? QVariant(filed.documentId) : QVariant(QMetaType(QMetaType::LongLong)), e.id,
                 payrollText(e.name), payrollNullable(e.egn), payrollNullable(e.iban), payrollDateOrNull(e.birthDate),
                 e.disability ? 1 : 0, e.idKind});
    }
}

int PayrollService::workingDays(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    // The holidays of a year are built once per call, not once per day.
    int year = 0;
    QSet<QDate> holidays;
    int count = 0;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        if (day.year() != year) {
            year = day.year();
            holidays = holidays::officialHolidays(year);
        }
        if (day.dayOfWeek() < Qt::Saturday && !holidays.contains(day))
            ++count;
    }
    return count;
}

Money PayrollService::salaryAt(const Employee &employee, const QDate &date) const
{
    const QVariant stored = db.scalar(QStringLiteral("SELECT salary_cents FROM employee_agreements WHERE employee_id = ? "
                                                     "AND change_date <= ? ORDER BY change_date DESC, id DESC LIMIT 1"),
                                      {employee.id, isoDate(date)});
    if (stored.isNull() || !stored.isValid())
        return employee.salary;
    return Money{stored.toLongLong()};
}

QDate PayrollService::sickSpellStart(qint64 employeeId, const QDate &from) const
{
    QDate start = from;
    // Each step moves strictly back in time, so the chain ends; the bound
    // only guards against a damaged file.
    for (int step = 0; step < 1000; ++step) {
        const QVariant earlier =
            db.scalar(QStringLiteral("SELECT MIN(from_date) FROM absences WHERE kind = 'sick' AND to_date = ? AND employee_id IN "
                                     "(SELECT x.id FROM employees x JOIN employees e ON e.person_id = x.person_id WHERE e.id = ?)"),
                      {isoDate(start.addDays(-1)), employeeId});
        const QDate found = fromIsoDate(earlier.toString());
        if (!found.isValid() || found >= start)
            break;
        start = found;
    }
    return start;
}

bool PayrollService::sickBenefitEntitled(qint64 employeeId, const QDate &onset) const
{
    // The benefit, and with it the employer's first days (КСО, чл. 40, ал.
    // 5), needs six months of service insured for general illness; a person
    // under 18 has it without (чл. 40, ал. 1), and so has one whose
    // incapacity comes from a work accident or an occupational disease,
    // whatever the service (чл. 40, ал. 2). The incapacity is the one the
    // note opening it on `onset` names.
    const QString cause = db.scalar(QStringLiteral("SELECT a.cause FROM absences a JOIN employees x ON x.id = a.employee_id "
                                                   "JOIN employees e ON e.person_id = x.person_id WHERE e.id = ? AND a.kind = 'sick' "
                                                   "AND a.from_date = ? LIMIT 1"),
                                    {employeeId, isoDate(onset)})
                              .toString();
    if (!cause.isEmpty() && cause != QLatin1String("general"))
        return true;
    QSqlQuery q = db.exec(QStringLiteral("SELECT p.birth_date, p.egn, EXISTS (SELECT 1 FROM employees x WHERE x.person_id = e.person_id "
                                         "AND x.hired_on <= ?) FROM employees e JOIN persons p ON p.id = e.person_id WHERE e.id = ?"),
                          {isoDate(onset), employeeId});
    if (!q.next() || q.value(2).toInt() == 0)
        return true;
    const QDate born = ids::birthDate(fromIsoDate(q.value(0).toString()), q.value(1).toString());
    if (born.isValid() && born.addYears(18) > onset)
        return true;
    const ServiceLength total = insuredService(employeeId, onset);
    return total.years >= 1 || total.months >= 6;
}

ServiceLength PayrollService::insuredService(qint64 employeeId, const QDate &before) const
{
    // The service is the person's, not a contract's: what was credited at
    // a hiring here, and every day before `before` on which one of her
    // labour or management contracts here insured her for general illness.
    // A gap between two contracts is no service, nor is unpaid leave past
    // 30 working days a year (КСО, чл. 9, ал. 2, т. 3) unless another of
    // her contracts insured that day. The days run in unbroken spans, each
    // counted in months and days by the calendar and the spans added up, as
    // the seniority counts its years.
    QSqlQuery q = db.exec(QStringLiteral("SELECT x.id, x.hired_on, COALESCE(x.left_on, ''), x.seniority_micros FROM employees e "
                                         "JOIN employees x ON x.person_id = e.person_id WHERE e.id = ? AND x.hired_on < ? "
                                         "AND x.contract_kind <> 'civil' ORDER BY x.hired_on, x.id"),
                          {employeeId, isoDate(before)});
    const QDate last = before.addDays(-1);
    qint64 credited = 0;
    QList<std::tuple<qint64, QDate, QDate>> contracts;
    while (q.next()) {
        const QDate left = fromIsoDate(q.value(2).toString());
        contracts.append({q.value(0).toLongLong(), fromIsoDate(q.value(1).toString()), left.isValid() && left < last ? left : last});
        credited = qMax(credited, q.value(3).toLongLong());
    }
    ServiceLength total = ServiceLength::ofYears(Decimal{credited});
    if (contracts.isEmpty())
        return total;
    const QDate first = std::get<1>(contracts.first());
    QList<bool> insured(first.daysTo(last) + 1, false);
    for (const auto &[id, from, to] : contracts) {
        const QList<QDate> out = unpaidDaysOut(unpaidLeave(last, id).value(id), from, to);
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            if (!std::binary_search(out.begin(), out.end(), d))
                insured[first.daysTo(d)] = true;
        }
    }
    for (qsizetype i = 0; i < insured.size();) {
        if (!insured.at(i)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < insured.size() && insured.at(j))
            ++j;
        total = total.plus(ServiceLength::between(first.addDays(i), first.addDays(j)));
        i = j;
    }
    return total;
}

int PayrollService::employerSickDays(qint64 employeeId, const QDate &noteFrom, const QDate &counted, int days, int employerDays) const
{
    // The employer pays the first days of the incapacity, not of each note:
    // a note that carries on the day after another ends continues its count
    // (КСО, чл. 40, ал. 5).
    const QDate spell = sickSpellStart(employeeId, noteFrom);
    if (!sickBenefitEntitled(employeeId, spell))
        return 0;
    const int before = spell < counted ? workingDays(spell, counted.addDays(-1)) : 0;
    return qMax(0, qMin(days, employerDays - before));
}

std::optional<WorkedDayPay> PayrollService::workedDayPay(qint64 employeeId, const QDate &before) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT pl.gross_cents - pl.leave_cents - pl.sick_cents - pl.occasional_cents, "
                                         "pl.worked_days, d.doc_date "
                                         "FROM payroll_lines pl JOIN documents d ON d.id = pl.document_id "
                                         "WHERE pl.employee_id = ? AND d.status = 'posted' AND d.doc_date < ? "
                                         "AND d.storno_of IS NULL AND pl.worked_days >= 10 "
                                         "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                                         "ORDER BY d.doc_date DESC, d.id DESC LIMIT 1"),
                          {employeeId, isoDate(before)});
    if (!q.next())
        return std::nullopt;
    const QDate posted = fromIsoDate(q.value(2).toString());
    const qint64 gross = q.value(0).toLongLong();
    const qint64 days = q.value(1).toLongLong();
    return WorkedDayPay{Money{mulDivRound(gross, 1, days)}, QDate(posted.year(), posted.month(), 1), Money{gross}, days};
}

Money WorkedDayPay::forDays(qint64 count) const
{
    return Money{days > 0 ? mulDivRound(gross.cents, count, days) : 0};
}

ServiceLength ServiceLength::ofYears(Decimal years)
{
    // Kept as years with the months and days as its fraction, a month being
    // a twelfth of a year and a day a thirtieth of a month: 7,5 is 7 years
    // and 6 months.
    const qint64 days = qMax<qint64>(0, mulDivRound(years.value, 360, Decimal::scale));
    return ServiceLength{int(days / 360), int(days % 360 / 30), int(days % 30)};
}

Decimal ServiceLength::toYears() const
{
    return Decimal{mulDivRound(qint64(years) * 360 + qint64(months) * 30 + days, Decimal::scale, 360)};
}

ServiceLength ServiceLength::plus(const ServiceLength &other) const
{
    // The days of a count by the calendar run up to 30 in a month of 31
    // days that is not yet complete: 01.01 to 31.12 is 11 months and 30
    // days, and that month completes only at the end of its last day, so
    // the year it completes counts from the next month (НСОРЗ, art. 12,
    // para. 1: the pay is for service already acquired). The days of the
    // two lengths therefore make a month only past 30.
    qint64 dayCount = qint64(days) + other.days;
    qint64 monthCount = qint64(years + other.years) * 12 + months + other.months;
    if (dayCount > 30) {
        monthCount += (dayCount - 1) / 30;
        dayCount = (dayCount - 1) % 30 + 1;
    }
    return ServiceLength{int(monthCount / 12), int(monthCount % 12), int(dayCount)};
}

ServiceLength ServiceLength::between(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return {};
    int months = (to.year() - from.year()) * 12 + to.month() - from.month();
    if (from.addMonths(months) > to)
        --months;
    const int days = int(from.addMonths(months).daysTo(to));
    return ServiceLength{months / 12, months % 12, days};
}

ServiceLength ServiceLength::without(qint64 daysOut) const
{
    if (daysOut <= 0)
        return *this;
    const qint64 thirtieths = qMax<qint64>(0, qint64(years) * 360 + qint64(months) * 30 + days - daysOut);
    return ServiceLength{int(thirtieths / 360), int(thirtieths % 360 / 30), int(thirtieths % 30)};
}

QList<QDate> PayrollService::unpaidDaysOut(const UnpaidSpans &unpaid, const QDate &from, const QDate &to)
{
    QList<QDate> out;
    if (unpaid.isEmpty() || !from.isValid() || !to.isValid())
        return out;
    // A day is the person's once, however many of her contracts it was
    // taken on; it is out of this contract's service when it is its own.
    std::map<QDate, bool> days;
    for (const UnpaidSpan &span : unpaid) {
        if (span.to < QDate(from.year(), 1, 1) || span.from > to)
            continue;
        for (QDate d = qMax(span.from, QDate(from.year(), 1, 1)); d <= qMin(span.to, QDate(to.year(), 12, 31)); d = d.addDays(1))
            days[d] = days[d] || span.own;
    }
    int year = 0;
    int counted = 0;
    for (const auto &[d, own] : days) {
        if (d.year() != year) {
            year = d.year();
            counted = 0;
        }
        if (workingDays(d, d) == 1)
            ++counted;
        if (counted > 30 && own && d >= from && d <= to)
            out.append(d);
    }
    return out;
}

qint64 PayrollService::unpaidDaysOutOfService(const UnpaidSpans &unpaid, const QDate &from, const QDate &to)
{
    return unpaidDaysOut(unpaid, from, to).size();
}

qint64 PayrollService::daysOutOfService(qint64 employeeId, const QDate &from, const QDate &to) const
{
    return unpaidDaysOutOfService(unpaidLeave(to, employeeId).value(employeeId), from, to);
}

QHash<qint64, UnpaidSpans> PayrollService::unpaidLeave(const QDate &upTo, qint64 employeeId) const
{
    QHash<qint64, UnpaidSpans> spans;
    const QString sql = QStringLiteral("SELECT e.id, a.from_date, a.to_date, a.employee_id = e.id FROM absences a "
                                       "JOIN employees x ON x.id = a.employee_id JOIN employees e ON e.person_id = x.person_id "
                                       "WHERE a.kind = 'unpaid_leave' AND a.from_date <= ?%1 ORDER BY a.from_date, a.id");
    QSqlQuery q = employeeId > 0 ? db.exec(sql.arg(QStringLiteral(" AND e.id = ?")), {isoDate(upTo), employeeId})
                                 : db.exec(sql.arg(QString()), {isoDate(upTo)});
    while (q.next())
        spans[q.value(0).toLongLong()].append(
            UnpaidSpan{fromIsoDate(q.value(1).toString()), fromIsoDate(q.value(2).toString()), q.value(3).toInt() != 0});
    return spans;
}

Decimal PayrollService::yearsOfService(const Employee &employee, const QDate &date, qint64 daysOut)
{
    // Service is counted in years, months and days, the earlier service and
    // the time here as one length, and each completed year counts (НСОРЗ,
    // art. 12, para. 1; Labour Code, art. 352): 7 years 6 months before and
    // 6 months 26 days here make 8 completed years. The service here runs
    // to the end of the date; the pay is for service already acquired, so
    // a year completed at the end of the date itself, the month's last day,
    // counts from the next month: from 01.01 to 31.12 is a year, paid from
    // January.
    ServiceLength here = ServiceLength::between(employee.hiredOn, date.addDays(1));
    here = here.without(daysOut);
    const ServiceLength total = ServiceLength::ofYears(employee.seniority).plus(here);
    const bool completedThatDay = total.years >= 1 && total.months == 0 && total.days == 0
                                  && (here.years + here.months + here.days) > 0;
    return Decimal{qint64(total.years - (completedThatDay ? 1 : 0)) * Decimal::scale};
}

IdResult PayrollService::saveEmployee(const Employee &employee) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // The stored contract and the person of the ЕГН decide the write.
        Transaction tx(db);
        const QString name = employee.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на служителя."));
        const QString egn = employee.egn.trimmed();
        if (!egn.isEmpty() && !ids::isValidEgn(egn)) {
            // Marked on this contract, or the number of a person marked so
            // on another: the kind of number is the person's.
            const bool foreignNumber =
                db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employees e LEFT JOIN persons p ON p.id = e.person_id "
                                         "WHERE e.id_kind = 2 AND (e.id = ? OR p.egn = ?))"),
                          {employee.id, egn})
                    .toInt()
                != 0;
            if (!foreignNumber)
                return IdResult::failure(QStringLiteral("ЕГН %1 е невалидно. За личен номер на чужденец първо го отбележете в "
                                                        "„Данни за декларациите“.")
                                             .arg(egn));
        }
        if (!employee.hiredOn.isValid())
            return IdResult::failure(QStringLiteral("Въведете дата на постъпване (дд.мм.гггг)."));
        if (employee.leftOn.isValid() && employee.leftOn < employee.hiredOn)
            return IdResult::failure(QStringLiteral("Датата на напускане е преди датата на постъпване."));
        if (employee.salary.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете основна заплата."));
        const QString iban = employee.iban.trimmed();
        if (!iban.isEmpty() && !iban::isValid(iban))
            return IdResult::failure(QStringLiteral("IBAN %1 е невалиден.").arg(iban));

        const QString position = payrollText(employee.position.trimmed());
        const QString contract = employee.contract.trimmed().isEmpty() ? QStringLiteral("Трудов договор")
                                                                         : employee.contract.trimmed();
        // The salary is held to the minimum wage when it is agreed: a new
        // employee, or a changed amount. The kind and the working day of a
        // stored employee are those of the personnel file.
        QString kind = employee.contractKind;
        int hours = employee.hoursPerDay;
        qint64 storedSalary = -1;
        if (employee.id >= 1) {
            QSqlQuery stored = db.exec(QStringLiteral("SELECT contract_kind, hours_per_day, salary_cents FROM employees WHERE id = ?"),
                                       {employee.id});
            if (stored.next()) {
                kind = stored.value(0).toString();
                hours = stored.value(1).toInt();
                storedSalary = stored.value(2).toLongLong();
            }
        } else if (contract.startsWith(QStringLiteral("Граждански"))) {
            kind = QStringLiteral("civil");
        } else if (contract.startsWith(QStringLiteral("Договор за управление"))) {
            kind = QStringLiteral("management");
        }
        if (employee.id < 1 && (hours < 1 || hours > 12))
            return IdResult::failure(QStringLiteral("Работният ден е от 1 до 12 часа."));
        if (employee.salary.cents != storedSalary) {
            const QDate today = QDate::currentDate();
            const QString low = minimumWageRefusal(kind, hours, employee.salary, qMax(employee.hiredOn, today));
            if (!low.isEmpty())
                return IdResult::failure(low);
        }
        const qint64 personId = personFor(employee.id, egn);
        if (personId < 1)
            return IdResult::failure(
                QStringLiteral("ЕГН %1 е на друго лице, което има свои договори с фирмата: коригирайте ЕГН на него.").arg(egn));
        // The person's own facts are the person's: what is typed on any of
        // her contracts is hers on all of them. A new contract of a person
        // already known keeps her IBAN when none is typed.
        const QString account = iban.isEmpty() ? QString() : iban::normalize(iban);
        db.exec(QStringLiteral("UPDATE persons SET name = ?, egn = ?, iban = CASE WHEN ? THEN iban ELSE ? END WHERE id = ?"),
                {name, payrollNullable(egn), employee.id < 1 && account.isEmpty(), payrollNullable(account), personId});
        const QVariantList values{position, contract, isoDate(employee.hiredOn), payrollDateOrNull(employee.leftOn),
                                  employee.salary.cents};
        qint64 id = employee.id;
        if (id < 1) {
            // A new employee starts with the kind of contract named and the
            // working day given, so that the first payroll already counts them.
            QVariantList insert{personId};
            insert << values << kind << (kind == QLatin1String("civil") ? QStringLiteral("CIV") : employee.insuranceProfile)
                   << qBound(1, hours, 12);
            QSqlQuery q = db.exec(QStringLiteral("INSERT INTO employees (person_id, name, position, contract, hired_on, left_on, "
                                                 "salary_cents, contract_kind, insurance_profile, hours_per_day) "
                                                 "VALUES (?, '', ?, ?, ?, ?, ?, ?, ?, ?)"),
                                  insert);
            id = q.lastInsertId().toLongLong();
            // A new contract of a person already known declares her number
            // as her other contracts do.
            db.exec(QStringLiteral("UPDATE employees SET id_kind = COALESCE((SELECT MAX(o.id_kind) FROM employees o WHERE "
                                   "o.person_id = ? AND o.id <> ?), 0) WHERE id = ?"),
                    {personId, id, id});
        } else {
            QVariantList update{personId};
            update << values << id;
            db.exec(QStringLiteral("UPDATE employees SET person_id = ?, position = ?, contract = ?, hired_on = ?, left_on = ?, "
                                   "salary_cents = ? WHERE id = ?"),
                    update);
            // A person whose only contract moved to the person of its
            // corrected ЕГН is no one's any more.
            db.exec(QStringLiteral("DELETE FROM persons WHERE NOT EXISTS (SELECT 1 FROM employees e WHERE e.person_id = persons.id)"));
        }
        writeAudit(db, user,
                   QStringLiteral("%1 служител %2").arg(employee.id == 0 ? QStringLiteral("Добавен") : QStringLiteral("Променен"), name),
                   QStringLiteral("employee"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

qint64 PayrollService::personFor(qint64 employeeId, const QString &egn) const
{
    const qint64 own =
        employeeId >= 1 ? db.scalar(QStringLiteral("SELECT COALESCE(person_id, 0) FROM employees WHERE id = ?"), {employeeId}).toLongLong()
                        : 0;
    const qint64 other =
        egn.isEmpty() ? 0
                      : db.scalar(QStringLiteral("SELECT COALESCE(MIN(id), 0) FROM persons WHERE egn = ? AND id <> ?"), {egn, own})
                            .toLongLong();
    if (other == 0)
        return own >= 1 ? own : db.exec(QStringLiteral("INSERT INTO persons DEFAULT VALUES")).lastInsertId().toLongLong();
    if (own == 0)
        return other;
    const bool sharesOwn =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employees WHERE person_id = ? AND id <> ?)"), {own, employeeId}).toBool();
    return sharesOwn ? -1 : other;
}

bool PayrollService::onRoll(const Employee &employee, const QDate &first, const QDate &last)
{
    return employee.hiredOn <= last && (!employee.leftOn.isValid() || employee.leftOn >= first);
}

bool PayrollService::anyoneOnRoll(int year, int month) const
{
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QList<Employee> all = employees();
    return std::any_of(all.cbegin(), all.cend(), [&](const Employee &e) { return onRoll(e, first, last); });
}

Money PayrollService::unpaidLeaveHealthBase(Decimal minSelfInsured, int unpaidDays, int monthDays)
{
    // ЗЗО, чл. 40, ал. 1, т. 1, буква „б“: unpaid leave at the person's
    // request is insured for health on half the minimum income of the
    // self-insured, wholly at her expense.
    if (unpaidDays < 1 || monthDays < 1 || minSelfInsured.value < Decimal::scale / 100)
        return Money{};
    const qint64 half = (minSelfInsured.value / (Decimal::scale / 100)) / 2;
    return Money{mulDivRound(half, unpaidDays, monthDays)};
}

QString PayrollService::minimumWageRefusal(const QString &kind, int hoursPerDay, Money salary, const QDate &date) const
{
    if (kind != QLatin1String("labour") || !date.isValid())
        return QString();
    const std::optional<QString> text = legal::value(db, QStringLiteral("payroll.min_wage"), date);
    const std::optional<Money> minimum = text ? Money::parse(*text) : std::nullopt;
    if (!minimum || minimum->cents < 1)
        return QString();
    const int hours = qBound(1, hoursPerDay, 12);
    const Money lowest{mulDivRound(minimum->cents, hours, 8)};
    if (salary >= lowest)
        return QString();
    if (hours == 8)
        return QStringLiteral("Заплатата по трудов договор е не по-малко от минималната работна заплата %1 EUR за пълен "
                              "работен ден (КТ, чл. 244).")
            .arg(minimum->toString());
    return QStringLiteral("Заплатата по трудов договор е не по-малко от минималната работна заплата %1 EUR за пълен "
                          "работен ден (КТ, чл. 244): при %2 часа на ден – не по-малко от %3 EUR.")
        .arg(minimum->toString())
        .arg(hours)
        .arg(lowest.toString());
}

Decimal PayrollService::tzpbRate() const
{
    const std::optional<Decimal> rate = Decimal::parse(settingText(db, QStringLiteral("payroll.tzpb_rate")));
    if (!rate)
        throw DbError(QStringLiteral("Не е зададена вноската на фирмата за фонд „Трудова злополука и професионална болест“ "
                                     "(ТРЗ › Ведомост › Вноска за ТЗПБ)."));
    return *rate;
}

IdResult PayrollService::setTzpbRate(const QString &text) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.company"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QString typed = text;
        typed.replace(QLatin1Char(','), QLatin1Char('.'));
        const std::optional<Decimal> rate = Decimal::parse(typed.trimmed());
        const QDate today = QDate::currentDate();
        const Decimal lowest = legal::decimal(db, QStringLiteral("payroll.tzpb_min"), today);
        const Decimal highest = legal::decimal(db, QStringLiteral("payroll.tzpb_max"), today);
        if (!rate || *rate < lowest || *rate > highest)
            return IdResult::failure(QStringLiteral("Вноската за ТЗПБ е между %1 и %2 % според основната икономическа дейност "
                                                    "(приложения № 2 и 2А към ЗБДОО).")
                                         .arg(lowest.toString(), highest.toString()));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('payroll.tzpb_rate', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {rate->toString().replace(QLatin1Char(','), QLatin1Char('.'))});
        writeAudit(db, user, QStringLiteral("Вноска за ТЗПБ на фирмата: %1 %").arg(rate->toString()), QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
