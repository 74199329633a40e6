#pragma once

#include "services/bank/SepaFile.h"
#include "services/common/IdResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// What writing the salary file answers: the transfers written, or why none
// was; and the people left out because their net pay is not above zero.
struct SalaryFileResult {
    int transfers = 0;
    QString error;
    QStringList leftOut; // names, in the order of the payroll
    QStringList paidBefore; // as SalaryFilePlan::paidBefore
    QStringList equalised;  // as SalaryFilePlan::equalised
    // The transfers whose texts lost characters the file cannot carry.
    QStringList cleaned;

    bool ok() const { return error.isEmpty(); }
};

// Whom the salary file of a month pays, and whom it cannot: the screen
// that offers the file and the file itself read the same.
struct SalaryFilePlan {
    QList<SepaPayment> payments;
    QStringList withoutIban; // a net pay to transfer but no valid IBAN
    QStringList leftOut;     // nothing left to receive: no transfer
    // What was paid on 421 to a person for the month before the file, an
    // advance above all, and is taken off the transfer: "Петър Иванов
    // Петров: изплатени 500,00 EUR аванс за 03.2026".
    QStringList paidBefore;
    // What the equalisation of the year's tax booked on 421 for a person in
    // the month and the transfer pays with the net or takes off it:
    // "Петър Иванов Петров: 306,73 EUR възстановен данък от изравняването за 2026 г.".
    QStringList equalised;
    bool posted = false;     // the payroll of the month is posted
    qint64 documentId = 0;   // the month's payroll document, 0 = none

    // Every person of the payroll is in the file.
    bool complete() const { return posted && withoutIban.isEmpty() && leftOut.isEmpty() && !payments.isEmpty(); }
};

// The SEPA credit-transfer file that pays the net pay of a posted payroll to
// the employees' accounts. It lives with the bank, whose writer and paying
// account it uses.
class SalaryFileService {
public:
    SalaryFileService(const Database &db, QString user);

    // The transfers of the month's payroll, in the order of the payroll.
    // Throws DbError.
    SalaryFilePlan plan(int year, int month) const;

    // A net pay of 0,00 or below is no transfer a bank accepts: it is left
    // out of the file and named in the result.
    SalaryFileResult write(int year, int month, const QString &path) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
