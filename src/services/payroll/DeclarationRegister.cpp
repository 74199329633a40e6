// The notices to the register of employment, derived afresh from the
// personnel data, and the annual report of paid incomes: the two XML files of
// the declarations, in Windows-1251.
#include "services/payroll/DeclarationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/formats/Cp1251.h"
#include "services/payroll/PayrollService.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

const QDate registerStart(2025, 6, 1);

bool registerDigits(const QString &text, int count)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return text.size() == count && digits.match(text).hasMatch();
}

QString xmlElement(const QString &tag, const QString &value)
{
    return QStringLiteral("<%1>%2</%1>").arg(tag, value.toHtmlEscaped());
}

// "1234.56", "-0.05", "0.00".
QString xmlAmount(Money m)
{
    const qint64 abs = m.cents < 0 ? -m.cents : m.cents;
    return QStringLiteral("%1%2.%3").arg(m.cents < 0 ? QStringLiteral("-") : QString()).arg(abs / 100).arg(abs % 100, 2, 10, QLatin1Char('0'));
}

QByteArray xmlFile(const QString &body)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n") + body + QStringLiteral("\r\n");
    return toCp1251(text);
}

QString registerEik(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM company ORDER BY id LIMIT 1")).toString().trimmed();
}

// Years, months and days from the hiring to the day after the leaving.
QString serviceLength(const QDate &hired, const QDate &left)
{
    if (!hired.isValid() || !left.isValid() || left < hired)
        return QStringLiteral("000000");
    const QDate end = left.addDays(1);
    int years = 0;
    while (hired.addYears(years + 1) <= end)
        ++years;
    const QDate afterYears = hired.addYears(years);
    int months = 0;
    while (afterYears.addMonths(months + 1) <= end)
        ++months;
    const qint64 days = afterYears.addMonths(months).daysTo(end);
    return QStringLiteral("%1%2%3").arg(years, 2, 10, QLatin1Char('0')).arg(months, 2, 10, QLatin1Char('0')).arg(days, 2, 10, QLatin1Char('0'));
}

} // namespace

QString EmploymentRecord::title() const
{
    if (kind == 1)
        return QStringLiteral("Сключен трудов договор");
    if (kind == 2)
        return QStringLiteral("Изменение");
    return QStringLiteral("Прекратяване");
}

QList<EmploymentRecord> DeclarationService::employmentRecords(bool pendingOnly) const
{
    QHash<QString, QDate> sent;
    QSqlQuery marks = db.exec(QStringLiteral("SELECT employee_id, doc_type, ref_id, sent_on FROM employment_records_sent"));
    while (marks.next())
        sent.insert(QStringLiteral("%1:%2:%3").arg(marks.value(0).toLongLong()).arg(marks.value(1).toInt()).arg(marks.value(2).toLongLong()),
                    fromIsoDate(marks.value(3).toString()));
    const DeclarationSettings company = settings();
    const PayrollService payroll(db, user);
    QList<EmploymentRecord> records;
    for (const Employee &e : payroll.employees()) {
        if (e.contractKind != QLatin1String("labour"))
            continue;
        const InsuredData data = insured(e.id);
        const std::array<QString, 3> parts = nameParts(e.name);
        QStringList problems;
        if (!registerDigits(e.egn.trimmed(), 10))
            problems.append(QStringLiteral("няма ЕГН (ЛНЧ) от 10 цифри"));
        if (parts[0].isEmpty() || parts[2].isEmpty())
            problems.append(QStringLiteral("името е без фамилия"));
        const QString kid = data.kid.isEmpty() ? company.kid : data.kid;
        QStringList missing;
        if (!registerDigits(data.nkpd, 8))
            missing.append(QStringLiteral("код по НКПД"));
        if (!registerDigits(kid, 4))
            missing.append(QStringLiteral("код на дейността"));
        if (!registerDigits(data.ekatte, 5))
            missing.append(QStringLiteral("код по ЕКАТТЕ"));

        QList<EmploymentRecord> candidates;
        EmploymentRecord made;
        made.kind = 1;
        made.date = e.contractDate.isValid() ? e.contractDate : e.hiredOn;
        made.due = made.date.addDays(3);
        made.basisCode = data.contractBasis;
        made.salary = e.hiredOn.isValid() ? payroll.salaryAt(e, e.hiredOn) : e.salary;
        candidates.append(made);
        QSqlQuery agreements = db.exec(QStringLiteral("SELECT id, change_date, salary_cents, basis_code FROM employee_agreements "
                                                      "WHERE employee_id = ? ORDER BY change_date, id"),
                                       {e.id});
        while (agreements.next()) {
            EmploymentRecord change;
            change.kind = 2;
            change.refId = agreements.value(0).toLongLong();
            change.date = fromIsoDate(agreements.value(1).toString());
            change.due = change.date.addDays(3);
            change.salary = Money{agreements.value(2).toLongLong()};
            change.basisCode = agreements.value(3).toString();
            candidates.append(change);
        }
        if (e.leftOn.isValid()) {
            EmploymentRecord end;
            end.kind = 3;
            end.date = e.leftOn;
            end.due = end.date.addDays(7);
            end.basisCode = data.contractBasis;
            candidates.append(end);
        }
        for (EmploymentRecord r : candidates) {
            if (!r.date.isValid() || r.date < registerStart)
                continue;
            r.employeeId = e.id;
            r.name = e.name;
            r.sentOn = sent.value(QStringLiteral("%1:%2:%3").arg(e.id).arg(r.kind).arg(r.refId));
            r.problems = problems;
            if (r.kind == 3 && !registerDigits(data.endReason, 3))
                r.problems.append(QStringLiteral("няма код на основанието за прекратяване"));
            if (!registerDigits(r.basisCode, 3))
                r.problems.append(r.kind == 2 ? QStringLiteral("няма код на основанието за изменение")
                                              : QStringLiteral("няма код на основанието на договора"));
            if (r.kind != 3 && !missing.isEmpty())
                r.problems.append(QStringLiteral("липсва ") + missing.join(QStringLiteral(", ")));
            if (!pendingOnly || !r.sentOn.isValid())
                records.append(r);
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const EmploymentRecord &a, const EmploymentRecord &b) {
        return a.date != b.date ? a.date < b.date : a.employeeId < b.employeeId;
    });
    return records;
}

QByteArray DeclarationService::employmentFile(const QList<EmploymentRecord> &records, QString *error) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (records.isEmpty())
        return fail(QStringLiteral("Няма трудови записи за подаване."));
    const QString eik = registerEik(db);
    if (!registerDigits(eik, 9) && !registerDigits(eik, 10) && !registerDigits(eik, 13))
        return fail(QStringLiteral("Фирмата няма ЕИК от 9, 10 или 13 цифри: „Файл › Данни за фирмата“."));
    // Each notice names the person as the notices of its month did.
    const PayrollService payroll(db, user);
    QHash<int, QHash<qint64, Employee>> employeesOf;
    const auto employeeAt = [&](qint64 id, const QDate &date) {
        const int period = date.year() * 100 + date.month();
        if (!employeesOf.contains(period)) {
            QHash<qint64, Employee> &byId = employeesOf[period];
            for (const Employee &e : payroll.employeesAsDeclared(date.year(), date.month()))
                byId.insert(e.id, e);
        }
        return employeesOf.value(period).value(id);
    };
    const DeclarationSettings company = settings();
    const auto day = [](const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    QString rows;
    for (const EmploymentRecord &r : records) {
        if (!r.problems.isEmpty())
            return fail(QStringLiteral("%1, %2: %3.").arg(r.name, r.title().toLower(), r.problems.join(QStringLiteral("; "))));
        const Employee e = employeeAt(r.employeeId, r.date);
        const InsuredData data = insured(r.employeeId);
        const std::array<QString, 3> parts = nameParts(e.name);
        QString row = QStringLiteral("<rowenum>") + xmlElement(QStringLiteral("employtype"), QStringLiteral("01"))
                      + xmlElement(QStringLiteral("codecorrection"), QStringLiteral("0"))
                      + xmlElement(QStringLiteral("documenttype"), QString::number(r.kind))
                      + xmlElement(QStringLiteral("egn"), e.egn.trimmed()) + xmlElement(QStringLiteral("egntype"), QString::number(e.idKind))
                      + xmlElement(QStringLiteral("firstname"), parts[0]);
        if (!parts[1].isEmpty())
            row += xmlElement(QStringLiteral("secondname"), parts[1]);
        row += xmlElement(QStringLiteral("thirdname"), parts[2])
               + xmlElement(QStringLiteral("contractdate"), day(e.contractDate.isValid() ? e.contractDate : e.hiredOn))
               + xmlElement(QStringLiteral("contracttype"), r.basisCode);
        if (r.kind != 3) {
            row += xmlElement(QStringLiteral("begindate"), day(e.hiredOn));
            if (data.termDate.isValid())
                row += xmlElement(QStringLiteral("termdate"), day(data.termDate));
            if (r.kind == 2)
                row += xmlElement(QStringLiteral("changedate"), day(r.date)) + xmlElement(QStringLiteral("entrydate"), day(r.date));
            row += xmlElement(QStringLiteral("salary"), xmlAmount(r.salary)) + xmlElement(QStringLiteral("codenkpd"), data.nkpd)
                   + xmlElement(QStringLiteral("codekid"), data.kid.isEmpty() ? company.kid : data.kid)
                   + xmlElement(QStringLiteral("codeekatte"), data.ekatte) + xmlElement(QStringLiteral("codehours"), QStringLiteral("1"))
                   + xmlElement(QStringLiteral("workinghours"), QString::number(qBound(1, e.hoursPerDay, 8)))
                   + xmlElement(QStringLiteral("vacationdays"), QString::number(std::max(1, e.leaveDays)));
        } else {
            int used = 0;
            const QDate yearStart(r.date.year(), 1, 1);
            QSqlQuery leave = db.exec(QStringLiteral("SELECT from_date, to_date FROM absences WHERE employee_id = ? AND kind = 'paid_leave' "
                                                     "AND to_date >= ? AND from_date <= ?"),
                                      {r.employeeId, isoDate(yearStart), isoDate(r.date)});
            while (leave.next()) {
                const QDate from = std::max(fromIsoDate(leave.value(0).toString()), yearStart);
                const QDate to = std::min(fromIsoDate(leave.value(1).toString()), r.date);
                if (from <= to)
                    used += PayrollService::workingDays(from, to);
            }
            row += xmlElement(QStringLiteral("usedvacation"), QString::number(used)) + xmlElement(QStringLiteral("enddate"), day(r.date))
                   + xmlElement(QStringLiteral("endreason"), data.endReason)
                   + xmlElement(QStringLiteral("experience"), serviceLength(e.hiredOn, r.date));
        }
        rows += row + QStringLiteral("</rowenum>");
    }
    return xmlFile(QStringLiteral("<etzemploy>") + xmlElement(QStringLiteral("eik"), eik) + QStringLiteral("<contract>") + rows
                   + QStringLiteral("</contract></etzemploy>"));
}

IdResult DeclarationService::markSent(const QList<EmploymentRecord> &records, const QDate &date) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!date.isValid())
            return IdResult::failure(QStringLiteral("Въведете деня на подаване."));
        Transaction tx(db);
        for (const EmploymentRecord &r : records)
            db.exec(QStringLiteral("INSERT INTO employment_records_sent (employee_id, doc_type, ref_id, sent_on, sent_by) VALUES (?, ?, ?, ?, ?) "
                                   "ON CONFLICT (employee_id, doc_type, ref_id) DO UPDATE SET sent_on = excluded.sent_on, "
                                   "sent_by = excluded.sent_by"),
                    {r.employeeId, r.kind, r.refId, isoDate(date), user});
        writeAudit(db, user, QStringLiteral("Подадени трудови записи към регистъра на заетостта: %1").arg(records.size()));
        tx.commit();
        return IdResult::success(records.size());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult DeclarationService::setAgreementBasis(qint64 agreementId, const QString &code) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString trimmed = code.trimmed();
        if (!registerDigits(trimmed, 3))
            return IdResult::failure(QStringLiteral("Кодът на основанието за изменение е 3 цифри."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM employee_agreements WHERE id = ?)"), {agreementId}).toInt() == 0)
            return IdResult::failure(QStringLiteral("Споразумението не съществува."));
        db.exec(QStringLiteral("UPDATE employee_agreements SET basis_code = ? WHERE id = ?"), {trimmed, agreementId});
        return IdResult::success(agreementId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString DeclarationService::report73State(int year, QStringList *changed, const QString &filed) const
{
    // Each person's figures as the report gives them, in the order of the
    // persons: what a filed report is held to.
    QList<std::pair<qint64, QString>> people;
    QHash<qint64, QString> names;
    for (const AnnualTaxRow &r : annualTax(year)) {
        people.append({r.employeeId, QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                                         .arg(r.employeeId)
                                         .arg(r.income.cents)
                                         .arg(r.insurance.cents)
                                         .arg(r.withheld.cents)
                                         .arg(r.taxBase.cents)
                                         .arg(r.tax.cents)
                                         .arg(r.settledOn.isValid() ? r.diff.cents : 0)});
        names.insert(r.employeeId, r.name);
    }
    std::sort(people.begin(), people.end());
    QStringList state;
    for (const auto &[id, figures] : people)
        state.append(figures);
    if (changed && !filed.isNull()) {
        changed->clear();
        const QStringList was = filed.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QSet<qint64> seen;
        for (const QString &w : was) {
            const qint64 id = w.section(QLatin1Char(':'), 0, 0).toLongLong();
            seen.insert(id);
            if (!state.contains(w))
                changed->append(names.value(id, QStringLiteral("лице № %1").arg(id)));
        }
        for (const auto &[id, figures] : people) {
            if (!seen.contains(id))
                changed->append(names.value(id));
        }
    }
    return state.join(QLatin1Char(';'));
}

QByteArray DeclarationService::report73(int year, QString *error, int *count, QSet<qint64> *named) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    const QString eik = registerEik(db);
    if (!registerDigits(eik, 9) && !registerDigits(eik, 10))
        return fail(QStringLiteral("Справката се подава само от ЕИК с 9 или 10 цифри: „Файл › Данни за фирмата“."));
    const QList<AnnualTaxRow> rows = annualTax(year);
    if (rows.isEmpty())
        return fail(QStringLiteral("През %1 г. няма изплатени доходи по трудови правоотношения.").arg(year));
    // Once filed, the report names its persons as it did then.
    QHash<qint64, Employee> employees;
    for (const Employee &e : PayrollService(db, user).employeesAsDeclared(year, 12, FiledFile{QStringLiteral("SPR73"), year, 0}))
        employees.insert(e.id, e);
    const DeclarationSettings s = settings();
    QSqlQuery company = db.exec(QStringLiteral("SELECT COALESCE(name, ''), COALESCE(representative, '') FROM company ORDER BY id LIMIT 1"));
    const bool hasCompany = company.next();
    const QString companyName = hasCompany ? company.value(0).toString().left(200) : QString();
    const QString representative = hasCompany ? company.value(1).toString() : QString();
    const QDate lastDay(year + 1, 1, 31);
    QString persons;
    for (const AnnualTaxRow &r : rows) {
        const Employee e = employees.value(r.employeeId);
        if (named)
            named->insert(r.employeeId);
        const std::array<QString, 3> parts = nameParts(e.name);
        const QString egn = e.egn.trimmed();
        if (parts[0].isEmpty() || parts[2].isEmpty() || !(registerDigits(egn, 9) || registerDigits(egn, 10)))
            return fail(QStringLiteral("%1: липсва фамилия или ЕГН (ЛНЧ).").arg(e.name));
        QString p = QStringLiteral("<rowsenum>") + xmlElement(QStringLiteral("correctioncode"), QStringLiteral("0"))
                    + xmlElement(QStringLiteral("firstname"), parts[0]);
        if (!parts[1].isEmpty())
            p += xmlElement(QStringLiteral("secondname"), parts[1]);
        p += xmlElement(QStringLiteral("thirdname"), parts[2])
             + xmlElement(QStringLiteral("identtype"), e.idKind == 0 ? QStringLiteral("0") : QStringLiteral("1"))
             + xmlElement(QStringLiteral("ident"), egn)
             + xmlElement(QStringLiteral("ismainemployer"), r.mainEmployer ? QStringLiteral("1") : QStringLiteral("0"))
             + QStringLiteral("<incomedata><incomerows><rowsenum>") + xmlElement(QStringLiteral("incomecode"), QStringLiteral("101"))
             + xmlElement(QStringLiteral("employereik"), eik) + xmlElement(QStringLiteral("employername"), companyName)
             + xmlElement(QStringLiteral("income"), xmlAmount(r.income));
        if (r.insurance.cents != 0)
            p += xmlElement(QStringLiteral("healthinsbg"), xmlAmount(r.insurance));
        p += xmlElement(QStringLiteral("advancetax"), xmlAmount(r.withheld));
        if (r.payrollRelief.cents != 0)
            p += xmlElement(QStringLiteral("taxreductiondisabled"), xmlAmount(r.payrollRelief));
        p += QStringLiteral("</rowsenum></incomerows>");
        Money settled;
        if (r.mainEmployer) {
            const bool counts = r.settledOn.isValid() && r.settledOn <= lastDay && r.diff.cents != 0;
            if (counts)
                settled = r.diff;
            p += xmlElement(QStringLiteral("taxbase251"), xmlAmount(r.income - r.insurance)) + QStringLiteral("<taxbase49>")
                 + xmlElement(QStringLiteral("taxbase"), xmlAmount(r.yearIncome() - r.yearInsurance()));
            if (r.disabilityRelief.cents != 0)
                p += xmlElement(QStringLiteral("taxreductiondisabled"), xmlAmount(r.disabilityRelief));
            const struct {
                const char *kind;
                const char *tag;
            } reliefTags[] = {{"voluntary", "taxreductionins"},        {"life", "taxreductionhealthins"},
                              {"retire", "taxreductionretire"},        {"donation01", "taxreductiondonation01"},
                              {"donation02", "taxreductiondonation02"}, {"donation03", "taxreductiondonation03"},
                              {"children", "taxreductionchildren"},    {"children_disabled", "taxreductionchildrendisab"}};
            for (const auto &t : reliefTags) {
                const Money amount = r.reliefs.value(QString::fromLatin1(t.kind));
                if (amount.cents != 0)
                    p += xmlElement(QString::fromLatin1(t.tag), xmlAmount(amount));
            }
            p += xmlElement(QStringLiteral("taxbase491"), xmlAmount(r.taxBase)) + xmlElement(QStringLiteral("tax"), xmlAmount(r.tax))
                 + xmlElement(QStringLiteral("diff18"), xmlAmount(r.tax - r.yearWithheld()));
            if (counts && r.diff.cents > 0)
                p += xmlElement(QStringLiteral("sum19deducted"), xmlAmount(r.diff));
            if (counts && r.diff.cents < 0)
                p += xmlElement(QStringLiteral("sum19refund"), xmlAmount(-r.diff));
            p += QStringLiteral("</taxbase49>");
        }
        p += xmlElement(QStringLiteral("sumtaxdeducted"), xmlAmount(r.withheld + settled)) + QStringLiteral("</incomedata></rowsenum>");
        persons += p;
    }
    if (count)
        *count = int(rows.size());
    QString employer = xmlElement(QStringLiteral("eik"), eik) + xmlElement(QStringLiteral("name"), companyName);
    if (!s.phone.isEmpty())
        employer += xmlElement(QStringLiteral("phone"), s.phone.left(20));
    if (!s.email.isEmpty())
        employer += xmlElement(QStringLiteral("mail"), s.email);
    if (!representative.isEmpty())
        employer += xmlElement(QStringLiteral("reprname"), representative);
    return xmlFile(QStringLiteral("<dec736>") + xmlElement(QStringLiteral("year"), QString::number(year)) + QStringLiteral("<part1>")
                   + employer + QStringLiteral("</part1><part2>") + persons + QStringLiteral("</part2></dec736>"));
}

} // namespace tolmo
