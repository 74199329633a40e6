#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;
struct Employee;

// The personnel file of an employee: the columns beside the master record.
struct EmployeeFile {
    QString contractKind = QStringLiteral("labour");
    QString insuranceProfile = QStringLiteral("T3");
    QDate birthDate;
    QString contractNo;
    QDate contractDate;
    Decimal seniority;
    int leaveDays = 20;
    qint64 centreValueId = 0;
    bool disability = false;
    int hoursPerDay = 8;
    QString email;
    QString phone;
    QString address;
};

// A supplementary agreement: the position and the monthly salary from a date on.
struct Agreement {
    qint64 id = 0;
    qint64 employeeId = 0;
    QDate changeDate;
    QString position; // empty: the position stays
    Money salary;
    QString note;
};

struct Absence {
    qint64 id = 0;
    qint64 employeeId = 0;
    QString employeeName;
    QString kind; // "paid_leave", "unpaid_leave", "sick", "maternity"
    // Of a sick note: "general" illness, "work_accident" or
    // "occupational_disease".
    QString cause = QStringLiteral("general");
    QDate from;
    QDate to;
    int days = 0; // working days of the whole span
    QString note;
};

// The paid leave of one employee in a year. What is left is carried plus
// entitlement less used: leave of the two years before that was not taken
// stays due (Labour Code, art. 176 and 176a).
struct LeaveBalance {
    qint64 employeeId = 0;
    QString name;
    int entitlement = 0;
    int used = 0;
    Money dayRate;
    Money provision;
    Money contributions;
    int carried = 0;
    // Earned up to the reference date, carried days included, and not taken:
    // the days the provision values and a leaver is paid for.
    int unused = 0;

    int remaining() const { return carried + entitlement - used; }
};

struct PayElement {
    QString code;
    QString name;
    QString kind = QStringLiteral("earning"); // "earning" or "deduction"
    QString calc = QStringLiteral("fixed");   // "fixed", "overtime", "hourly"
    Decimal rate;
    QString account;
    QString basis;
    bool active = true;
    // "с постоянен характер": an earning paid with the base pay for the
    // time worked; only such earnings count in what leave is paid at.
    bool permanent = false;
    // An earning that is taxed as income from employment and bears
    // contributions; the part of it free of both is at most `freeNorms`
    // home per diem norms for each day of the entry (ЗДДФЛ, art. 24,
    // para. 2, item 5: per diems up to twice the norm).
    bool taxable = true;
    bool insurable = true;
    Decimal freeNorms;
};

// The insurable income a person has with other insurers in a month, as
// the person declares it (КСО, art. 6, para. 10): it fills the maximum
// insurable income first, and makes the person insured on another basis
// that month. Entered on one of the person's records, it holds for all of
// them.
struct IncomeElsewhere {
    qint64 id = 0;
    qint64 employeeId = 0;
    QString employeeName;
    int year = 0;
    int month = 0;
    Money insurable;
    QString note;
};

struct PayEntry {
    qint64 id = 0;
    qint64 employeeId = 0;
    QString employeeName;
    int year = 0;
    int month = 0;
    QString elementCode;
    QString elementName;
    QString calc;
    Decimal quantity; // hours; the days of a trip for an element free up to a limit a day
    Money amount;
    QString note;
    // A trip abroad: the code of its country ("DE") and its first day, on
    // which its norm a day is read; empty for a trip in the country.
    QString country;
    QDate tripFrom;
};

// A kind of insured person with its two rates at a date.
struct InsuranceProfile {
    QString code;
    QString name;
    Decimal employeeRate;
    Decimal employerRate; // without the accident-at-work fund
    bool ratesSet = false;
};

struct TimesheetRow {
    qint64 employeeId = 0;
    QString name;
    QStringList marks; // one per day of the month
    int workedDays = 0;
    int leaveDays = 0;
    int sickDays = 0;
    int otherDays = 0;
    int hours = 0;
};

// What is due to an employee who leaves: the untaken leave and two
// compensations in monthly gross pays.
struct TerminationPay {
    Money gross; // the monthly gross pay the compensations rest on
    int unusedDays = 0;
    Money leavePay;
    Money notice;
    Money other;
    // The gross of the month before the leaving month, as posted; false
    // when there is no such payroll and `gross` is the salary in force.
    bool grossPosted = false;
    // The pay of one untaken day, and the payroll month it was read from:
    // invalid when no month was posted and the day is the salary in force
    // over the working days of the month before the leaving month.
    Money dayRate;
    QDate dayRateMonth;
};

// The personnel side of the payroll: personnel files, agreements, absences
// and leave, pay elements and entries, kinds of insured persons, timesheet.
class HrService {
public:
    HrService(const Database &db, QString user);

    static QString contractTitle(const QString &kind);
    // The month's payroll document is posted and not reversed.
    bool monthPosted(int year, int month) const;
    IdResult setFile(qint64 employeeId, const EmployeeFile &file) const;
    // Marks a civil contractor as insured on another basis, so that the fee
    // bears contributions also below the minimum wage.
    IdResult setInsuredElsewhere(qint64 employeeId, bool insured) const;
    QList<Agreement> agreements(qint64 employeeId) const;
    IdResult addAgreement(const Agreement &agreement) const;

    static QString absenceTitle(const QString &kind);
    // The causes a sick note gives, by code, with their titles.
    static const QList<std::pair<QString, QString>> &sickCauses();
    static QString sickCauseTitle(const QString &cause);
    // The first posted payroll month within the days, as "07.2026"; empty
    // when none is.
    QString postedMonthIn(const QDate &from, const QDate &to) const;
    // The absences overlapping the year; employee 0 for all.
    QList<Absence> absences(int year, qint64 employeeId) const;
    IdResult addAbsence(const Absence &absence) const;
    // Throws DbError, naming the rate, while the employer's contribution
    // rate or the accident-fund rate is missing at the reference date.
    QList<LeaveBalance> leave(int year, const QDate &reference) const;
    // The same for a screen: the contributions stay 0 while a rate they need
    // is missing, and `missingRate` then says which to enter; the days, the
    // day rate and the provision are there for any year.
    QList<LeaveBalance> leave(int year, const QDate &reference, QString *missingRate) const;
    IdResult removeAbsence(qint64 id) const;

    QList<PayElement> elements(bool activeOnly) const;
    IdResult saveElement(const PayElement &element) const;
    QList<PayEntry> entries(int year, int month) const;
    IdResult addEntry(const PayEntry &entry) const;
    IdResult removeEntry(qint64 id) const;
    QList<IncomeElsewhere> incomeElsewhere(int year, int month) const;
    IdResult addIncomeElsewhere(const IncomeElsewhere &income) const;
    IdResult removeIncomeElsewhere(qint64 id) const;

    QList<InsuranceProfile> profiles(const QDate &date) const;
    // The two rates of one kind in force at the date, or the sentence that
    // names the kind whose rates are missing; never an exception, so that
    // one incomplete kind stops only the people of that kind.
    std::optional<InsuranceProfile> profileRates(const QString &code, const QDate &date, QString *refusal) const;
    IdResult saveProfile(const QString &code, const QString &name, Decimal employeeRate, Decimal employerRate,
                         const QDate &from) const;
    QList<TimesheetRow> timesheet(int year, int month) const;

    // Books the provision for untaken paid leave with the employer's
    // contributions on it at the date, as the difference to what the
    // provision still holds: the posted provisions of every year less what
    // other documents took from its account (the leave paid from it). What
    // is no longer needed is reversed.
    IdResult accrueLeaveProvision(int year, const QDate &date, const QString &wagesAccount,
                                  const QString &contributionsAccount, const QString &provisionAccount, bool post) const;
    // Which of the provision's own lines: the pay, the contributions, or both.
    enum class LeaveProvisionPart { Any, Pay, Contributions };
    // The provision's own lines, as an SQL condition on the aliases of a
    // document and its entry line: the lines accrueLeaveProvision recorded
    // for its memorial orders, and the same lines of their stornos.
    static QString leaveProvisionLine(const QString &document, const QString &entry, LeaveProvisionPart part);
    // The provision's accounts, as an SQL query of one column, code: those
    // its own orders booked the provision on.
    static QString leaveProvisionAccounts();
    // Every line that charges the provision or takes it back, whoever booked
    // it: an expense (6) against one of the provision's accounts (ЗКПО,
    // чл. 41 holds for any provision for unused leave). A source to read
    // from, with the aliases d (the document) and e (its line):
    // "SELECT … FROM " + leaveProvisionLines(…). The part of a line is its
    // record's for the program's own; on a line booked by hand, the
    // contributions where its expense account is one the program's orders
    // charged the contributions to, else the pay.
    static QString leaveProvisionLines(LeaveProvisionPart part);
    // Computes what is due at leaving on the date; stores nothing. The
    // untaken days are those of the leave balance, paid as leave is paid
    // (Labour Code, art. 224 and 177): at the gross of a day worked in the
    // last month before with ten days worked, not at the provision's rate.
    TerminationPay termination(qint64 employeeId, const QDate &date, Decimal noticeMonths, Decimal otherMonths) const;

private:
    std::optional<Employee> findEmployee(qint64 id) const;
    // The balances; with `valued` also the day rate, provision and
    // contributions. The contributions need the rates in force at the
    // reference date: while one is missing they stay 0 and `missingRate`
    // says which.
    QList<LeaveBalance> leaveBalances(int year, const QDate &reference, bool valued, QString *missingRate = nullptr) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
