#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The master record of one employee. Employees are never deleted: entries,
// assets and every payroll table point to them.
struct Employee {
    qint64 id = 0;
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
    Decimal seniority; // years credited from before the hiring
    int leaveDays = 20;
    qint64 centreValueId = 0;
    bool disability = false;
    int hoursPerDay = 8;
    QString email;
    QString phone;
    QString address;
};

// The employees and the company's accident-insurance rate; the monthly
// payroll itself is computed from these.
class PayrollService {
public:
    PayrollService(const Database &db, QString user);

    // Every employee, those who left included, by hiring date, then id.
    QList<Employee> employees() const;
    // Days from `from` to `to`, both included, that are neither weekends nor
    // official holidays (the replacement days off included).
    static int workingDays(const QDate &from, const QDate &to);
    // The salary of the latest agreement in force on the date, else the
    // employee's own.
    Money salaryAt(const Employee &employee, const QDate &date) const;
    // The credited seniority plus the completed years, in whole years.
    static Decimal yearsOfService(const Employee &employee, const QDate &date);
    IdResult saveEmployee(const Employee &employee) const;

    // The company's rate for the accident-at-work fund; throws DbError while
    // it is not set or does not read as a number.
    Decimal tzpbRate() const;
    IdResult setTzpbRate(const QString &text) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
