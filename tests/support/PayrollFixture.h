#pragma once

// What the payroll tests of one person do over and over: hire the person on
// a contract, post a month, enter a sick note or a pay entry, and read the
// figures of a line and of its Declaration 1 record.
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/documents/PostingEngine.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

namespace tolmo::test {

inline const QString personEgn = QStringLiteral("8501011234");

// A company whose payroll runs: accident insurance at 0,9 % and the main
// activity (row 5, code 6201) that Declaration 1 names.
inline std::unique_ptr<Database> openPayrollCompany()
{
    std::unique_ptr<Database> db = openCompany();
    if (!PayrollService(*db, chief).setTzpbRate(QStringLiteral("0.9")).ok())
        qFatal("cannot set the accident-insurance rate");
    DeclarationSettings s;
    s.activityRow = 5;
    s.kid = QStringLiteral("6201");
    if (!DeclarationService(*db, chief).saveSettings(s).ok())
        qFatal("cannot save the declaration settings");
    return db;
}

// A record of Иван Петров Иванов on a contract of the kind ("labour",
// "management" or "civil"), in qualification group 2.
inline qint64 hirePerson(const Database &db, const QString &egn, qint64 cents, const QString &kind = QStringLiteral("labour"),
                         const QDate &hired = QDate(2026, 1, 5), const QDate &left = QDate())
{
    Employee e;
    e.name = QStringLiteral("Иван Петров Иванов");
    e.egn = egn;
    e.hiredOn = hired;
    e.leftOn = left;
    e.salary = Money{cents};
    e.contractKind = kind;
    const IdResult saved = PayrollService(db, chief).saveEmployee(e);
    if (!saved.ok())
        qFatal("cannot hire: %s", qPrintable(saved.error));
    if (kind != QLatin1String("labour")) {
        EmployeeFile file;
        file.contractKind = kind;
        file.insuranceProfile = kind == QLatin1String("civil") ? QStringLiteral("CIV") : QStringLiteral("T3");
        HrService(db, chief).setFile(saved.id, file);
    }
    InsuredData data;
    data.qualGroup = 2;
    if (!DeclarationService(db, chief).saveInsured(saved.id, data).ok())
        qFatal("cannot save the insured data");
    return saved.id;
}

// Prepares and posts the month's payroll; the document's id.
inline qint64 postPayrollMonth(const Database &db, int year, int month)
{
    const IdResult prepared = PayrollService(db, chief).prepare(year, month);
    if (!prepared.ok())
        qFatal("cannot prepare %d.%d: %s", month, year, qPrintable(prepared.error));
    const IdResult posted = DocumentService(db, chief, PostingAccounts::standard()).post(prepared.id);
    if (!posted.ok())
        qFatal("cannot post: %s", qPrintable(posted.error));
    return prepared.id;
}

inline IdResult enterAbsence(const Database &db, qint64 employee, const QString &kind, const QDate &from, const QDate &to)
{
    Absence a;
    a.employeeId = employee;
    a.kind = kind;
    a.from = from;
    a.to = to;
    return HrService(db, chief).addAbsence(a);
}

// A pay entry of an amount; `days` are the days of a trip for per diems,
// `country` and `tripFrom` those of a trip abroad.
inline IdResult enterPay(const Database &db, qint64 employee, int year, int month, const QString &element, qint64 cents,
                         int days = 0, const QString &country = QString(), const QDate &tripFrom = QDate())
{
    PayEntry e;
    e.employeeId = employee;
    e.year = year;
    e.month = month;
    e.elementCode = element;
    e.amount = Money{cents};
    e.quantity = Decimal{qint64(days) * Decimal::scale};
    e.country = country;
    e.tripFrom = tripFrom;
    return HrService(db, chief).addEntry(e);
}

// Service credited at the hiring, in years: three months (0,25) and the
// months since a hiring in January make the six months of insured service
// that the benefit and the employer's first days of incapacity ask for,
// and stay under the year that earns seniority pay until October.
inline void creditService(const Database &db, qint64 employee, qint64 yearsMicros = 250000)
{
    db.exec(QStringLiteral("UPDATE employees SET seniority_micros = ? WHERE id = ?"), {yearsMicros, employee});
}

inline PayrollLine lineOf(const Payroll &payroll, qint64 employee)
{
    for (const PayrollLine &l : payroll.lines) {
        if (l.employeeId == employee)
            return l;
    }
    return PayrollLine{};
}

// The figures an accountant checks on a line: gross, insurable, the
// person's and the employer's contributions, tax, net.
inline QList<qint64> lineFigures(const PayrollLine &l)
{
    return {l.gross.cents, l.insurable.cents, l.employee.cents, l.employer.cents, l.tax.cents, l.net.cents};
}

// The line's record in the month's Declaration 1; an empty record when none.
inline Form1Record form1Record(const Database &db, int year, int month, qint64 employee)
{
    for (const Form1Record &r : DeclarationService(db, chief).form1(year, month)) {
        if (r.employeeId == employee)
            return r;
    }
    return Form1Record{};
}

// What one document posted to an account: its debits less its credits.
inline qint64 documentDebit(const Database &db, qint64 document, const QString &account)
{
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END) - "
                               "SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END), 0) FROM ledger_lines "
                               "WHERE document_id = ?"),
                {account, account, document})
        .toLongLong();
}

} // namespace tolmo::test
