// Paid leave: the days earned, carried and taken, the provision for the
// leave not taken and what is due to an employee who leaves.
#include "services/payroll/HrService.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace tolmo {

namespace {

QDate leaveMonthEnd(const QDate &date)
{
    return QDate(date.year(), date.month(), 1).addMonths(1).addDays(-1);
}

// The paid leave of one employee, one span per absence.
struct LeaveSpan {
    QDate from;
    QDate to;
};

int leaveDaysWithin(const QList<LeaveSpan> &spans, int year)
{
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    int days = 0;
    for (const LeaveSpan &span : spans) {
        if (span.to < first || span.from > last)
            continue;
        days += PayrollService::workingDays(qMax(span.from, first), qMin(span.to, last));
    }
    return days;
}

// The paid leave earned by the service from one day to another, both
// included. Leave is due in proportion to the time recognised as service
// (Labour Code, art. 155, para. 4 and art. 224, para. 1), and service is
// counted in months and days: whole calendar months from the first day, and
// the days left over as thirtieths of a month. 02.02 to 12.06 is 4 months 11
// days, 20 × 4 11/30 / 12 = 7,28 and 7 days; a day from the half up rounds
// up. A month touched by a day or two is no month of service. The days of
// unpaid leave beyond those counted as service come off as thirtieths.

int leaveEarned(int daysAYear, const QDate &from, const QDate &to, const UnpaidSpans &unpaid)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    const ServiceLength served = ServiceLength::between(from, to.addDays(1));
    const qint64 thirtieths =
        qMax<qint64>(0, qint64(served.years) * 360 + qint64(served.months) * 30 + served.days
                                                    - PayrollService::unpaidDaysOutOfService(unpaid, from, to));
    return int(roundedDivide(qint64(daysAYear) * thirtieths, 360));
}

// Paid-leave days due for the part of a year in which the person works; 0
// when the person does not work in that year or is on a civil contract.
int entitlementIn(const Employee &e, int year, const QDate &reference, const UnpaidSpans &unpaid)
{
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    if (e.contractKind == QLatin1String("civil") || !e.hiredOn.isValid() || e.hiredOn > reference
        || (e.leftOn.isValid() && e.leftOn < first))
        return 0;
    const QDate start = qMax(first, e.hiredOn);
    const QDate end = e.leftOn.isValid() ? qMin(last, e.leftOn) : last;
    return leaveEarned(e.leaveDays, start, end, unpaid);
}

// The days of the two years before `year` still due on its first day. The
// days taken are charged to the oldest leave still due, and the leave of a
// year lapses at the end of the second year after it (Labour Code, art. 176a).
int carriedInto(const Employee &e, int year, const QList<LeaveSpan> &spans, const UnpaidSpans &unpaid)
{
    if (e.contractKind == QLatin1String("civil") || !e.hiredOn.isValid() || e.hiredOn.year() >= year)
        return 0;
    struct Due {
        int year;
        int days;
    };
    QList<Due> due;
    const int start = qMax(e.hiredOn.year(), year - 50);
    for (int t = start; t < year; ++t) {
        due.removeIf([t](const Due &d) { return d.year < t - 2; });
        due.append(Due{t, entitlementIn(e, t, QDate(t, 12, 31), unpaid)});
        int taken = leaveDaysWithin(spans, t);
        for (Due &d : due) {
            const int charged = qMin(qMax(d.days, 0), taken);
            d.days -= charged;
            taken -= charged;
        }
        due.last().days -= taken;
    }
    due.removeIf([year](const Due &d) { return d.year < year - 2; });
    int carried = 0;
    for (const Due &d : due)
        carried += d.days;
    return qMax(carried, 0);
}

// The seniority pay per year of service at the date: optional, the company
// enters it, so 0 while it has no value.
Decimal seniorityRateAt(const Database &db, const QDate &date)
{
    const std::optional<QString> text = legal::value(db, QStringLiteral("payroll.seniority_rate"), date);
    return text ? legal::decimal(db, QStringLiteral("payroll.seniority_rate"), date) : Decimal{};
}

// A full month's pay at the date: the salary in force with the seniority
// pay on it, for the years of service less the days unpaid leave took out.
qint64 fullMonthPay(const PayrollService &payroll, const Employee &e, const QDate &date, Decimal seniorityRate, qint64 daysOut)
{
    const Money salary = payroll.salaryAt(e, date);
    const Decimal years = PayrollService::yearsOfService(e, date, daysOut);
    const qint64 seniorityPercent = mulDivRound(years.value, seniorityRate.value, Decimal::scale);
    return salary.cents + mulDivRound(salary.cents, seniorityPercent, 100 * Decimal::scale);
}

// The third category's employer rate at the date, without the accident
// fund's, or the sentence that says it is missing.
std::optional<Decimal> labourEmployerRateAt(const Database &db, const QDate &date, QString *missing)
{
    const QString key = QStringLiteral("payroll.employer_rate");
    const std::optional<QString> text = legal::value(db, key, date);
    const std::optional<Decimal> rate = text ? Decimal::parse(*text) : std::nullopt;
    if (!rate) {
        const std::optional<LegalParamDef> def = LegalParamService(db, QString()).def(key);
        *missing = QStringLiteral("Осигуровките върху провизията не са изчислени: няма законов параметър „%1“ към %2 "
                                  "(Файл › Настройки › Законови параметри).")
                       .arg(def ? def->title : key, date.toString(QStringLiteral("dd.MM.yyyy")));
    }
    return rate;
}

} // namespace

QList<LeaveBalance> HrService::leave(int year, const QDate &reference) const
{
    QString missing;
    QList<LeaveBalance> list = leaveBalances(year, reference, true, &missing);
    if (!missing.isEmpty())
        throw DbError(missing);
    return list;
}

QList<LeaveBalance> HrService::leave(int year, const QDate &reference, QString *missingRate) const
{
    QString missing;
    QList<LeaveBalance> list = leaveBalances(year, reference, true, &missing);
    if (missingRate)
        *missingRate = missing;
    return list;
}

QList<LeaveBalance> HrService::leaveBalances(int year, const QDate &reference, bool valued, QString *missingRate) const
{
    const PayrollService payroll(db, user);
    const QDate first(year, 1, 1);
    const QDate last(year, 12, 31);
    const QDate ref = (!reference.isValid() || reference > last) ? last : reference;
    const Decimal seniorityRate = valued ? seniorityRateAt(db, ref) : Decimal{};
    // Only the contributions need the employer's rates: without them the
    // days and the provision of a year before the first rates still show.
    QString missing;
    std::optional<Decimal> fund;
    if (valued) {
        try {
            fund = payroll.tzpbRate();
        } catch (const DbError &e) {
            missing = e.message;
        }
    }
    // The employer's rate of a kind of insured with the fund's: the kind's
    // own where it has both its rates, as the payroll takes them, else the
    // third category's.
    QHash<QString, std::optional<Decimal>> rateOfKind;
    auto employerRateOf = [&](const QString &kind) -> std::optional<Decimal> {
        if (!fund)
            return std::nullopt;
        const auto known = rateOfKind.constFind(kind);
        if (known != rateOfKind.constEnd())
            return *known;
        std::optional<Decimal> base;
        if (kind != QLatin1String("T3")) {
            if (const std::optional<InsuranceProfile> own = profileRates(kind, ref, nullptr))
                base = own->employerRate;
        }
        if (!base)
            base = labourEmployerRateAt(db, ref, &missing);
        const std::optional<Decimal> rate = base ? std::optional<Decimal>(Decimal{base->value + fund->value}) : std::nullopt;
        rateOfKind.insert(kind, rate);
        return rate;
    };

    // Every paid leave up to the year's end at once: the carried days need
    // the earlier years too.
    QHash<qint64, QList<LeaveSpan>> spans;
    QSqlQuery q = db.exec(QStringLiteral("SELECT employee_id, from_date, to_date FROM absences WHERE kind = 'paid_leave' "
                                         "AND from_date <= ? ORDER BY from_date, id"),
                          {isoDate(last)});
    while (q.next())
        spans[q.value(0).toLongLong()].append(LeaveSpan{fromIsoDate(q.value(1).toString()), fromIsoDate(q.value(2).toString())});
    const QHash<qint64, UnpaidSpans> unpaidSpans = payroll.unpaidLeave(last);

    const QDate refMonth(ref.year(), ref.month(), 1);
    const int daysOfMonth = PayrollService::workingDays(refMonth, leaveMonthEnd(refMonth));
    // Contributions are due on the insurable income of a month up to its
    // maximum (КСО, чл. 6, ал. 3): a day of leave bears them on its share of
    // the month's maximum at most.
    std::optional<qint64> maxInsurable;
    if (valued) {
        if (const std::optional<QString> text = legal::value(db, QStringLiteral("payroll.max_insurable"), ref)) {
            if (const std::optional<Decimal> cap = Decimal::parse(*text))
                maxInsurable = cap->value / 10000;
        }
    }
    QList<LeaveBalance> list;
    for (const Employee &e : payroll.employees()) {
        if (e.contractKind == QLatin1String("civil") || e.hiredOn > ref || (e.leftOn.isValid() && e.leftOn < first))
            continue;
        const QList<LeaveSpan> own = spans.value(e.id);
        const UnpaidSpans unpaid = unpaidSpans.value(e.id);
        const QDate start = qMax(first, e.hiredOn);
        LeaveBalance row;
        row.employeeId = e.id;
        row.name = e.name;
        row.entitlement = entitlementIn(e, year, ref, unpaid);
        row.used = leaveDaysWithin(own, year);
        row.carried = carriedInto(e, year, own, unpaid);
        // Leave is earned only while employed: a leaver's months stop at the
        // month of leaving, and what is left then is paid out with the last
        // pay (КТ, чл. 224): after the leaving day nothing is owed for it.
        const bool gone = e.leftOn.isValid() && e.leftOn < ref;
        const qint64 accrued = leaveEarned(e.leaveDays, start, gone ? e.leftOn : ref, unpaid);
        row.unused = gone ? 0 : int(qMax<qint64>(row.carried + accrued - row.used, 0));
        if (!valued) {
            list.append(row);
            continue;
        }
        // A day of leave is paid at the gross of a day worked in the last
        // month with ten days worked (КТ, чл. 177), as the payroll pays it;
        // before any such month, at the pay in force over the working days
        // of the reference month.
        if (const std::optional<WorkedDayPay> earned = payroll.workedDayPay(e.id, ref.addDays(1))) {
            row.dayRate = earned->rate;
        } else {
            const qint64 monthPay = fullMonthPay(payroll, e, ref, seniorityRate,
                                                 PayrollService::unpaidDaysOutOfService(unpaid, e.hiredOn, ref));
            row.dayRate = Money{daysOfMonth > 0 ? roundedDivide(monthPay, daysOfMonth) : 0};
        }
        row.provision = Money{row.unused * row.dayRate.cents};
        Money insurable = row.provision;
        if (maxInsurable && daysOfMonth > 0)
            insurable = std::min(insurable, Money{mulDivRound(*maxInsurable, row.unused, daysOfMonth)});
        const std::optional<Decimal> employerRate = employerRateOf(e.insuranceProfile);
        row.contributions = employerRate ? percentOf(insurable, *employerRate) : Money{};
        list.append(row);
    }
    if (missingRate)
        *missingRate = missing;
    return list;
}

namespace {

const QString provisionPayNote = QStringLiteral("Възнаграждения за неизползвани отпуски");
const QString provisionContributionsNote = QStringLiteral("Осигуровки върху неизползвани отпуски");

} // namespace

namespace {

QString recordedPart(HrService::LeaveProvisionPart part)
{
    switch (part) {
    case HrService::LeaveProvisionPart::Pay:
        return QStringLiteral(" AND part = 'pay'");
    case HrService::LeaveProvisionPart::Contributions:
        return QStringLiteral(" AND part = 'contributions'");
    case HrService::LeaveProvisionPart::Any:
        break;
    }
    return {};
}

} // namespace

QString HrService::leaveProvisionLine(const QString &document, const QString &entry, LeaveProvisionPart part)
{
    // A storno's lines are its order's, in the same order.
    return QStringLiteral("EXISTS (SELECT 1 FROM leave_provision_lines WHERE document_id = coalesce(%1.storno_of, %1.id) "
                          "AND line_no = %2.line_no%3)")
        .arg(document, entry, recordedPart(part));
}

QString HrService::leaveProvisionAccounts()
{
    // Where the program's own order never ran, the chart still names the
    // provision's account: the revenue agency's 423 "Задължения по
    // неизползвани отпуски", or an account of the chart named for the
    // unused leave (ЗКПО, чл. 41 holds for the provision whoever books it).
    return QStringLiteral("SELECT DISTINCT code FROM (SELECT CASE WHEN e.debit_code GLOB '6*' THEN e.credit_code ELSE "
                          "e.debit_code END AS code FROM leave_provision_lines r CROSS JOIN entries e ON e.document_id = "
                          "r.document_id AND e.line_no = r.line_no UNION SELECT code FROM accounts WHERE kind <> "
                          "'group' AND (code = '423' OR name LIKE '%неизползван% отпуск%' OR name LIKE "
                          "'%отпуск% неизползван%')) WHERE code NOT GLOB '[67]*'");
}

QString HrService::leaveProvisionLines(LeaveProvisionPart part)
{
    // From the provision's accounts to their lines against an expense,
    // through the index of each side.
    QString kept;
    if (part != LeaveProvisionPart::Any) {
        const QString expense = QStringLiteral("CASE WHEN e.debit_code GLOB '6*' THEN e.debit_code ELSE e.credit_code END");
        kept = QStringLiteral(" AND coalesce((SELECT r.part FROM leave_provision_lines r WHERE r.document_id = "
                              "coalesce(d.storno_of, d.id) AND r.line_no = e.line_no), CASE WHEN %1 IN (SELECT CASE "
                              "WHEN c.debit_code GLOB '6*' THEN c.debit_code ELSE c.credit_code END FROM "
                              "leave_provision_lines r CROSS JOIN entries c ON c.document_id = r.document_id AND "
                              "c.line_no = r.line_no WHERE r.part = 'contributions') THEN 'contributions' ELSE 'pay' "
                              "END) = '%2'")
                   .arg(expense, part == LeaveProvisionPart::Pay ? QStringLiteral("pay") : QStringLiteral("contributions"));
    }
    return QStringLiteral("(%1) p CROSS JOIN entries e ON (e.credit_code = p.code AND e.debit_code GLOB '6*') OR "
                          "(e.debit_code = p.code AND e.credit_code GLOB '6*') CROSS JOIN documents d ON d.id = "
                          "e.document_id%2")
        .arg(leaveProvisionAccounts(), kept);
}

IdResult HrService::accrueLeaveProvision(int year, const QDate &date, const QString &wagesAccount,
                                         const QString &contributionsAccount, const QString &provisionAccount,
                                         bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!date.isValid() || date.year() != year)
            return IdResult::failure(QStringLiteral("Датата е в годината, за която е провизията."));
        // What the leave not taken costs and what the provision holds decide
        // the order: they are read inside its transaction.
        Transaction tx(db);
        auto usable = [&](const QString &code) {
            return !code.isEmpty()
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                             {code})
                           .toInt()
                       != 0;
        };
        if (!usable(wagesAccount) || !usable(contributionsAccount) || !usable(provisionAccount)
            || provisionAccount == wagesAccount || provisionAccount == contributionsAccount)
            return IdResult::failure(
                QStringLiteral("Изберете сметките за разхода за възнаграждения, за разхода за осигуровки и за провизията."));

        qint64 payTotal = 0;
        qint64 contributionsTotal = 0;
        for (const LeaveBalance &row : leave(year, date)) {
            payTotal += row.provision.cents;
            contributionsTotal += row.contributions.cents;
        }
        // What the provision holds at the date, whichever year booked it: its
        // own documents less what left its account by other documents, the
        // leave paid or compensated from it. The liability at a balance-sheet
        // date is what the leave not yet taken will cost (СС 19; МСС 19,
        // т. 16): the difference is charged, and what is no longer needed is
        // reversed. What left for contributions is told by where it went,
        // the contributions' expense or the insurers (46).
        const QString own = leaveProvisionLine(QStringLiteral("d"), QStringLiteral("e"), LeaveProvisionPart::Any);
        const QString contributionsLine =
            leaveProvisionLine(QStringLiteral("d"), QStringLiteral("e"), LeaveProvisionPart::Contributions);
        QSqlQuery held = db.exec(
            QStringLiteral("SELECT CASE WHEN %1 THEN (CASE WHEN %2 THEN 'c' ELSE 'p' END) WHEN (CASE WHEN "
                           "e.debit_code = ? THEN e.credit_code ELSE e.debit_code END) = ? OR (CASE WHEN e.debit_code "
                           "= ? THEN e.credit_code ELSE e.debit_code END) GLOB '46*' THEN 'c' ELSE 'p' END, "
                           "SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents ELSE -e.amount_cents END) "
                           "FROM entries e JOIN documents d ON d.id = e.document_id WHERE d.status = 'posted' AND "
                           "d.doc_date <= ? AND (e.debit_code = ? OR e.credit_code = ?) AND e.debit_code <> "
                           "e.credit_code GROUP BY 1")
                .arg(own, contributionsLine),
            {provisionAccount, contributionsAccount, provisionAccount, provisionAccount, isoDate(date), provisionAccount,
             provisionAccount});
        qint64 payHeld = 0;
        qint64 contributionsHeld = 0;
        while (held.next())
            (held.value(0).toString() == QLatin1String("c") ? contributionsHeld : payHeld) += held.value(1).toLongLong();
        const qint64 payDifference = payTotal - std::max<qint64>(payHeld, 0);
        const qint64 contributionsDifference = contributionsTotal - std::max<qint64>(contributionsHeld, 0);
        const QString dateText = date.toString(QStringLiteral("dd.MM.yyyy"));
        if (payDifference == 0 && contributionsDifference == 0)
            return IdResult::failure(
                QStringLiteral("Провизията за неизползвани отпуски към %1 вече е начислена.").arg(dateText));

        QList<EntryLine> lines;
        auto add = [&](qint64 difference, const QString &expense, const QString &note) {
            if (difference == 0)
                return;
            EntryLine line;
            line.debit = difference > 0 ? expense : provisionAccount;
            line.credit = difference > 0 ? provisionAccount : expense;
            line.amount = Money{difference > 0 ? difference : -difference};
            line.note = note;
            lines.append(line);
        };
        add(payDifference, wagesAccount, provisionPayNote);
        add(contributionsDifference, contributionsAccount, provisionContributionsNote);

        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Провизия за неизползвани отпуски към %1").arg(dateText);
        DocumentService docs(db, user, PostingAccounts::standard());
        docs.rightsModule = QStringLiteral("hr");
        const IdResult saved = docs.saveLines(input, lines, post);
        if (!saved.ok())
            return saved;
        // The order is known as the provision's by its record, written with
        // it: its lines in the order they were given, the pay first.
        QSqlQuery numbers = db.exec(QStringLiteral("SELECT line_no FROM entries WHERE document_id = ? ORDER BY line_no"),
                                    {saved.id});
        for (const EntryLine &line : std::as_const(lines)) {
            if (!numbers.next())
                throw DbError(QStringLiteral("Провизията не е записана цяла."));
            db.exec(QStringLiteral("INSERT INTO leave_provision_lines (document_id, line_no, part) VALUES (?, ?, ?)"),
                    {saved.id, numbers.value(0),
                     line.note == provisionPayNote ? QStringLiteral("pay") : QStringLiteral("contributions")});
        }
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

TerminationPay HrService::termination(qint64 employeeId, const QDate &date, Decimal noticeMonths, Decimal otherMonths) const
{
    TerminationPay pay;
    const PayrollService payroll(db, user);
    const std::optional<Employee> employee = findEmployee(employeeId);
    if (!employee || !date.isValid())
        return pay;
    const QDate leavingMonth(date.year(), date.month(), 1);
    const QDate previous = leavingMonth.addMonths(-1);
    // The compensations rest on the gross of the month before the leaving
    // month (Labour Code, art. 228, para. 1). A month not fully worked
    // gives it from the gross of the days worked, over those days and times
    // the month's working days: its sick pay, leave pay and one-off
    // earnings are no monthly gross (НСОРЗ, art. 17 and 19).
    QSqlQuery stored = db.exec(
        QStringLiteral("SELECT pl.gross_cents - pl.occasional_cents - pl.leave_cents - pl.sick_cents, pl.worked_days, pl.working_days "
                       "FROM payroll_lines pl JOIN documents d ON d.id = pl.document_id "
                       "WHERE pl.employee_id = ? AND d.status = 'posted' AND d.doc_date BETWEEN ? AND ? "
                       "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "ORDER BY d.id DESC LIMIT 1"),
        {employeeId, isoDate(previous), isoDate(leaveMonthEnd(previous))});
    pay.grossPosted = stored.next() && stored.value(1).toLongLong() >= 1;
    pay.gross = pay.grossPosted ? Money{mulDivRound(stored.value(0).toLongLong(), qMax<qint64>(stored.value(1).toLongLong(),
                                                                                                  stored.value(2).toLongLong()),
                                                    stored.value(1).toLongLong())}
                                : payroll.salaryAt(*employee, date);

    // The untaken days are those the provision values at the date, the days
    // carried from the two years before included: they are paid out too.
    // Only the days: no contribution rate is needed to pay them.
    bool hasLeave = false;
    for (const LeaveBalance &row : leaveBalances(date.year(), date, false)) {
        if (row.employeeId != employeeId)
            continue;
        hasLeave = true;
        pay.unusedDays = row.unused;
    }
    if (hasLeave) {
        // Paid as leave is paid: the gross of a day worked in the last month
        // before the leaving with ten days worked; where no payroll shows
        // one, the month's pay in force over the working days of the month
        // before.
        // The pay is the month's gross times the days over the days of that
        // month, rounded once; the day rate shown is that quotient to the cent.
        if (const std::optional<WorkedDayPay> earned = payroll.workedDayPay(employeeId, leavingMonth)) {
            pay.dayRate = earned->rate;
            pay.dayRateMonth = earned->month;
            pay.leavePay = earned->forDays(pay.unusedDays);
        } else {
            const int days = PayrollService::workingDays(previous, leaveMonthEnd(previous));
            const qint64 monthPay = fullMonthPay(payroll, *employee, date, seniorityRateAt(db, date),
                                                 payroll.daysOutOfService(employeeId, employee->hiredOn, date));
            const WorkedDayPay inForce{Money{days > 0 ? roundedDivide(monthPay, days) : 0}, QDate(), Money{monthPay}, days};
            pay.dayRate = inForce.rate;
            pay.leavePay = inForce.forDays(pay.unusedDays);
        }
    }
    pay.notice = Money{mulDivRound(pay.gross.cents, noticeMonths.value, Decimal::scale)};
    pay.other = Money{mulDivRound(pay.gross.cents, otherMonths.value, Decimal::scale)};
    return pay;
}

} // namespace tolmo
