// Declarations 1 and 6 and the art. 55 declaration of civil contracts, read
// from the stored lines of a month's payroll document: a posted month is what
// was filed, whatever the settings say later.
#include "services/payroll/DeclarationService.h"
#include "services/payroll/DeclarationMonth.h"

#include "data/Database.h"
#include "services/common/Holidays.h"
#include "services/common/LegalParams.h"
#include "services/formats/Cp1251.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

const QStringList &noWorkingTimeCodes()
{
    static const QStringList codes = QStringLiteral("09 10 12 13 14 15 22 41 71 82 86 87 88 89 91 92 96").split(QLatin1Char(' '));
    return codes;
}

const QStringList &noHoursCodes()
{
    static const QStringList codes =
        QStringLiteral("09 10 12 13 14 15 18 19 20 22 27 28 41 71 82 86 87 88 89 90 91 92 96").split(QLatin1Char(' '));
    return codes;
}

const QStringList &qualificationCodes()
{
    static const QStringList codes = QStringLiteral("01 02 03 04 08 10 16 18 19 20 25 26 42 72 82 95 97 99").split(QLatin1Char(' '));
    return codes;
}

const QStringList &taxDataCodes()
{
    static const QStringList codes =
        QStringLiteral("01 02 03 04 05 06 08 09 10 12 16 17 18 20 21 24 25 26 27 42 71 72 82 83 90 92 94 95 97 99")
            .split(QLatin1Char(' '));
    return codes;
}

const QStringList &noNetCodes()
{
    static const QStringList codes =
        QStringLiteral("12 13 14 15 18 19 20 22 27 28 41 86 87 88 89 90 91 92 96 97").split(QLatin1Char(' '));
    return codes;
}

bool formDigits(const QString &text, int min, int max)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return text.size() >= min && text.size() <= max && digits.match(text).hasMatch();
}

bool validEik(const QString &eik)
{
    return formDigits(eik, 9, 10) || formDigits(eik, 13, 13);
}

Decimal formLegalIfSet(const Database &db, const QString &key, const QDate &date)
{
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_params WHERE key = ? AND valid_from <= ?)"), {key, isoDate(date)})
            .toInt()
        == 0)
        return Decimal{};
    return legal::decimal(db, key, date);
}

QString formRate(Decimal value)
{
    return value.toString().replace(QChar(0x2212), QLatin1Char('-')).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString formQuoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Upper case, without quotes, commas made blanks, cut to the length.
QString formText(const QString &text, int maximum)
{
    QString t = text.simplified().toUpper();
    for (const QChar quote : {QChar(0x22), QChar(0x201E), QChar(0x201C), QChar(0x201D)})
        t.remove(quote);
    t.replace(QLatin1Char(','), QLatin1Char(' '));
    return t.simplified().left(maximum);
}

// Declaration 1 writes a zero amount as 0, Declaration 6 as an empty field.
QString formAmount(Money amount, bool zeroEmpty)
{
    if (amount.cents == 0)
        return zeroEmpty ? QString() : QStringLiteral("0");
    return amount.toPlainString();
}

Decimal rateSum(Decimal a, Decimal b)
{
    return Decimal{a.value + b.value};
}

// The contracts as the month's declarations name them.
QHash<qint64, Employee> formEmployees(const Database &db, const QString &user, int year, int month, const FiledFile &filed = {})
{
    QHash<qint64, Employee> byId;
    for (const Employee &e : PayrollService(db, user).employeesAsDeclared(year, month, filed))
        byId.insert(e.id, e);
    return byId;
}

QString monthLabelOf(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

QString companyEik(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM company ORDER BY id LIMIT 1")).toString().trimmed();
}

QString eikSentence()
{
    return QStringLiteral("Фирмата няма ЕИК от 9, 10 или 13 цифри: „Файл › Данни за фирмата“.");
}

// The agency's text files end with the DOS end-of-file mark.
QByteArray agencyBytes(const QString &text)
{
    return toCp1251(text) + char(0x1A);
}

// The overtime hours of the month's pay entries, rounded to whole hours.
QHash<qint64, int> overtimeOf(const Database &db, int year, int month)
{
    QHash<qint64, int> hours;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.employee_id, SUM(e.qty_micros) FROM pay_entries e JOIN pay_elements p "
                                         "ON p.code = e.element_code WHERE e.year = ? AND e.month = ? AND p.calc = 'overtime' "
                                         "GROUP BY e.employee_id"),
                          {year, month});
    while (q.next())
        hours.insert(q.value(0).toLongLong(), int((q.value(1).toLongLong() + 500000) / 1000000));
    return hours;
}

} // namespace

// --- the stored month ---------------------------------------------------

DeclaredMonth DeclaredMonth::read(const Database &db, int year, int month)
{
    const QDate start(year, month, 1);
    DeclaredMonth m;
    QSqlQuery doc = db.exec(QStringLiteral("SELECT d.id, d.status FROM documents d WHERE d.type_code = 'ВЗ' AND d.doc_date BETWEEN ? AND ? "
                                           "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id) "
                                           "ORDER BY d.id DESC LIMIT 1"),
                            {isoDate(start), isoDate(start.addMonths(1).addDays(-1))});
    if (!doc.next())
        return m;
    return ofDocument(db, doc.value(0).toLongLong());
}

DeclaredMonth DeclaredMonth::ofDocument(const Database &db, qint64 documentId)
{
    DeclaredMonth m;
    m.documentId = documentId;
    m.posted = db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {documentId}).toString()
               == QLatin1String("posted");
    QSqlQuery rates = db.exec(QStringLiteral("SELECT tzpb_rate_micros FROM payroll_rates WHERE document_id = ?"), {m.documentId});
    if (rates.next())
        m.tzpbRate = Decimal{rates.value(0).toLongLong()};
    QSqlQuery q = db.exec(QStringLiteral("SELECT l.employee_id, l.gross_cents, l.insurable_cents, l.employee_cents, l.tax_cents, "
                                         "l.net_cents, l.employer_cents, l.health_base_cents, l.health_extra_cents, l.working_days, "
                                         "l.worked_days, l.leave_days, l.benefit_days, l.unpaid_days, l.employer_sick_days, l.profile, "
                                         "l.unpaid_health_cents, l.untaxed_cents, l.uninsured_cents, l.sick_cents FROM payroll_lines l "
                                         "JOIN employees e ON e.id = l.employee_id "
                                         "WHERE l.document_id = ? "
                                         "ORDER BY e.hired_on, e.id"),
                          {m.documentId});
    while (q.next()) {
        DeclaredLine l;
        l.employeeId = q.value(0).toLongLong();
        l.gross = Money{q.value(1).toLongLong()};
        l.insurable = Money{q.value(2).toLongLong()};
        l.employee = Money{q.value(3).toLongLong()};
        l.tax = Money{q.value(4).toLongLong()};
        l.net = Money{q.value(5).toLongLong()};
        l.employer = Money{q.value(6).toLongLong()};
        l.healthBase = Money{q.value(7).toLongLong()};
        l.healthExtra = Money{q.value(8).toLongLong()};
        l.workingDays = q.value(9).toInt();
        l.workedDays = q.value(10).toInt();
        l.leaveDays = q.value(11).toInt();
        l.benefitDays = q.value(12).toInt();
        l.unpaidDays = q.value(13).toInt();
        l.employerSickDays = q.value(14).toInt();
        l.profile = q.value(15).toString();
        l.unpaidHealth = Money{q.value(16).toLongLong()};
        l.untaxed = Money{q.value(17).toLongLong()};
        l.uninsured = Money{q.value(18).toLongLong()};
        l.sick = Money{q.value(19).toLongLong()};
        m.lines.append(l);
    }
    return m;
}

bool DeclarationService::payrollPosted(int year, int month) const
{
    return DeclaredMonth::read(db, year, month).posted;
}

// --- Declaration 1 --------------------------------------------------------

QList<Form1Record> DeclarationService::form1(int year, int month) const
{
    return form1Of(DeclaredMonth::read(db, year, month), year, month);
}

QList<Form1Record> DeclarationService::form1Of(const DeclaredMonth &payroll, int year, int month) const
{
    QList<Form1Record> records;
    if (payroll.lines.isEmpty())
        return records;
    const QHash<qint64, Employee> employees = formEmployees(db, user, year, month, FiledFile::form1(payroll.documentId));
    const DeclarationSettings company = settings();
    const QDate monthStart(year, month, 1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    const Decimal gvrsRate = formLegalIfSet(db, QStringLiteral("payroll.gvrs_rate"), monthStart);
    const Decimal minSelf = formLegalIfSet(db, QStringLiteral("payroll.min_self_insured"), monthStart);
    const int monthDays = PayrollService::workingDays(monthStart, monthEnd);
    const QHash<qint64, int> overtime = overtimeOf(db, year, month);
    std::optional<Decimal> tzpb;
    // The unpaid days of the year's earlier months, as their payrolls
    // declared them, read once for everyone.
    std::optional<QHash<qint64, int>> unpaidEarlier;
    const auto unpaidBefore = [&](qint64 employeeId) {
        if (!unpaidEarlier) {
            unpaidEarlier.emplace();
            for (int m = 1; m < month; ++m) {
                for (const DeclaredLine &l : DeclaredMonth::read(db, year, m).lines)
                    (*unpaidEarlier)[l.employeeId] += l.unpaidDays;
            }
        }
        return unpaidEarlier->value(employeeId);
    };

    for (const DeclaredLine &line : payroll.lines) {
        const Employee employee = employees.value(line.employeeId);
        const InsuredData data = insured(line.employeeId);
        const bool civil = employee.contractKind == QLatin1String("civil");
        // A civil fee that bears no contributions gives no insurance time:
        // the person is not declared here, and the tax goes to the
        // quarterly declaration of civil contracts.
        if (civil && line.insurable.cents < 1)
            continue;
        Form1Record r;
        r.employeeId = line.employeeId;
        r.name = employee.name;
        r.egn = employee.egn.trimmed();
        r.idKind = employee.idKind;
        r.insuredCode = insuredCodeOf(employee, data);
        const std::array<QString, 3> parts = nameParts(employee.name);
        r.surname = formText(parts[2].isEmpty() ? parts[0] : parts[2], 25);
        r.initials = formText(parts[0].left(1) + parts[1].left(1), 2);
        if (employee.hiredOn >= monthStart && employee.hiredOn <= monthEnd)
            r.hireDay = employee.hiredOn.day();
        if (employee.leftOn.isValid() && employee.leftOn >= monthStart && employee.leftOn <= monthEnd)
            r.leaveDay = employee.leftOn.day();
        if (!civil && line.workingDays != 0) {
            r.insuredDays = line.workedDays + line.leaveDays;
            r.benefitDays = line.benefitDays;
            // Unpaid leave is insurance service only up to 30 working days
            // in a calendar year (КСО, art. 9, para. 2, item 3).
            r.unpaidDays = qMin(line.unpaidDays, qMax(0, 30 - unpaidBefore(line.employeeId)));
            r.employerSickDays = line.employerSickDays;
        } else {
            const QDate from = employee.hiredOn.isValid() && employee.hiredOn > monthStart ? employee.hiredOn : monthStart;
            const QDate to = employee.leftOn.isValid() && employee.leftOn < monthEnd ? employee.leftOn : monthEnd;
            r.insuredDays = from <= to ? PayrollService::workingDays(from, to) : 0;
        }
        if (!noWorkingTimeCodes().contains(r.insuredCode)) {
            r.statutoryHours = 8;
            r.contractHours = qBound(1, employee.hoursPerDay, 9);
        }
        if (!noHoursCodes().contains(r.insuredCode)) {
            r.overtimeHours = overtime.value(line.employeeId);
            r.hoursWorked = employee.hoursPerDay * r.insuredDays + r.overtimeHours;
        }
        if (qualificationCodes().contains(r.insuredCode)) {
            r.qualGroup = data.qualGroup;
            r.kid = data.kid.isEmpty() ? company.kid : data.kid;
            r.activityRow = company.activityRow;
            // Each missing item is named with the place it is set, so that
            // the accountant goes straight to it.
            if (r.qualGroup < 1)
                r.problems.append(QStringLiteral("липсва „Квалификационна група“ (бутон „Данни за НАП“ на служителя)"));
            if (!formDigits(r.kid, 4, 4))
                r.problems.append(QStringLiteral("липсва „Код на дейността по КИД-2008“ (ТРЗ › Декларации › „Данни за "
                                                 "НАП“ или „Данни за НАП“ на служителя)"));
            if (r.activityRow < 1)
                r.problems.append(QStringLiteral("липсва „Основна икономическа дейност, пореден номер“ (ТРЗ › "
                                                 "Декларации › „Данни за НАП“)"));
        }
        r.rates = rates(line.profile, bornBefore1960(employee), monthEnd);
        if (!r.rates)
            r.problems.append(QStringLiteral("няма разбивка на вноските по фондове за вид „%1“").arg(line.profile));
        r.insurable = line.insurable;
        if (!civil) {
            // The rate the month was calculated with: a later change of
            // the company's rate leaves a posted month as it was filed.
            if (!tzpb)
                tzpb = payroll.tzpbRate ? *payroll.tzpbRate : PayrollService(db, user).tzpbRate();
            r.tzpbRate = *tzpb;
        }
        r.healthBase = line.healthBase;
        if (r.healthBase.cents >= 1 && r.rates)
            r.healthBaseRate = r.rates->healthEmployer;
        // Health insurance is due on every day of unpaid leave, also beyond
        // those counted as service.
        const int unpaidAll = civil || line.workingDays == 0 ? 0 : line.unpaidDays;
        r.unpaidHealthBase = PayrollService::unpaidLeaveHealthBase(minSelf, unpaidAll, monthDays);
        if (r.unpaidHealthBase.cents >= 1) {
            if (r.rates)
                r.unpaidHealthRate = rateSum(r.rates->healthEmployer, r.rates->healthEmployee);
        }
        if (employee.contractKind == QLatin1String("labour")) {
            // The gross pay for work of a labour contract: the employer's
            // sick days are a benefit (КСО, art. 40, para. 5) and per diems
            // up to twice the norm no pay at all, so neither is in it.
            r.gvrsBase = line.gross - line.sick - line.uninsured;
            r.gvrsRate = gvrsRate;
        }
        if (taxDataCodes().contains(r.insuredCode) && !civil) {
            // Per diems up to twice the norm are no taxable income (ЗДДФЛ,
            // art. 24, para. 2, item 5).
            r.taxableIncome = line.gross - line.untaxed;
            r.tax = line.tax;
        }
        // The health contribution on unpaid leave is one of the person's
        // contributions; in a month without pay it leaves nothing paid,
        // never a negative amount.
        if (!noNetCodes().contains(r.insuredCode))
            r.netPaid = std::max(Money{}, line.gross - line.employee - line.tax);
        if (!formDigits(r.egn, 9, 10))
            r.problems.append(QStringLiteral("няма ЕГН (ЛНЧ) от 9 или 10 цифри"));
        if (r.surname.isEmpty())
            r.problems.append(QStringLiteral("няма фамилия"));
        if (r.insuredDays + r.benefitDays + r.unpaidDays + r.employerSickDays > 31)
            r.problems.append(QStringLiteral("дните в осигуряване са повече от дните на месеца"));
        records.append(r);
    }
    return records;
}

QStringList DeclarationService::form1Fields(const Form1Record &r, int year, int month, const QString &employerEik,
                                            const QString &developerEik)
{
    const auto number = [](qint64 n) { return QString::number(n); };
    bool codeOk = false;
    const int code = r.insuredCode.toInt(&codeOk);
    const FundRates none{};
    const FundRates &rates = r.rates ? *r.rates : none;
    const bool insured = r.insurable.cents >= 1;
    const auto fundRate = [insured](Decimal rate) { return insured ? formRate(rate) : QStringLiteral("0"); };
    const int days = r.insuredDays + r.benefitDays + r.unpaidDays + r.employerSickDays;

    QStringList f;
    f << number(month) << number(year) << formQuoted(employerEik) << formQuoted(r.egn) << number(r.idKind)
      << formQuoted(r.surname) << formQuoted(r.initials) << number(codeOk ? code : 0) << number(r.hireDay) << number(r.leaveDay);
    f << (r.correction.isEmpty() ? QStringLiteral("0") : formQuoted(r.correction));
    for (int i = 0; i < 7; ++i)
        f << QStringLiteral("0");
    f << formQuoted(QStringLiteral("%1%2%3").arg(days, 2, 10, QLatin1Char('0')).arg(r.statutoryHours).arg(r.contractHours))
      << number(r.insuredDays) << number(r.benefitDays) << QStringLiteral("0") << QStringLiteral("0") << number(r.unpaidDays)
      << number(r.employerSickDays) << number(r.hoursWorked) << number(r.overtimeHours) << number(r.qualGroup)
      << formQuoted(r.kid) << number(r.activityRow) << formQuoted(QStringLiteral("0000")) << formAmount(r.healthBase, false)
      << formRate(r.healthBaseRate) << formAmount(r.insurable, false) << fundRate(rates.dooEmployer)
      << fundRate(rates.dooEmployee) << fundRate(rates.healthEmployer) << fundRate(rates.healthEmployee)
      << fundRate(r.tzpbRate) << QStringLiteral("0") << fundRate(rates.ppf) << fundRate(rates.upfEmployer)
      << fundRate(rates.upfEmployee) << formAmount(r.unpaidHealthBase, false) << formRate(r.unpaidHealthRate)
      << formAmount(r.gvrsBase, false) << formRate(r.gvrsRate) << formAmount(r.taxableIncome, false)
      << formAmount(r.tax, false) << formAmount(r.netPaid, false) << QStringLiteral("0") << QStringLiteral("0")
      << formQuoted(developerEik);
    return f;
}

QString DeclarationService::form1Senders(int year, int month, QString &eik, QString &developer, bool takingBack) const
{
    if (!takingBack && !payrollPosted(year, month))
        return QStringLiteral("Първо осчетоводете ведомостта за %1.").arg(monthLabelOf(year, month));
    eik = companyEik(db);
    if (!validEik(eik))
        return eikSentence();
    const QString source = settings().sourceEik.trimmed();
    developer = source.isEmpty() ? eik : source;
    return {};
}

QByteArray DeclarationService::form1File(int year, int month, QString *error, int *count) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    QString eik;
    QString developer;
    if (const QString refusal = form1Senders(year, month, eik, developer); !refusal.isEmpty())
        return fail(refusal);
    const QList<Form1Record> records = form1(year, month);
    if (records.isEmpty())
        return fail(QStringLiteral("Във ведомостта за %1 няма осигурени лица.").arg(monthLabelOf(year, month)));
    QString text;
    for (const Form1Record &r : records) {
        if (!r.problems.isEmpty())
            return fail(QStringLiteral("%1: %2.").arg(r.name, r.problems.join(QStringLiteral("; "))));
        text += form1Fields(r, year, month, eik, developer).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    if (count)
        *count = int(records.size());
    return agencyBytes(text);
}

QByteArray DeclarationService::form1Correction(int year, int month, qint64 filedDocument, QString *error, int *count) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    QString eik;
    QString developer;
    // A month reversed and not run again takes every filed record back.
    if (const QString refusal = form1Senders(year, month, eik, developer, !payrollPosted(year, month)); !refusal.isEmpty())
        return fail(refusal);
    const QList<Form1Record> filed = form1Of(DeclaredMonth::ofDocument(db, filedDocument), year, month);
    const QList<Form1Record> now = form1(year, month);
    QHash<qint64, QStringList> filedFields;
    QHash<qint64, Form1Record> filedRecords;
    for (const Form1Record &r : filed) {
        filedFields.insert(r.employeeId, form1Fields(r, year, month, eik, developer));
        filedRecords.insert(r.employeeId, r);
    }
    QString text;
    int written = 0;
    QSet<qint64> present;
    for (Form1Record r : now) {
        present.insert(r.employeeId);
        if (!r.problems.isEmpty())
            return fail(QStringLiteral("%1: %2.").arg(r.name, r.problems.join(QStringLiteral("; "))));
        const auto was = filedFields.constFind(r.employeeId);
        if (was != filedFields.constEnd()) {
            if (*was == form1Fields(r, year, month, eik, developer))
                continue;
            const Form1Record &old = filedRecords[r.employeeId];
            if (old.egn != r.egn || old.idKind != r.idKind) {
                // A record is known by the person's number: one filed under
                // a wrong ЕГН is taken back, and the person declared anew
                // under the right one.
                Form1Record gone = old;
                gone.correction = QStringLiteral("З");
                text += form1Fields(gone, year, month, eik, developer).join(QLatin1Char(',')) + QStringLiteral("\r\n");
                ++written;
            } else {
                r.correction = QStringLiteral("К");
            }
        }
        text += form1Fields(r, year, month, eik, developer).join(QLatin1Char(',')) + QStringLiteral("\r\n");
        ++written;
    }
    for (const Form1Record &old : filed) {
        if (present.contains(old.employeeId))
            continue;
        Form1Record gone = filedRecords.value(old.employeeId);
        gone.correction = QStringLiteral("З");
        text += form1Fields(gone, year, month, eik, developer).join(QLatin1Char(',')) + QStringLiteral("\r\n");
        ++written;
    }
    if (written == 0)
        return fail(QStringLiteral("Данните във ведомостта за %1 са същите като в подадената декларация 1: няма какво да се коригира.")
                        .arg(monthLabelOf(year, month)));
    if (count)
        *count = written;
    return agencyBytes(text);
}

// --- Declaration 6 --------------------------------------------------------

FundTotals DeclarationService::funds(int year, int month, const QString &kind) const
{
    FundTotals totals{};
    const DeclaredMonth payroll = DeclaredMonth::read(db, year, month);
    if (payroll.lines.isEmpty())
        return totals;
    const QHash<qint64, Employee> employees = formEmployees(db, user, year, month, FiledFile::form1(payroll.documentId));
    const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
    for (const DeclaredLine &line : payroll.lines) {
        const bool civil = line.profile == QLatin1String("CIV");
        if ((kind == QLatin1String("labour") && civil) || (kind == QLatin1String("civil") && !civil))
            continue;
        const Money contributions = line.employee + line.employer;
        const std::optional<FundRates> r = rates(line.profile, bornBefore1960(employees.value(line.employeeId)), monthEnd);
        if (r) {
            const Money upf = percentOf(line.insurable, rateSum(r->upfEmployer, r->upfEmployee));
            const Money ppf = percentOf(line.insurable, r->ppf);
            const Money health = percentOf(line.insurable, rateSum(r->healthEmployer, r->healthEmployee));
            totals[2] += upf;
            totals[3] += ppf;
            totals[4] += health + line.healthExtra + line.unpaidHealth;
            totals[0] += contributions - (upf + ppf + health + line.healthExtra + line.unpaidHealth);
        } else {
            totals[4] += line.unpaidHealth;
            totals[0] += contributions - line.unpaidHealth;
        }
        if (!civil)
            totals[6] += line.tax;
    }
    return totals;
}

QList<Form6Group> DeclarationService::form6(int year, int month) const
{
    const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
    QList<Form6Group> groups;
    const struct {
        const char *kind;
        int paymentKind;
    } kinds[] = {{"labour", 5}, {"civil", 4}};
    for (const auto &k : kinds) {
        FundTotals totals = funds(year, month, QString::fromLatin1(k.kind));
        totals[6] = Money{};
        Money sum;
        for (const Money &m : totals)
            sum += m;
        if (sum.cents >= 1)
            groups.append(Form6Group{month, year, monthEnd, k.paymentKind, totals});
    }
    return groups;
}

QList<Form6Group> DeclarationService::form6Tax(int year, int month) const
{
    const QDate monthStart(year, month, 1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    QList<Form6Group> groups;
    Money sum;
    // A refund of the annual equalisation is taken off the tax owed
    // (ЗДДФЛ, art. 49, para. 7): what is declared is what is paid.
    const RefundOffsets offsets = refundOffsets();
    QSqlQuery paid = db.exec(QStringLiteral("SELECT year, month FROM payroll_payments WHERE paid_on BETWEEN ? AND ? ORDER BY year, month"),
                             {isoDate(monthStart), isoDate(monthEnd)});
    while (paid.next()) {
        const int y = paid.value(0).toInt();
        const int m = paid.value(1).toInt();
        if (payrollPosted(y, m))
            sum += funds(y, m, QStringLiteral("labour"))[6] - Money{offsets.ofMonth.value(y * 100 + m)};
    }
    if (sum.cents >= 1) {
        FundTotals amounts{};
        amounts[6] = sum;
        groups.append(Form6Group{month, year, monthEnd, 8, amounts});
    }
    QSqlQuery settled = db.exec(QStringLiteral("SELECT year, settled_on, SUM(diff_cents) FROM annual_tax WHERE diff_cents > 0 AND "
                                               "settled_on BETWEEN ? AND ? GROUP BY year, settled_on ORDER BY year"),
                                {isoDate(monthStart), isoDate(monthEnd)});
    while (settled.next()) {
        FundTotals amounts{};
        amounts[6] = Money{settled.value(2).toLongLong() - offsets.ofSettlement.value(settled.value(1).toString())};
        if (amounts[6].cents >= 1)
            groups.append(Form6Group{12, settled.value(0).toInt(), fromIsoDate(settled.value(1).toString()), 9, amounts});
    }
    return groups;
}

QByteArray DeclarationService::form6File(const QList<Form6Group> &groups, QString *error) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (groups.isEmpty())
        return fail(QStringLiteral("Няма суми за деклариране."));
    const QString eik = companyEik(db);
    if (!validEik(eik))
        return fail(eikSentence());
    const DeclarationSettings s = settings();
    const auto contact = [](QString text) {
        text = text.trimmed();
        text.remove(QLatin1Char(','));
        text.remove(QLatin1Char('"'));
        return text.isEmpty() ? QString() : formQuoted(text);
    };
    const QString name = db.scalar(QStringLiteral("SELECT COALESCE(name, '') FROM company ORDER BY id LIMIT 1")).toString();
    const QString source = s.sourceEik.trimmed();
    QString text;
    for (qsizetype first = 0; first < groups.size(); first += 4) {
        QStringList f;
        f << formQuoted(eik) << formQuoted(formText(name, 60)) << QStringLiteral("0") << contact(s.email) << contact(s.phone)
          << QString();
        for (qsizetype i = first; i < first + 4; ++i) {
            if (i >= groups.size()) {
                for (int k = 0; k < 13; ++k)
                    f << QString();
                continue;
            }
            const Form6Group &g = groups.at(i);
            f << QStringLiteral("%1").arg(g.month, 2, 10, QLatin1Char('0')) << QString::number(g.year)
              << g.date.toString(QStringLiteral("dd/MM/yyyy")) << QLatin1String(g.correction ? "1" : "0")
              << QString::number(g.paymentKind);
            for (const Money &m : g.amounts)
                f << formAmount(m, true);
            f << QString();
        }
        f << (source.isEmpty() ? QString() : formQuoted(source));
        text += f.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return agencyBytes(text);
}

// --- civil contracts: art. 55 ---------------------------------------------

QDate DeclarationService::civilTaxDue(int year, int quarter, const QSet<QDate> &extra)
{
    // By the end of the month after the quarter (ЗДДФЛ, art. 55, para. 1);
    // a last day that is a day off moves to the next working day.
    return holidays::deadline(QDate(year, quarter * 3, 1).addMonths(2).addDays(-1), extra);
}

QList<CivilTaxRow> DeclarationService::civilTax(int year, int quarter) const
{
    QList<CivilTaxRow> rows;
    if (quarter < 1 || quarter > 4)
        return rows;
    const QDate from(year, quarter * 3 - 2, 1);
    const QDate to = from.addMonths(3).addDays(-1);
    // The tax belongs to the quarter of its payment; a month whose payment
    // is not recorded counts in its own quarter.
    QList<std::pair<int, int>> months;
    for (QDate m = from.addMonths(-12); m <= to; m = m.addMonths(1)) {
        const QDate paid = paidOn(m.year(), m.month());
        const bool inQuarter = paid.isValid() ? (paid >= from && paid <= to) : (m >= from && m <= to);
        if (inQuarter)
            months.append({m.year(), m.month()});
    }
    // The quarter's declaration, as of its last month; once filed, it names
    // its persons as it did then.
    const QHash<qint64, Employee> employees =
        formEmployees(db, user, to.year(), to.month(), FiledFile{QStringLiteral("CIVIL"), year, quarter * 3});
    for (const auto &[y, m] : months) {
        const DeclaredMonth payroll = DeclaredMonth::read(db, y, m);
        if (!payroll.posted)
            continue;
        for (const DeclaredLine &line : payroll.lines) {
            if (line.profile != QLatin1String("CIV"))
                continue;
            const Employee e = employees.value(line.employeeId);
            rows.append(CivilTaxRow{line.employeeId, e.name, e.egn.trimmed(), y, m, line.gross, line.employee, line.tax});
        }
    }
    return rows;
}

QByteArray DeclarationService::civilTaxFile(int year, int quarter, QString *error, int *count, QSet<qint64> *persons) const
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    if (quarter < 1 || quarter > 4)
        return fail(QStringLiteral("Тримесечието е от 1 до 4."));
    const QString eik = companyEik(db);
    if (!validEik(eik))
        return fail(eikSentence());
    const QList<CivilTaxRow> rows = civilTax(year, quarter);
    if (rows.isEmpty())
        return fail(QStringLiteral("През %1 тримесечие на %2 г. няма изплатени суми по граждански договори.").arg(quarter).arg(year));
    QString text;
    for (const CivilTaxRow &r : rows) {
        if (persons)
            persons->insert(r.employeeId);
        text += QStringList{formQuoted(eik), QString::number(year), QString::number(quarter), formQuoted(r.egn),
                            formQuoted(formText(r.name, 60)), QStringLiteral("%1.%2").arg(r.month, 2, 10, QLatin1Char('0')).arg(r.year),
                            formAmount(r.income, false), formAmount(r.contributions, false), formAmount(r.tax, false)}
                    .join(QLatin1Char(','))
                + QStringLiteral("\r\n");
    }
    if (count)
        *count = int(rows.size());
    return agencyBytes(text);
}

} // namespace tolmo
