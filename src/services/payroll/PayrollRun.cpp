// The monthly payroll: its calculation, the stored payroll of a month and
// the draft payroll document that stores it.
#include "services/payroll/PayrollService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/currency/CurrencyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/ledger/ChartService.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace tolmo {

namespace {

// The first month whose pay is in euro: the day the euro came in.
const QDate euroPayrollStart(2026, 1, 1);

// A percent (six decimals) of an amount in cents, by the one rounding rule.
qint64 runPercent(Decimal rate, qint64 cents)
{
    return mulDivRound(rate.value, cents, 100 * Decimal::scale);
}

// An optional parameter: 0 while the key has no value at the date.
Decimal runOptional(const Database &db, const QString &key, const QDate &date)
{
    const bool present =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_params WHERE key = ? AND valid_from <= ?)"),
                  {key, isoDate(date)})
            .toInt()
        != 0;
    return present ? legal::decimal(db, key, date) : Decimal{};
}

qint64 runCents(Decimal amount)
{
    return amount.value / 10000;
}

// The percent text of `insurance_split` ("4.8") as a Decimal, 0 when it does
// not read.
Decimal runSplitPercent(const QString &text)
{
    QString typed = text.trimmed();
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    return Decimal::parse(typed).value_or(Decimal{});
}

} // namespace

QHash<qint64, QList<ContractAbsence>> PayrollService::contractAbsences(const QDate &from, const QDate &to) const
{
    // The days of incapacity and of birth and child-care leave are the
    // person's, whichever contract the note was entered on: the note is
    // presented to each insurer and each pays its days (КСО, art. 40,
    // para. 5, for everyone insured under art. 4, para. 1, items 1 and 7
    // alike). Other absences are the contract's own.
    QHash<qint64, QList<ContractAbsence>> own;
    QHash<qint64, QList<std::pair<qint64, ContractAbsence>>> personDaysOf;
    QSqlQuery q = db.exec(QStringLiteral("SELECT a.employee_id, a.kind, a.from_date, a.to_date, COALESCE(e.person_id, 0) "
                                         "FROM absences a JOIN employees e ON e.id = a.employee_id "
                                         "WHERE a.from_date <= ? AND a.to_date >= ? ORDER BY a.from_date, a.id"),
                          {isoDate(to), isoDate(from)});
    while (q.next()) {
        const ContractAbsence row{q.value(1).toString(), fromIsoDate(q.value(2).toString()), fromIsoDate(q.value(3).toString())};
        own[q.value(0).toLongLong()].append(row);
        if (row.kind == QLatin1String("sick") || row.kind == QLatin1String("maternity"))
            personDaysOf[q.value(4).toLongLong()].append({q.value(0).toLongLong(), row});
    }
    QHash<qint64, QList<ContractAbsence>> out;
    for (const Employee &e : employees()) {
        QList<ContractAbsence> days = own.value(e.id);
        for (const auto &[record, row] : personDaysOf.value(e.personId)) {
            // A name of its own for the lambda: clang 14 captures no structured binding.
            const ContractAbsence &other = row;
            const bool known = std::any_of(days.cbegin(), days.cend(), [&](const ContractAbsence &a) {
                return a.kind == other.kind && a.from == other.from && a.to == other.to;
            });
            if (record != e.id && !known)
                days.append(row);
        }
        std::stable_sort(days.begin(), days.end(), [](const ContractAbsence &a, const ContractAbsence &b) { return a.from < b.from; });
        if (!days.isEmpty())
            out.insert(e.id, days);
    }
    return out;
}

Decimal PayrollService::perDiemNorm(const QString &country, const QDate &date) const
{
    if (country.isEmpty())
        return runOptional(db, QStringLiteral("payroll.per_diem_home"), date);
    // The annex gives each country's norm in the currency it names, euro,
    // dollars or another; the part free of tax is that norm in euro at the
    // rate of the day the trip begins.
    const QString key = QStringLiteral("payroll.per_diem_abroad.") + country;
    const std::optional<QString> value = legal::value(db, key, date);
    const QString name = db.scalar(QStringLiteral("SELECT title FROM legal_param_defs WHERE key = ?"), {key}).toString();
    const QStringList parts = value ? value->simplified().split(QLatin1Char(' ')) : QStringList();
    const std::optional<Decimal> amount =
        parts.size() == 2 ? Decimal::parse(QString(parts.at(0)).replace(QLatin1Char(','), QLatin1Char('.'))) : std::nullopt;
    if (!amount || amount->value <= 0)
        throw DbError(QStringLiteral("Няма норма на дневните пари за %1 към %2: въведете я в „Законови параметри“ като сума и "
                                     "валута („35 EUR“).")
                          .arg(name.isEmpty() ? country : QStringLiteral("„%1“").arg(name), date.toString(QStringLiteral("dd.MM.yyyy"))));
    const QString currency = parts.at(1).toUpper();
    const std::optional<FxRate> rate = CurrencyService(db, user).rate(currency, date);
    if (!rate || rate->rate.value <= 0)
        throw DbError(QStringLiteral("Няма курс на %1 към %2 за дневните пари в чужбина.")
                          .arg(currency, date.toString(QStringLiteral("dd.MM.yyyy"))));
    // Units of the currency for 1 EUR: the norm over the rate, unrounded,
    // so that the days of a trip are rounded once.
    return Decimal{mulDivRound(amount->value, Decimal::scale, rate->rate.value)};
}

QList<std::pair<QString, QString>> PayrollService::perDiemCountries() const
{
    static const QString prefix = QStringLiteral("payroll.per_diem_abroad.");
    static const QString titlePrefix = QStringLiteral("Дневни пари в чужбина: ");
    QSqlQuery q = db.exec(QStringLiteral("SELECT key, title FROM legal_param_defs WHERE key LIKE 'payroll.per\\_diem\\_abroad.%' "
                                         "ESCAPE '\\' ORDER BY title"));
    QList<std::pair<QString, QString>> list;
    while (q.next()) {
        QString title = q.value(1).toString();
        if (title.startsWith(titlePrefix))
            title = title.mid(titlePrefix.size());
        list.append({q.value(0).toString().mid(prefix.size()), title});
    }
    return list;
}

IdResult PayrollService::savePerDiemNorm(const QString &code, const QString &name, const QDate &from, Decimal amount,
                                        const QString &currency) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString country = code.trimmed().toUpper();
        static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
        if (!twoLetters.match(country).hasMatch())
            return IdResult::failure(QStringLiteral("Кодът на държавата е от две латински букви (ISO 3166), например „FR“."));
        if (!from.isValid())
            return IdResult::failure(QStringLiteral("Въведете датата, от която важи нормата (дд.мм.гггг)."));
        if (amount.value <= 0)
            return IdResult::failure(QStringLiteral("Въведете нормата на ден: сума, по-голяма от нула."));
        const QString unit = currency.trimmed().toUpper();
        // The norm, the country's name and the currency it is named in
        // decide the write, so they are read in its transaction.
        Transaction tx(db);
        if (unit != QLatin1String("EUR")
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM currencies WHERE code = ?)"), {unit}).toBool())
            return IdResult::failure(QStringLiteral("Валутата „%1“ не е в списъка с валути: въведете кода ѝ от три букви "
                                                    "(EUR, USD, GBP…) или я добавете в „Валути“.")
                                         .arg(currency.trimmed()));
        const QString key = QStringLiteral("payroll.per_diem_abroad.") + country;
        const QString title = name.simplified();
        const bool known = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM legal_param_defs WHERE key = ?)"), {key}).toBool();
        if (!known && title.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете името на държавата."));
        // The annex (Наредба за служебните командировки и специализации в
        // чужбина, приложение № 2) names each country's norm a day, in euro,
        // dollars or another currency.
        if (!known)
            db.exec(QStringLiteral("INSERT INTO legal_param_defs (key, title, section, kind, basis, sort) VALUES (?, ?, 'Заплати', "
                                   "'text', 'Наредба за служебните командировки и специализации в чужбина, приложение № 2', 56)"),
                    {key, QStringLiteral("Дневни пари в чужбина: ") + title});
        else if (!title.isEmpty())
            db.exec(QStringLiteral("UPDATE legal_param_defs SET title = ? WHERE key = ?"), {QStringLiteral("Дневни пари в чужбина: ") + title, key});
        const QString value = QStringLiteral("%1 %2").arg(amount.toString().replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' ')), unit);
        legal::detail::store(db, key, from, value, QStringLiteral("потребител"), QString(), user);
        writeAudit(db, user,
                   QStringLiteral("Норма на дневните пари в чужбина %1: %2 от %3").arg(country, value, from.toString(QStringLiteral("dd.MM.yyyy"))),
                   QStringLiteral("legal_param"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

PayrollLine Payroll::total() const
{
    PayrollLine t;
    t.name = QStringLiteral("Общо");
    for (const PayrollLine &l : lines) {
        t.gross += l.gross;
        t.insurable += l.insurable;
        t.employee += l.employee;
        t.tax += l.tax;
        t.net += l.net;
        t.employer += l.employer;
    }
    return t;
}

QString PayrollService::monthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

Payroll PayrollService::calculate(int year, int month) const
{
    Payroll result;
    result.year = year;
    result.month = month;
    const QDate monthStart(year, month, 1);
    const QDate monthEnd = monthStart.addMonths(1).addDays(-1);
    // The pay of a month before the euro is accrued in leva, as an expense
    // of its year in the books kept then; only what is still owed on
    // 01.01.2026 goes on in euro, converted at the fixed rate (Закон за
    // въвеждане на еврото в Република България). The books here are in
    // euro, so such a month has no payroll of its own here.
    if (monthStart < euroPayrollStart)
        throw DbError(QStringLiteral("Заплатите за %1 се начисляват в лева, в книгите за %2 г.: тук заплатите се изчисляват от "
                                     "01.2026, в евро. Неизплатените към 01.01.2026 суми се въвеждат с началните салда, "
                                     "превалутирани по 1,95583.")
                          .arg(monthLabel(year, month))
                          .arg(year));

    result.employeeRate = legal::decimal(db, QStringLiteral("payroll.employee_rate"), monthStart);
    result.tzpbRate = tzpbRate();
    result.employerRate =
        Decimal{legal::decimal(db, QStringLiteral("payroll.employer_rate"), monthStart).value + result.tzpbRate.value};
    result.incomeTax = legal::decimal(db, QStringLiteral("payroll.income_tax"), monthStart);
    const qint64 maxInsurable = runCents(legal::decimal(db, QStringLiteral("payroll.max_insurable"), monthStart));
    const Decimal seniorityRate = runOptional(db, QStringLiteral("payroll.seniority_rate"), monthStart);
    const Decimal civilExpenses = runOptional(db, QStringLiteral("payroll.civil_expenses"), monthStart);
    const Decimal sickRate = runOptional(db, QStringLiteral("payroll.sick_employer_rate"), monthStart);
    const int sickEmployerDays =
        int(runOptional(db, QStringLiteral("payroll.sick_employer_days"), monthStart).value / Decimal::scale);
    const qint64 disabilityRelief = runCents(runOptional(db, QStringLiteral("payroll.disability_relief"), monthStart));
    const Decimal minSelfInsured = runOptional(db, QStringLiteral("payroll.min_self_insured"), monthStart);
    // The fee of a civil contract less the recognised expenses bears
    // contributions only from the month's minimum wage on (КСО, art. 4,
    // para. 3, item 5), unless the person is insured elsewhere that month.
    const qint64 minWage = runCents(runOptional(db, QStringLiteral("payroll.min_wage"), monthStart));
    // The home per diem a day (the regulation on business trips in the
    // country, art. 15, para. 1: 22 EUR from 2026): earnings such as per
    // diems are free of tax and contributions up to a number of these a day.
    const Decimal perDiem = perDiemNorm(QString(), monthStart);

    const int monthDays = workingDays(monthStart, monthEnd);
    const QString startText = isoDate(monthStart);

    // The minimum insurable income of a labour contract or a contract of
    // management (КСО, art. 4, para. 1, items 1 and 7, with art. 6, para. 2,
    // item 1): the amount of the company's main economic activity for the
    // person's qualification group (ЗБДОО for 2026, art. 9 and annex 1),
    // never below the minimum wage, which the 2026 table lifts every lower
    // amount to. A group without an amount of its own takes the company's.
    const qint64 minInsurable =
        qMax(minWage, runCents(runOptional(db, QStringLiteral("payroll.min_insurable"), monthStart)));
    QHash<int, qint64> groupMinimum;
    for (int group = 1; group <= 9; ++group) {
        const qint64 own =
            runCents(runOptional(db, QStringLiteral("payroll.min_insurable.%1").arg(group), monthStart));
        if (own > minInsurable)
            groupMinimum.insert(group, own);
    }
    QHash<qint64, int> groupOf;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT id, qual_group FROM employees WHERE qual_group > 0"));
        while (q.next())
            groupOf.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }

    // The rates of each kind of insured person, read once per payroll.
    struct ProfileRates {
        bool own = false;
        Decimal employee;
        Decimal employer;
    };
    QHash<QString, ProfileRates> profileRates;
    auto ratesOf = [&](const QString &profile) {
        auto found = profileRates.constFind(profile);
        if (found != profileRates.constEnd())
            return *found;
        ProfileRates r;
        if (profile != QLatin1String("T3")) {
            const QString employeeKey = QStringLiteral("ins.%1.employee").arg(profile);
            const QString employerKey = QStringLiteral("ins.%1.employer").arg(profile);
            const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM legal_params WHERE key IN (?, ?) "
                                                       "AND valid_from <= ?"),
                                        {employeeKey, employerKey, startText})
                                  .toInt();
            if (count >= 2) {
                r.own = true;
                r.employee = legal::decimal(db, employeeKey, monthStart);
                r.employer = legal::decimal(db, employerKey, monthStart);
            }
        }
        profileRates.insert(profile, r);
        return r;
    };
    // The health rates of a kind: the employer's, and the employer's and the
    // person's together.
    QHash<QString, std::pair<Decimal, Decimal>> healthRates;
    auto healthRatesOf = [&](const QString &profile) {
        auto found = healthRates.constFind(profile);
        if (found != healthRates.constEnd())
            return *found;
        QSqlQuery q = db.exec(QStringLiteral("SELECT health_employer, health_employee FROM insurance_split WHERE profile = ? "
                                             "AND valid_from <= ? ORDER BY valid_from DESC LIMIT 1"),
                              {profile, startText});
        std::pair<Decimal, Decimal> rates;
        if (q.next()) {
            rates.first = runSplitPercent(q.value(0).toString());
            rates.second = Decimal{rates.first.value + runSplitPercent(q.value(1).toString()).value};
        }
        healthRates.insert(profile, rates);
        return rates;
    };
    auto healthOf = [&](const QString &profile) { return healthRatesOf(profile).first; };

    // The pay entries and absences of the month for everyone at once: one
    // statement each instead of one per employee.
    struct EntryRow {
        QString kind;
        QString calc;
        qint64 rateMicros = 0;
        qint64 qtyMicros = 0;
        qint64 amountCents = 0;
        bool permanent = false;
        bool taxable = true;
        bool insurable = true;
        qint64 freeNormsMicros = 0;
        QString account; // an earning's own expense account; empty: the wages
        QString name;
        QString country; // a trip abroad: its country; empty: in the country
        QDate tripFrom;
    };
    QHash<qint64, QList<EntryRow>> entriesOf;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.employee_id, el.kind, el.calc, el.rate_micros, e.qty_micros, "
                                             "e.amount_cents, el.permanent, el.taxable, el.insurable, el.free_norms_micros, el.account, el.name, "
                                             "e.country, e.trip_from "
                                             "FROM pay_entries e JOIN pay_elements el ON el.code = "
                                             "e.element_code WHERE e.year = ? AND e.month = ? ORDER BY e.id"),
                              {year, month});
        while (q.next())
            entriesOf[q.value(0).toLongLong()].append(EntryRow{q.value(1).toString(), q.value(2).toString(),
                                                               q.value(3).toLongLong(), q.value(4).toLongLong(),
                                                               q.value(5).toLongLong(), q.value(6).toInt() != 0,
                                                               q.value(7).toInt() != 0, q.value(8).toInt() != 0,
                                                               q.value(9).toLongLong(), q.value(10).toString().trimmed(),
                                                               q.value(11).toString(), q.value(12).toString(),
                                                               fromIsoDate(q.value(13).toString())});
    }
    // The agreements dated within the month, after its first day: each
    // starts a part of the month paid at its salary.
    QHash<qint64, QList<QDate>> changesOf;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT employee_id, change_date FROM employee_agreements "
                                             "WHERE change_date > ? AND change_date <= ? ORDER BY employee_id, change_date"),
                              {startText, isoDate(monthEnd)});
        while (q.next())
            changesOf[q.value(0).toLongLong()].append(fromIsoDate(q.value(1).toString()));
    }
    using AbsenceRow = ContractAbsence;
    const QHash<qint64, QList<ContractAbsence>> absencesOf = contractAbsences(monthStart, monthEnd);
    // The unpaid leave up to the month's end of everyone: beyond 30 working
    // days a year it is no service for the seniority pay.
    const QHash<qint64, UnpaidSpans> unpaidOf = unpaidLeave(monthEnd);

    // What each line leaves to the person's stage: contributions, the cap
    // and the reliefs are the person's and the month's, not the contract's.
    QList<LineBasis> bases;
    for (const Employee &e : employees()) {
        if (!onRoll(e, monthStart, monthEnd))
            continue;
        const bool civil = e.contractKind == QLatin1String("civil");
        PayrollLine line;
        line.employeeId = e.id;
        line.name = e.name;
        line.profile = civil ? QStringLiteral("CIV") : e.insuranceProfile;
        line.centreValueId = e.centreValueId;
        line.workingDays = monthDays;
        // The parts of the month between the agreements dated within it,
        // each with the salary then in force (Labour Code, art. 242).
        struct SalaryPart {
            QDate from;
            QDate to;
            qint64 salary = 0;
        };
        QList<SalaryPart> parts;
        {
            QDate from = monthStart;
            for (const QDate &change : changesOf.value(e.id)) {
                parts.append(SalaryPart{from, change.addDays(-1), salaryAt(e, from).cents});
                from = change;
            }
            parts.append(SalaryPart{from, monthEnd, salaryAt(e, from).cents});
        }
        // What a whole month pays: the parts weighted by their working days.
        qint64 salary = parts.constLast().salary;
        if (parts.size() > 1 && monthDays >= 1 && !civil) {
            qint64 weighted = 0;
            for (const SalaryPart &part : parts)
                weighted += part.salary * workingDays(part.from, part.to);
            salary = roundedDivide(weighted, monthDays);
        }

        line.employeeRate = result.employeeRate;
        line.employerRate = result.employerRate;
        if (line.profile != QLatin1String("T3")) {
            const ProfileRates r = ratesOf(line.profile);
            if (r.own) {
                line.employeeRate = r.employee;
                line.employerRate = Decimal{r.employer.value + (civil ? 0 : result.tzpbRate.value)};
            }
        }

        qint64 extras = 0;
        qint64 deductions = 0;
        for (const EntryRow &entry : entriesOf.value(e.id)) {
            qint64 amount = entry.amountCents;
            if (entry.calc == QLatin1String("hourly")) {
                amount = mulDivRound(entry.qtyMicros, entry.rateMicros, 10000LL * Decimal::scale);
            } else if (entry.calc == QLatin1String("overtime")) {
                const qint64 monthHours = qint64(e.hoursPerDay) * monthDays * Decimal::scale;
                const qint64 hoursPay = monthHours > 0 ? mulDivRound(salary, entry.qtyMicros, monthHours) : 0;
                amount = mulDivRound(hoursPay, entry.rateMicros + 100 * Decimal::scale, 100 * Decimal::scale);
            }
            if (entry.kind == QLatin1String("deduction")) {
                deductions += amount;
            } else {
                extras += amount;
                if (!entry.permanent)
                    line.occasional += Money{amount};
                // Per diems are free of tax up to twice the norm for each day
                // of the trip (ЗДДФЛ, art. 24, para. 2, item 5), and what is
                // free of tax is no income insured either (КСО, art. 6,
                // para. 2; НЕВДВОВ, art. 1): only the rest follows the
                // element's flags. The entry's quantity holds the days; a
                // trip abroad takes the norm of its country.
                const Decimal norm = entry.freeNormsMicros > 0 && !entry.country.isEmpty()
                                         ? perDiemNorm(entry.country, entry.tripFrom.isValid() ? entry.tripFrom : monthStart)
                                         : perDiem;
                const qint64 freeLimit =
                    entry.freeNormsMicros > 0
                        ? mulDivRound(mulDivRound(norm.value, entry.freeNormsMicros, Decimal::scale), entry.qtyMicros,
                                      qint64(Decimal::scale) * (Decimal::scale / 100))
                        : 0;
                const qint64 free = qBound<qint64>(0, freeLimit, amount);
                line.untaxed += Money{entry.taxable ? free : amount};
                line.uninsured += Money{entry.insurable ? free : amount};
                if (!entry.account.isEmpty() && amount != 0) {
                    auto same = std::find_if(line.expensesElsewhere.begin(), line.expensesElsewhere.end(),
                                             [&](const PayrollLine::ExpenseElsewhere &x) { return x.account == entry.account; });
                    if (same == line.expensesElsewhere.end())
                        line.expensesElsewhere.append(PayrollLine::ExpenseElsewhere{entry.account, entry.name, Money{amount}});
                    else
                        same->amount += Money{amount};
                }
            }
        }
        line.extras = Money{extras};
        line.deductions = Money{deductions};

        if (civil) {
            line.base = Money{salary};
            const qint64 gross = salary + extras;
            const qint64 taxed = gross - line.untaxed.cents;
            const qint64 income = taxed - runPercent(civilExpenses, taxed);
            line.gross = Money{gross};
            line.workedDays = monthDays;
            LineBasis basis{e, true, income, income, 0, deductions};
            // The fee less the recognised expenses bears contributions from
            // the minimum wage on, or whatever its size when the person is
            // insured on another basis that month (КСО, art. 4, para. 3,
            // item 5): decided in the person's stage.
            basis.insuredAnyway = e.insuredElsewhere || income >= minWage;
            result.lines.append(line);
            bases.append(basis);
            continue;
        }

        const QDate periodStart = qMax(e.hiredOn, monthStart);
        const QDate periodEnd = (e.leftOn.isValid() && e.leftOn < monthEnd) ? e.leftOn : monthEnd;
        const int periodDays = workingDays(periodStart, periodEnd);
        int maternityDays = 0;
        // The employer's days of incapacities that began in an earlier
        // month, by the month of onset.
        QList<std::pair<QDate, int>> earlierOnsets;
        const QList<AbsenceRow> absences = absencesOf.value(e.id);
        for (const AbsenceRow &a : absences) {
            if (a.from > periodEnd || a.to < periodStart)
                continue;
            const int days = workingDays(qMax(a.from, periodStart), qMin(a.to, periodEnd));
            if (a.kind == QLatin1String("sick")) {
                line.sickDays += days;
                const QDate counted = qMax(a.from, periodStart);
                const QDate spell = sickSpellStart(e.id, a.from);
                const int employerDays = employerSickDays(e.id, a.from, counted, days, sickEmployerDays);
                line.employerSickDays += employerDays;
                if (employerDays >= 1 && spell < monthStart)
                    earlierOnsets.append({spell, employerDays});
            } else if (a.kind == QLatin1String("maternity")) {
                maternityDays += days;
            } else if (a.kind == QLatin1String("paid_leave")) {
                line.leaveDays += days;
            } else {
                line.unpaidDays += days;
            }
        }
        line.workedDays = qMax(0, periodDays - line.sickDays - line.unpaidDays - maternityDays - line.leaveDays);
        line.benefitDays = maternityDays + line.sickDays - line.employerSickDays;
        if (parts.size() == 1 || monthDays < 1) {
            line.base = Money{monthDays >= 1 ? mulDivRound(salary, line.workedDays, monthDays) : 0};
        } else {
            // Each part's days worked at its own salary, rounded once.
            qint64 earned = 0;
            for (const SalaryPart &part : parts) {
                const QDate from = qMax(part.from, periodStart);
                const QDate to = qMin(part.to, periodEnd);
                int worked = workingDays(from, to);
                for (const AbsenceRow &a : absences) {
                    if (a.from <= to && a.to >= from)
                        worked -= workingDays(qMax(a.from, from), qMin(a.to, to));
                }
                earned += part.salary * qMax(0, worked);
            }
            line.base = Money{roundedDivide(earned, monthDays)};
        }

        // Seniority pay is due under a labour contract (НСОРЗ, art. 12), not
        // under a contract of management; the service counted ends with the
        // month or with the day the person leaves.
        const Decimal years = e.contractKind == QLatin1String("labour")
                                  ? yearsOfService(e, periodEnd, unpaidDaysOutOfService(unpaidOf.value(e.id), e.hiredOn, periodEnd))
                                  : Decimal{};
        const qint64 percent = mulDivRound(years.value, seniorityRate.value, Decimal::scale);
        line.seniority = Money{mulDivRound(line.base.cents, percent, 100 * Decimal::scale)};
        const qint64 fullSeniority = mulDivRound(salary, percent, 100 * Decimal::scale);
        const qint64 dailyPay = monthDays >= 1 ? mulDivRound(salary + fullSeniority, 1, monthDays) : 0;

        if (line.leaveDays >= 1) {
            const std::optional<WorkedDayPay> earned = workedDayPay(e.id, monthStart);
            line.leave = Money{(earned ? earned->rate.cents : dailyPay) * line.leaveDays};
        }
        if (line.employerSickDays >= 1) {
            // The employer pays 70 % of the average daily gross for the days
            // worked in the month the incapacity began, and no less than 70 %
            // of the agreed daily pay (КСО, art. 40, para. 5): a note that
            // carries on a spell begun in an earlier month is paid at that
            // month's posted average.
            // Per diems up to twice the norm and earnings that bear no
            // contributions are no pay for the month's work.
            const qint64 earned = line.base.cents + line.seniority.cents + extras - line.uninsured.cents;
            const qint64 average = line.workedDays >= 1 ? mulDivRound(earned, 1, line.workedDays) : 0;
            qint64 dayPays = 0;
            int counted = 0;
            for (const auto &[onset, days] : earlierOnsets) {
                const std::optional<qint64> onsetPay = onsetDayPay(e, onset, seniorityRate);
                if (!onsetPay)
                    continue;
                dayPays += qint64(days) * *onsetPay;
                counted += days;
            }
            dayPays += qint64(line.employerSickDays - counted) * qMax(average, dailyPay);
            line.sick = Money{roundedDivide(dayPays * sickRate.value, 100 * Decimal::scale)};
        }

        const qint64 gross = line.base.cents + line.seniority.cents + extras + line.leave.cents + line.sick.cents;
        line.gross = Money{gross};
        // The employer's sick days are a benefit for incapacity under the
        // social insurance code (КСО, art. 40, para. 5), not pay for work:
        // they are taxed as income from employment (ЗДДФЛ, art. 24) but bear
        // no contributions, which are made on the pay for work only (КСО,
        // art. 6, para. 2 and 3; the ordinance on the elements of pay on
        // which contributions are made). Declaration 1 counts those days
        // apart from the days insured.
        const qint64 insuredPay = gross - line.sick.cents - line.uninsured.cents;
        // The minimum is owed for the days insured: those worked and those
        // of paid leave, over the month's working days; a labour contract
        // for a shorter working day owes it in proportion to the hours.
        qint64 floor = 0;
        if (monthDays >= 1 && (e.contractKind == QLatin1String("labour") || e.contractKind == QLatin1String("management"))) {
            qint64 minimum = groupMinimum.value(groupOf.value(e.id), minInsurable);
            if (e.contractKind == QLatin1String("labour"))
                minimum = mulDivRound(minimum, qBound(1, e.hoursPerDay, 8), 8);
            floor = mulDivRound(minimum, line.workedDays + line.leaveDays, monthDays);
        }
        // Unpaid leave at the person's request bears health insurance on
        // half the minimum income of the self-insured, wholly at her
        // expense and paid through the employer (ЗЗО, art. 40, para. 1,
        // item 1, letter "б"); with no pay in the month she owes it to the
        // company.
        if (const Money base = unpaidLeaveHealthBase(minSelfInsured, line.unpaidDays, monthDays); base.cents >= 1)
            line.unpaidHealth = Money{roundedDivide(base.cents * healthRatesOf(line.profile).second.value, 100 * Decimal::scale)};
        // A person in incapacity for work, in pregnancy and birth leave or
        // in child-care leave is insured for health on the minimum income
        // of the self-insured at the employer's expense (ЗЗО, art. 40,
        // para. 1, item 5). The item names the persons in incapacity, not
        // those paid a benefit by the social security: the first days the
        // employer pays (КСО, art. 40, para. 5) are days of the incapacity
        // too, and their pay is a benefit that bears no contributions, so
        // they are in the base as well. The person's stage caps it.
        const int healthDays = line.sickDays + maternityDays;
        qint64 healthBase = 0;
        if (healthDays >= 1 && minSelfInsured.value >= Decimal::scale / 100 && monthDays >= 1)
            healthBase = mulDivRound(runCents(minSelfInsured), healthDays, monthDays);
        result.lines.append(line);
        LineBasis basis{e, false, gross - line.untaxed.cents, qMax(insuredPay, floor), e.disability ? disabilityRelief : 0,
                        deductions};
        basis.healthBase = healthBase;
        basis.healthRate = healthOf(line.profile);
        bases.append(basis);
    }
    settlePersons(result, bases, maxInsurable);
    return result;
}

std::optional<qint64> PayrollService::onsetDayPay(const Employee &employee, const QDate &onset, Decimal seniorityRate) const
{
    const QDate first(onset.year(), onset.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    QSqlQuery q = db.exec(QStringLiteral("SELECT pl.base_cents + pl.seniority_cents + pl.extras_cents - pl.uninsured_cents, pl.worked_days, "
                                         "pl.working_days FROM payroll_lines pl JOIN documents d ON d.id = pl.document_id "
                                         "WHERE pl.employee_id = ? AND d.status = 'posted' AND d.type_code = 'ВЗ' "
                                         "AND d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                                         "ORDER BY d.id DESC LIMIT 1"),
                          {employee.id, isoDate(first), isoDate(last)});
    qint64 earned = 0;
    qint64 worked = 0;
    qint64 working = 0;
    if (q.next()) {
        earned = q.value(0).toLongLong();
        worked = q.value(1).toLongLong();
        working = q.value(2).toLongLong();
    } else {
        // The onset month is not posted yet: its average is that of its own
        // calculation, as it will be posted, never the later month's rate
        // (КСО, art. 40, para. 5). Each step reads an earlier month, so the
        // chain of spells ends.
        bool found = false;
        for (const PayrollLine &line : calculate(first.year(), first.month()).lines) {
            if (line.employeeId != employee.id)
                continue;
            earned = line.base.cents + line.seniority.cents + line.extras.cents - line.uninsured.cents;
            worked = line.workedDays;
            working = line.workingDays;
            found = true;
        }
        if (!found)
            return std::nullopt;
    }
    const qint64 average = worked >= 1 ? mulDivRound(earned, 1, worked) : 0;
    // The agreed daily pay of that month: its salary with the seniority pay
    // then due, over its working days.
    const qint64 salary = salaryAt(employee, last).cents;
    const Decimal years = employee.contractKind == QLatin1String("labour")
                              ? yearsOfService(employee, last, daysOutOfService(employee.id, employee.hiredOn, last))
                              : Decimal{};
    const qint64 percent = mulDivRound(years.value, seniorityRate.value, Decimal::scale);
    const qint64 agreed = working >= 1 ? mulDivRound(salary + mulDivRound(salary, percent, 100 * Decimal::scale), 1, working) : 0;
    return qMax(average, agreed);
}

qint64 PayrollService::payrollDocument(int year, int month) const
{
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    return db
        .scalar(QStringLiteral("SELECT d.id FROM documents d WHERE d.type_code = 'ВЗ' AND d.doc_date BETWEEN ? AND ? "
                               "AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                               "ORDER BY d.id DESC LIMIT 1"),
                {isoDate(first), isoDate(last)})
        .toLongLong();
}

Payroll PayrollService::payroll(int year, int month) const
{
    const qint64 documentId = payrollDocument(year, month);
    QList<PayrollLine> stored;
    bool posted = false;
    if (documentId > 0) {
        posted = db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {documentId}).toString()
                 == QLatin1String("posted");
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT pl.employee_id, p.name, pl.gross_cents, pl.insurable_cents, pl.employee_cents, "
                           "pl.tax_cents, pl.net_cents, pl.employer_cents, pl.base_cents, pl.seniority_cents, "
                           "pl.extras_cents, pl.leave_cents, pl.sick_cents, pl.deductions_cents, pl.working_days, "
                           "pl.worked_days, pl.leave_days, pl.sick_days, pl.profile, COALESCE(pl.centre_value_id, 0), "
                           "pl.employer_sick_days, pl.benefit_days, pl.unpaid_days, pl.health_base_cents, "
                           "pl.health_extra_cents, pl.relief_cents, pl.occasional_cents, pl.unpaid_health_cents, pl.untaxed_cents, "
                           "pl.uninsured_cents FROM payroll_lines pl "
                           "JOIN employees e ON e.id = pl.employee_id JOIN persons p ON p.id = e.person_id WHERE pl.document_id = ? "
                           "ORDER BY e.hired_on, e.id"),
            {documentId});
        while (q.next()) {
            PayrollLine l;
            l.employeeId = q.value(0).toLongLong();
            l.name = q.value(1).toString();
            l.gross = Money{q.value(2).toLongLong()};
            l.insurable = Money{q.value(3).toLongLong()};
            l.employee = Money{q.value(4).toLongLong()};
            l.tax = Money{q.value(5).toLongLong()};
            l.net = Money{q.value(6).toLongLong()};
            l.employer = Money{q.value(7).toLongLong()};
            l.base = Money{q.value(8).toLongLong()};
            l.seniority = Money{q.value(9).toLongLong()};
            l.extras = Money{q.value(10).toLongLong()};
            l.leave = Money{q.value(11).toLongLong()};
            l.sick = Money{q.value(12).toLongLong()};
            l.deductions = Money{q.value(13).toLongLong()};
            l.workingDays = q.value(14).toInt();
            l.workedDays = q.value(15).toInt();
            l.leaveDays = q.value(16).toInt();
            l.sickDays = q.value(17).toInt();
            l.profile = q.value(18).toString();
            l.centreValueId = q.value(19).toLongLong();
            l.employerSickDays = q.value(20).toInt();
            l.benefitDays = q.value(21).toInt();
            l.unpaidDays = q.value(22).toInt();
            l.healthBase = Money{q.value(23).toLongLong()};
            l.healthExtra = Money{q.value(24).toLongLong()};
            l.relief = Money{q.value(25).toLongLong()};
            l.occasional = Money{q.value(26).toLongLong()};
            l.unpaidHealth = Money{q.value(27).toLongLong()};
            l.untaxed = Money{q.value(28).toLongLong()};
            l.uninsured = Money{q.value(29).toLongLong()};
            if (l.base.cents == 0 && l.extras.cents == 0 && l.leave.cents == 0 && l.sick.cents == 0)
                l.base = l.gross;
            stored.append(l);
        }
    }

    // A stored month keeps the rates it was calculated with; it is not
    // calculated again, so neither a changed rate nor a parameter missing
    // today alters what was filed for it.
    if (!stored.isEmpty()) {
        QSqlQuery rates = db.exec(QStringLiteral("SELECT employee_rate_micros, employer_rate_micros, income_tax_micros, "
                                                 "tzpb_rate_micros FROM payroll_rates WHERE document_id = ?"),
                                  {documentId});
        if (rates.next()) {
            Payroll result;
            result.year = year;
            result.month = month;
            result.documentId = documentId;
            result.posted = posted;
            result.lines = stored;
            result.employeeRate = Decimal{rates.value(0).toLongLong()};
            result.employerRate = Decimal{rates.value(1).toLongLong()};
            result.incomeTax = Decimal{rates.value(2).toLongLong()};
            result.tzpbRate = Decimal{rates.value(3).toLongLong()};
            return result;
        }
    }

    Payroll result = calculate(year, month);
    if (documentId > 0) {
        result.documentId = documentId;
        result.posted = posted;
        if (!stored.isEmpty())
            result.lines = stored;
    }
    return result;
}

IdResult PayrollService::prepare(int year, int month) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString label = monthLabel(year, month);
    try {
        const Payroll current = payroll(year, month);
        if (current.posted)
            return IdResult::failure(
                QStringLiteral("Ведомостта за %1 е осчетоводена. Сторнирайте я, за да я изчислите отново.").arg(label));
        const Payroll calc = calculate(year, month);
        if (calc.lines.isEmpty())
            return IdResult::failure(QStringLiteral("Няма служители на работа през %1.").arg(label));

        Transaction tx(db);
        DocumentService docs(db, user, PostingAccounts::standard());
        docs.rightsModule = QStringLiteral("hr");
        if (current.documentId > 0) {
            const IdResult removed = docs.deleteDraft(current.documentId);
            if (!removed.ok())
                return removed;
        }

        const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
        DocumentInput input;
        input.typeCode = QStringLiteral("ВЗ");
        input.date = monthEnd;
        input.partnerLabel = QStringLiteral("Персонал");
        input.basis = QStringLiteral("Заплати за м. %1").arg(label);

        // The cost centres in ascending order, the lines without one first.
        std::map<qint64, std::pair<qint64, qint64>> byCentre; // centre -> gross, employer
        for (const PayrollLine &l : calc.lines) {
            auto &sums = byCentre[qMax<qint64>(0, l.centreValueId)];
            sums.first += l.gross.cents;
            sums.second += l.employer.cents;
        }
        auto dimensionOf = [&](qint64 centre) {
            std::map<qint64, qint64> dims;
            if (centre > 0) {
                const qint64 dimension =
                    db.scalar(QStringLiteral("SELECT dimension_id FROM dimension_values WHERE id = ?"), {centre}).toLongLong();
                if (dimension > 0)
                    dims[dimension] = centre;
            }
            return dims;
        };
        auto entry = [](const QString &debit, const QString &credit, qint64 cents, const QString &note) {
            EntryLine line;
            line.debit = debit;
            line.credit = credit;
            line.amount = Money{cents};
            line.note = note;
            return line;
        };
        // Every line on 421 carries its employee, so that 421 tells what
        // each person is still owed and a payment settles that person.
        const auto ofEmployee = [](EntryLine line, qint64 employeeId) {
            line.employeeId = employeeId;
            return line;
        };
        std::map<qint64, QList<const PayrollLine *>> staffByCentre;
        for (const PayrollLine &l : calc.lines)
            staffByCentre[qMax<qint64>(0, l.centreValueId)].append(&l);
        QList<EntryLine> lines;
        // An earning booked to an expense account of its own leaves the
        // wages: per diems are a travel expense, still owed to the employee.
        QSet<QString> usable;
        for (const PayrollLine &l : calc.lines) {
            for (const PayrollLine::ExpenseElsewhere &x : l.expensesElsewhere) {
                if (usable.contains(x.account))
                    continue;
                if (accountExists(db, x.account, true))
                    usable.insert(x.account);
                else
                    return IdResult::failure(QStringLiteral("Сметката %1 на „%2“ не е активна сметка за осчетоводяване: изберете "
                                                            "друга в елемента (ТРЗ › Елементи на заплатата за месеца).")
                                                 .arg(x.account, x.note));
            }
        }
        for (const auto &[centre, staffLines] : staffByCentre) {
            for (const PayrollLine *l : staffLines) {
                qint64 wages = l->gross.cents;
                for (const PayrollLine::ExpenseElsewhere &x : l->expensesElsewhere)
                    wages -= x.amount.cents;
                EntryLine line = ofEmployee(entry(QStringLiteral("604"), QStringLiteral("421"), wages,
                                                  QStringLiteral("Начислени брутни заплати")),
                                            l->employeeId);
                line.dims = dimensionOf(centre);
                lines.append(line);
                for (const PayrollLine::ExpenseElsewhere &x : l->expensesElsewhere) {
                    EntryLine other = ofEmployee(entry(x.account, QStringLiteral("421"), x.amount.cents, x.note), l->employeeId);
                    other.dims = dimensionOf(centre);
                    lines.append(other);
                }
            }
        }
        for (const auto &[centre, sums] : byCentre) {
            EntryLine line = entry(QStringLiteral("605"), QStringLiteral("461"), sums.second,
                                   QStringLiteral("Осигуровки за сметка на работодателя"));
            line.dims = dimensionOf(centre);
            lines.append(line);
        }
        for (const PayrollLine &l : calc.lines)
            lines.append(ofEmployee(entry(QStringLiteral("421"), QStringLiteral("461"), l.employee.cents,
                                          QStringLiteral("Лични осигурителни вноски")),
                                    l.employeeId));
        for (const PayrollLine &l : calc.lines)
            lines.append(ofEmployee(entry(QStringLiteral("421"), QStringLiteral("454"), l.tax.cents,
                                          QStringLiteral("Данък по чл. 42 ЗДДФЛ")),
                                    l.employeeId));
        // The deductions are those the lines took from the net pay, grouped
        // by element, so that 421 is left with exactly the net pay: entries
        // of a person outside the payroll take nothing from it.
        QSet<qint64> inPayroll;
        for (const PayrollLine &l : calc.lines)
            inPayroll.insert(l.employeeId);
        {
            const QDate monthStart(year, month, 1);
            const qint64 monthHoursDays = workingDays(monthStart, monthEnd);
            QSqlQuery q = db.exec(QStringLiteral("SELECT el.code, el.name, el.account, el.calc, el.rate_micros, e.qty_micros, "
                                                 "e.amount_cents, e.employee_id FROM pay_entries e JOIN pay_elements el "
                                                 "ON el.code = e.element_code WHERE e.year = ? AND e.month = ? AND "
                                                 "el.kind = 'deduction' ORDER BY el.code, e.employee_id, e.id"),
                                  {year, month});
            QString code;
            qint64 pendingEmployee = 0;
            EntryLine pending;
            auto flush = [&] {
                if (!code.isEmpty())
                    lines.append(pending);
            };
            const QList<Employee> staff = employees();
            QHash<qint64, Employee> staffById;
            for (const Employee &e : staff)
                staffById.insert(e.id, e);
            while (q.next()) {
                const qint64 employeeId = q.value(7).toLongLong();
                if (!inPayroll.contains(employeeId))
                    continue;
                if (q.value(0).toString() != code || employeeId != pendingEmployee) {
                    flush();
                    code = q.value(0).toString();
                    pendingEmployee = employeeId;
                    pending = ofEmployee(entry(QStringLiteral("421"), q.value(2).toString(), 0, q.value(1).toString()),
                                         employeeId);
                }
                // The same amount the calculation took from the line.
                qint64 amount = q.value(6).toLongLong();
                const QString calcRule = q.value(3).toString();
                if (calcRule == QLatin1String("hourly")) {
                    amount = mulDivRound(q.value(5).toLongLong(), q.value(4).toLongLong(), 10000LL * Decimal::scale);
                } else if (calcRule == QLatin1String("overtime")) {
                    const Employee e = staffById.value(employeeId);
                    const qint64 salary = salaryAt(e, monthEnd).cents;
                    const qint64 monthHours = qint64(qMax(1, e.hoursPerDay)) * monthHoursDays * Decimal::scale;
                    const qint64 hoursPay = monthHours > 0 ? mulDivRound(salary, q.value(5).toLongLong(), monthHours) : 0;
                    amount = mulDivRound(hoursPay, q.value(4).toLongLong() + 100 * Decimal::scale, 100 * Decimal::scale);
                }
                pending.amount = Money{pending.amount.cents + amount};
            }
            flush();
        }
        QList<EntryLine> kept;
        for (const EntryLine &l : lines) {
            if (l.amount.cents != 0)
                kept.append(l);
        }

        const IdResult saved = docs.saveLines(input, kept, false);
        if (!saved.ok())
            return saved;
        storeLines(saved.id, calc);
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

void PayrollService::storeLines(qint64 documentId, const Payroll &calc) const
{
    for (const PayrollLine &l : calc.lines) {
        const qint64 relief = qMax<qint64>(0, qMin(l.relief.cents, l.gross.cents - l.employee.cents));
        keptExec(db, QStringLiteral("INSERT INTO payroll_lines (document_id, employee_id, gross_cents, insurable_cents, "
                                    "employee_cents, tax_cents, net_cents, employer_cents, base_cents, seniority_cents, "
                                    "extras_cents, leave_cents, sick_cents, deductions_cents, working_days, worked_days, "
                                    "leave_days, sick_days, profile, centre_value_id, employer_sick_days, benefit_days, "
                                    "unpaid_days, health_base_cents, health_extra_cents, relief_cents, occasional_cents, "
                                    "unpaid_health_cents, untaxed_cents, uninsured_cents) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {documentId, l.employeeId, l.gross.cents, l.insurable.cents, l.employee.cents, l.tax.cents,
                  l.net.cents, l.employer.cents, l.base.cents, l.seniority.cents, l.extras.cents, l.leave.cents,
                  l.sick.cents, l.deductions.cents, l.workingDays, l.workedDays, l.leaveDays, l.sickDays, l.profile,
                  l.centreValueId < 1 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(l.centreValueId),
                  l.employerSickDays, l.benefitDays, l.unpaidDays, l.healthBase.cents, l.healthExtra.cents, relief,
                  l.occasional.cents, l.unpaidHealth.cents, l.untaxed.cents, l.uninsured.cents});
    }
    db.exec(QStringLiteral("INSERT INTO payroll_rates (document_id, employee_rate_micros, employer_rate_micros, "
                           "income_tax_micros, tzpb_rate_micros) VALUES (?, ?, ?, ?, ?)"),
            {documentId, calc.employeeRate.value, calc.employerRate.value, calc.incomeTax.value, calc.tzpbRate.value});
}

} // namespace tolmo
