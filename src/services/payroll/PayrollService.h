#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tolmo {
class Database;

// A span of unpaid leave: its first and last day, and whether the contract
// it is read for took it or another contract of the same person.
struct UnpaidSpan {
    QDate from;
    QDate to;
    bool own = true;
};
// The person's spans of unpaid leave, in the order of their first days.
using UnpaidSpans = QList<UnpaidSpan>;

// A length of service in years, months and days, a year as 12 months when
// lengths are added; days make a month only past 30, since 30 days of a
// month of 31 are not yet the month.
struct ServiceLength {
    int years = 0;
    int months = 0;
    int days = 0;

    static ServiceLength ofYears(Decimal years);
    Decimal toYears() const;
    ServiceLength plus(const ServiceLength &other) const;
    // From the first date to the second: 05.01.2026 to 31.07.2026 is 6
    // months and 26 days.
    static ServiceLength between(const QDate &from, const QDate &to);
    // The length less days that are no service, each a thirtieth of a month.
    ServiceLength without(qint64 days) const;
};

// An absence as a contract's payroll and timesheet count it: its own, and
// the person's days of incapacity and birth leave entered on another of her
// contracts.
struct ContractAbsence {
    QString kind; // "paid_leave", "unpaid_leave", "sick", "maternity"
    QDate from;
    QDate to;
};

// The master record of one employee. Employees are never deleted: entries,
// assets and every payroll table point to them.
struct Employee {
    qint64 id = 0;
    // The person the contract is with: the records of one ЕГН are one
    // person, whose caps, reliefs, equalisation and days of incapacity the
    // law sets for her and not for a contract. 0 for a record not saved.
    qint64 personId = 0;
    QString name;
    QString egn;
    QString position;
    QString contract = QStringLiteral("Трудов договор");
    QDate hiredOn;
    QDate leftOn; // invalid while still employed
    Money salary;
    QString iban;
    QString contractKind = QStringLiteral("labour");
    QString insuranceProfile = QStringLiteral("T3");
    QDate birthDate;
    QString contractNo;
    QDate contractDate;
    Decimal seniority; // service credited from before the hiring, in years (see ServiceLength)
    int leaveDays = 20;
    qint64 centreValueId = 0;
    bool disability = false;
    // The kind of the person's number, as InsuredData::idKind: 0 an ЕГН, 2 a
    // foreigner's number or one given by the agency. Set on the person's
    // contracts by DeclarationService::saveInsured, read here as declared.
    int idKind = 0;
    int hoursPerDay = 8;
    QString email;
    QString phone;
    QString address;
    // A civil contractor insured on another basis in the month: the fee
    // bears contributions whatever its size.
    bool insuredElsewhere = false;
};

// One employee's line of a monthly payroll; the stored columns of
// `payroll_lines` carry the same values.
struct PayrollLine {
    qint64 employeeId = 0;
    QString name;
    Money gross;
    Money insurable;
    Money employee; // contributions of the insured person
    Money tax;      // income tax, art. 42 ЗДДФЛ
    Money net;
    Money employer; // contributions of the employer, healthExtra included
    Money base;     // pay for the days worked; a civil contract: the whole fee
    Money seniority;
    Money extras;
    Money leave;
    Money sick; // the sick days the employer pays
    Money deductions;
    Money relief;
    int workingDays = 0;
    int workedDays = 0;
    int leaveDays = 0;
    int sickDays = 0;
    QString profile = QStringLiteral("T3");
    qint64 centreValueId = 0;
    Decimal employeeRate;
    Decimal employerRate;
    int employerSickDays = 0;
    int benefitDays = 0; // paid by the social security
    int unpaidDays = 0;
    Money healthBase;
    Money healthExtra;
    // Earnings of elements not of a permanent nature (a one-off bonus):
    // part of extras and gross, left out of what leave is paid at.
    Money occasional;
    // The person's own health contribution on unpaid leave taken at her
    // request, part of `employee`: owed through the employer even in a
    // month without pay.
    Money unpaidHealth;
    // The part of gross free of income tax, and the part outside the pay
    // that bears contributions: per diems up to twice the norm, earnings
    // of elements neither taxed nor insured.
    Money untaxed;
    Money uninsured;
    // Earnings whose element books them to an expense account of its own,
    // part of extras and gross: per diems are a travel expense, not pay
    // (Наредба за командировките в страната). Worked out by the
    // calculation for the posting; not stored.
    struct ExpenseElsewhere {
        QString account;
        QString note;
        Money amount;
    };
    QList<ExpenseElsewhere> expensesElsewhere;
};

struct Payroll {
    int year = 0;
    int month = 0;
    qint64 documentId = 0; // the month's payroll document, 0 = none
    bool posted = false;
    QList<PayrollLine> lines;
    Decimal employeeRate;
    Decimal employerRate; // accident-insurance rate included
    Decimal incomeTax;
    Decimal tzpbRate;

    // "Общо": gross, insurable, contributions, tax, net and employer summed.
    PayrollLine total() const;
};

// The gross of one day worked, and the payroll month it was read from.
struct WorkedDayPay {
    Money rate;  // gross / days, to the cent
    QDate month; // the month's first day
    Money gross; // the month's gross less its leave, sick pay and one-off earnings
    qint64 days = 0;

    // The pay of `count` such days, rounded once: 1 800,00 × 18 / 23 is
    // 1 408,70, where 18 days at the rounded 78,26 would lose two cents.
    Money forDays(qint64 count) const;
};

// The employees and the company's accident-insurance rate; the monthly
// payroll itself is computed from these.
// A file filed with the agency that names persons, as the declaration log
// knows it: its kind and the period it is logged under (a quarter by its last
// month, a year at 0); a Declaration 1 by the payroll document it was
// written from instead.
struct FiledFile {
    QString kind;
    int year = 0;
    int month = 0;
    qint64 documentId = 0;

    static FiledFile form1(qint64 documentId) { return FiledFile{QStringLiteral("D1"), 0, 0, documentId}; }
    bool isSet() const { return !kind.isEmpty() && (kind != QLatin1String("D1") || documentId > 0); }
};

class PayrollService {
public:
    PayrollService(const Database &db, QString user);

    // Every employee, those who left included, by hiring date, then id,
    // each with her person's own facts.
    QList<Employee> employees() const;
    // The same as the declarations of the month (a year's: its December)
    // give them: a month declared before the person's facts were kept on the
    // person names a contract as its own copy then did, and a file already
    // filed (`filed`) names each person as it did when it was filed.
    QList<Employee> employeesAsDeclared(int year, int month, const FiledFile &filed = {}) const;
    // Keeps, with a file being filed, the facts of the persons it declares
    // (`declared`; a Declaration 1's are its payroll document's) as it
    // declares them; a file kept once keeps what it was first filed with.
    // Called inside the filing's write.
    void keepDeclaredFacts(int year, int month, const FiledFile &filed, const QSet<qint64> &declared = {}) const;
    // The contract runs on at least one day from `first` to `last`: it is
    // on that month's payroll.
    static bool onRoll(const Employee &employee, const QDate &first, const QDate &last);
    // Someone is on the payroll of the month.
    bool anyoneOnRoll(int year, int month) const;
    // The health insurance base of the days of unpaid leave at the person's
    // request: half the minimum income of the self-insured for the month,
    // in proportion to the month's working days; 0 without such days.
    static Money unpaidLeaveHealthBase(Decimal minSelfInsured, int unpaidDays, int monthDays);
    // Days from `from` to `to`, both included, that are neither weekends nor
    // official holidays (the replacement days off included).
    static int workingDays(const QDate &from, const QDate &to);
    // The salary of the latest agreement in force on the date, else the
    // employee's own.
    Money salaryAt(const Employee &employee, const QDate &date) const;
    // The first day of the incapacity a sick absence belongs to: the start
    // of the earliest sick absence of the same person in an unbroken chain
    // of absences each beginning the day after the one before ends.
    QDate sickSpellStart(qint64 employeeId, const QDate &from) const;
    // The days of a sick absence from `counted` on, `days` working days,
    // that the employer pays: the first `employerDays` working days of the
    // incapacity, none to a person not yet entitled to the benefit.
    int employerSickDays(qint64 employeeId, const QDate &noteFrom, const QDate &counted, int days, int employerDays) const;
    // The person is entitled to the benefit of an incapacity that began on
    // `onset`: six months of insured service, not yet 18, or a work
    // accident or an occupational disease.
    bool sickBenefitEntitled(qint64 employeeId, const QDate &onset) const;
    // The person's insured service before the day: the service credited at
    // a hiring here and the days her contracts here insured her, across all
    // of them (see the definition).
    ServiceLength insuredService(qint64 employeeId, const QDate &before) const;
    // What paid leave is paid at (Labour Code, art. 177): the gross of the
    // latest posted payroll month before `before` in which the employee
    // worked at least ten days, less its pay for leave and sickness and its
    // earnings not of a permanent nature, over the days worked, rounded to
    // the cent; nothing when no such month is posted.
    std::optional<WorkedDayPay> workedDayPay(qint64 employeeId, const QDate &before) const;
    // The completed years of the credited service and the time since the
    // hiring added as one length, less the calendar days unpaid leave took
    // out of the time here (see `daysOutOfService`).
    static Decimal yearsOfService(const Employee &employee, const QDate &date, qint64 daysOut = 0);
    // Unpaid leave is service only up to 30 working days in a calendar year
    // (Labour Code, art. 160, para. 2; КСО, чл. 9, ал. 2, т. 3), the
    // person's days on all her contracts counted once: the calendar days
    // from `from` to `to`, both included, of the contract's own spans from
    // the person's 31st working day of a year on, a weekend within them
    // included.
    static qint64 unpaidDaysOutOfService(const UnpaidSpans &unpaid, const QDate &from, const QDate &to);
    // Those days themselves, in order.
    static QList<QDate> unpaidDaysOut(const UnpaidSpans &unpaid, const QDate &from, const QDate &to);
    // The same for one employee's unpaid leave as entered.
    qint64 daysOutOfService(qint64 employeeId, const QDate &from, const QDate &to) const;
    // The unpaid leave begun by `upTo`, by employee, each with the leave of
    // the person's other contracts: everyone's, or with an id that
    // employee's alone.
    QHash<qint64, UnpaidSpans> unpaidLeave(const QDate &upTo, qint64 employeeId = 0) const;
    IdResult saveEmployee(const Employee &employee) const;
    // Why a salary may not be agreed: below the minimum wage in force at
    // the date, in proportion to the hours of the working day, for a labour
    // contract (Labour Code, art. 244); empty when it may.
    QString minimumWageRefusal(const QString &kind, int hoursPerDay, Money salary, const QDate &date) const;

    // The absences of each contract within the days, by record, in the
    // order of their first days.
    QHash<qint64, QList<ContractAbsence>> contractAbsences(const QDate &from, const QDate &to) const;
    // The norm of per diems a day, in euro, of a trip that begins on
    // `date`: in the country (an empty country) the home norm, abroad the
    // norm of the country (a code such as "DE") at the rate of its currency
    // on that day. Throws DbError with a sentence for the user when the
    // country has no norm or its currency no rate.
    Decimal perDiemNorm(const QString &country, const QDate &date) const;
    // The countries with a norm of per diems abroad: code and name.
    QList<std::pair<QString, QString>> perDiemCountries() const;
    // A country's norm of per diems abroad from a date, in the currency the
    // annex names it in: a new country with its name, or a new norm of one
    // already listed (the name then may stay blank). `code` is the
    // country's two letters (ISO 3166).
    IdResult savePerDiemNorm(const QString &code, const QString &name, const QDate &from, Decimal amount,
                             const QString &currency) const;

    // The company's rate for the accident-at-work fund; throws DbError while
    // it is not set or does not read as a number.
    Decimal tzpbRate() const;
    IdResult setTzpbRate(const QString &text) const;

    // The payroll of a month computed from the dated legal parameters,
    // salaries, absences and pay entries; stores nothing. Throws DbError for
    // a missing required parameter or the unset accident-insurance rate.
    Payroll calculate(int year, int month) const;
    // The payroll as the rest of the program sees it: once the month has a
    // payroll document, its stored lines. A stored month is read as it was
    // stored, with the rates it was calculated with, and is not calculated
    // again, so a later change of a rate leaves it as filed.
    Payroll payroll(int year, int month) const;
    // Calculates the month and stores it as a draft "ВЗ" with its entry and
    // payroll lines, replacing an earlier draft of the month.
    IdResult prepare(int year, int month) const;
    // The detail rows of a calculated payroll under its document: the lines
    // and the rates it was calculated with. Inside the caller's transaction;
    // throws DbError.
    void storeLines(qint64 documentId, const Payroll &calc) const;
    // The month's payroll document (dated within it, no storno, not
    // reversed), 0 when there is none.
    qint64 payrollDocument(int year, int month) const;
    // "03.2026".
    static QString monthLabel(int year, int month);

private:
    // The person a contract being saved is with: its own person, the one
    // the ЕГН typed for a new contract names, or that of a corrected ЕГН
    // when the contract was its person's only one, else a new person; -1
    // when the corrected ЕГН is another person's and this person has other
    // contracts (the ЕГН is corrected on the person then).
    qint64 personFor(qint64 employeeId, const QString &egn) const;

    // What the calculation of one line leaves to the person's stage.
    struct LineBasis {
        Employee employee;
        bool civil = false;
        qint64 taxable = 0;   // the income taxed: gross less its untaxed part; a civil fee less its expenses
        qint64 insurable = 0; // before the person's cap: the pay insured, no less than the minimum
        qint64 relief = 0;    // the monthly relief the record asks for
        qint64 deductions = 0;
        bool insuredAnyway = false; // a civil fee insured whatever the person's other lines
        qint64 healthBase = 0;      // the health base of the days of incapacity and birth leave, before the cap
        Decimal healthRate;         // the employer's health rate on it
    };
    // Caps, reliefs and the insurance of civil fees by the person (ЕГН) and
    // the month, then each line's contributions, tax and net.
    void settlePersons(Payroll &payroll, const QList<LineBasis> &bases, qint64 maxInsurable) const;
    // What one day of incapacity begun on `onset` is paid on: the average
    // daily gross for the days worked in the posted payroll of that month,
    // or of its calculation while it is not posted, no less than the
    // month's agreed daily pay; nothing when the person has no line in it.
    std::optional<qint64> onsetDayPay(const Employee &employee, const QDate &onset, Decimal seniorityRate) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
