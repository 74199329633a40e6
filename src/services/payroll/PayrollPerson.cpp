// The person's stage of the monthly payroll. The law sets its caps and
// reliefs for the person and the month, while the payroll has a line for
// each contract: one person (one ЕГН) may hold a labour contract and a
// contract of management, or a civil contract beside them, and may be
// insured with another insurer too.
#include "services/payroll/PayrollService.h"

#include "data/CompanyFiles.h"
#include "data/Database.h"
#include "data/DerivedObjects.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

namespace tolmo {

namespace {

qint64 personPercent(Decimal rate, qint64 cents)
{
    return mulDivRound(rate.value, cents, 100 * Decimal::scale);
}

// A contract written while another tool had dropped the trigger that gives
// it its person (employees_person_insert) has none: its person's facts stay
// in its own columns, and every such contract was taken for one person,
// sharing with strangers the month's maximum insurable income (set for
// each year by ЗБДОО, чл. 9) and the reliefs. Each is given its person by
// that trigger's own statements, which join the person of its ЕГН or make
// a new one of its facts: the trigger's definition is the one place that
// says how, and here it runs for the contracts already written, as a
// temporary trigger on an update that changes nothing else. Worked out
// wherever a trigger of the program's was missing, by the repair of the
// integrity check and by the open.
void rebuildPersons(const Database &db)
{
    const derived::DerivedObject *rule = derived::find(QStringLiteral("employees_person_insert"));
    const qsizetype body = rule ? rule->sql.indexOf(QRegularExpression(QStringLiteral("\\bBEGIN\\b"))) : -1;
    if (body < 0)
        throw DbError(QStringLiteral("Липсва определението на тригера employees_person_insert."));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.employees_person_rebuild"));
    db.exec(QStringLiteral("CREATE TEMP TRIGGER employees_person_rebuild AFTER UPDATE OF person_id ON main.employees "
                           "WHEN NEW.person_id IS NULL ")
            + rule->sql.mid(body));
    try {
        db.exec(QStringLiteral("UPDATE main.employees SET person_id = NULL WHERE person_id IS NULL"));
    } catch (const DbError &) {
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.employees_person_rebuild"));
        throw;
    }
    db.exec(QStringLiteral("DROP TRIGGER temp.employees_person_rebuild"));
}

const bool personsRebuildRegistered = [] {
    files::addKeptFiguresRebuild(rebuildPersons);
    return true;
}();

} // namespace

void PayrollService::settlePersons(Payroll &payroll, const QList<LineBasis> &bases, qint64 maxInsurable) const
{
    // The income each person declared insured with other insurers in the
    // month, on any of the person's records.
    QHash<qint64, qint64> elsewhere;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT e.person_id, x.insurable_cents FROM income_elsewhere x "
                                             "JOIN employees e ON e.id = x.employee_id WHERE x.year = ? AND x.month = ?"),
                              {payroll.year, payroll.month});
        while (q.next())
            elsewhere[q.value(0).toLongLong()] += q.value(1).toLongLong();
    }
    // Each person's lines: the contracts of employment and of management
    // first, in the order of the records, then the civil contracts, so that
    // the maximum is filled by the insurance the person has by law first.
    QHash<qint64, QList<qsizetype>> linesOf;
    QList<qint64> persons;
    for (const bool civil : {false, true}) {
        for (qsizetype i = 0; i < bases.size(); ++i) {
            if (bases.at(i).civil != civil)
                continue;
            const qint64 key = bases.at(i).employee.personId;
            if (!linesOf.contains(key))
                persons.append(key);
            linesOf[key].append(i);
        }
    }

    for (const qint64 person : persons) {
        const QList<qsizetype> &own = linesOf.value(person);
        bool employed = false;
        qint64 reliefLeft = 0;
        for (const qsizetype i : own) {
            employed = employed || !bases.at(i).civil;
            reliefLeft = qMax(reliefLeft, bases.at(i).relief);
        }
        // A person insured in the month under a contract of employment or
        // of management with this company, or with another insurer, is
        // insured on another basis: a civil fee bears contributions whatever
        // its size (КСО, art. 4, para. 3, item 5).
        const bool insuredOtherwise = employed || elsewhere.contains(person);
        // Contributions are due on the sum of the person's insurable incomes
        // in the month, at most the maximum (КСО, art. 6, para. 10); what is
        // insured elsewhere fills it first (НЕВДВОВ, art. 4).
        qint64 room = qMax<qint64>(0, maxInsurable - elsewhere.value(person));
        for (const qsizetype i : own) {
            const LineBasis &basis = bases.at(i);
            PayrollLine &line = payroll.lines[i];
            qint64 insurable = basis.insurable;
            if (basis.civil && !basis.insuredAnyway && !insuredOtherwise)
                insurable = 0;
            insurable = qBound<qint64>(0, insurable, room);
            room -= insurable;
            line.insurable = Money{insurable};
            line.employee = Money{personPercent(line.employeeRate, insurable)} + line.unpaidHealth;
            line.employer = Money{personPercent(line.employerRate, insurable)};
            qint64 taxBase = basis.taxable - line.employee.cents;
            // The monthly relief for reduced working capacity reduces the
            // person's monthly tax base once (ЗДДФЛ, art. 18, para. 2), on
            // the first contracts as far as their bases go.
            if (!basis.civil) {
                const qint64 relief = qBound<qint64>(0, taxBase, reliefLeft);
                line.relief = Money{relief};
                reliefLeft -= relief;
                taxBase -= relief;
            }
            line.tax = Money{taxBase >= 1 ? personPercent(payroll.incomeTax, taxBase) : 0};
            line.net = Money{line.gross.cents - basis.deductions - line.employee.cents - line.tax.cents};
        }
        // The health base of the days of incapacity is income insured for
        // health like the pay, and a person's income insured for health in
        // a month is at most the maximum monthly insurable income (ЗЗО,
        // art. 40, para. 1, with the maximum of КСО, art. 6, para. 3; the
        // revenue agency's letter 26-А-22 of 27.03.2006): it takes only the
        // room the pay left, and none in a month already at the maximum.
        // The days are the person's, given to each of her contracts: she is
        // insured for health on them once, on her first line that has them.
        qint64 daysBase = 0;
        for (const qsizetype i : own)
            daysBase = qMax(daysBase, bases.at(i).healthBase);
        for (const qsizetype i : own) {
            const LineBasis &basis = bases.at(i);
            PayrollLine &line = payroll.lines[i];
            const qint64 base = basis.healthBase > 0 ? qBound<qint64>(0, daysBase, room) : 0;
            daysBase -= base;
            room -= base;
            line.healthBase = Money{base};
            line.healthExtra = Money{personPercent(basis.healthRate, base)};
            line.employer += line.healthExtra;
        }
    }
}

} // namespace tolmo
