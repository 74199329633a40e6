#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {
class Database;

// The day of a year's settlement of the annual tax that booked no memorial
// order, every difference being nil; invalid where the year is not settled
// or its settlement has an order. Such a settlement is made again on request.
QDate settledWithoutOrder(const Database &db, int year);

// What is left to do for a year whose settlement is undone, told on `on`:
// settle it again by 31 January, or, later, leave it to the person's return.
QString settleAgainSentence(int year, const QDate &on);

// One stored line of a payroll document, as the declarations read it.
struct DeclaredLine {
    qint64 employeeId = 0;
    Money gross;
    Money insurable;
    Money employee;
    Money tax;
    Money net;
    Money employer;
    Money healthBase;
    Money healthExtra;
    Money unpaidHealth; // the person's health contribution on unpaid leave, part of employee
    Money untaxed;      // the part of gross free of income tax: per diems up to twice the norm
    Money uninsured;    // the part of gross outside the pay that bears contributions
    Money sick;         // the employer's sick days, a benefit rather than pay
    int workingDays = 0;
    int workedDays = 0;
    int leaveDays = 0;
    int benefitDays = 0;
    int unpaidDays = 0;
    int employerSickDays = 0;
    QString profile;
};

// The payroll document of a month with its stored lines: the document of type
// ВЗ dated in the month that is neither a storno nor reversed, the latest one.
// The declarations never recalculate a month: what was posted is declared.
struct DeclaredMonth {
    qint64 documentId = 0;
    bool posted = false;
    QList<DeclaredLine> lines;
    // The accident-insurance rate the month was calculated with; nothing for
    // a document stored without its rates.
    std::optional<Decimal> tzpbRate;

    static DeclaredMonth read(const Database &db, int year, int month);
    // The stored lines of one payroll document, reversed or not.
    static DeclaredMonth ofDocument(const Database &db, qint64 documentId);
};

} // namespace tolmo
