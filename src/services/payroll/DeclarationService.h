#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The payroll declarations: the monthly declarations of the insured, the
// employment register notices and the payments to the budget.
class DeclarationService {
public:
    DeclarationService(const Database &db, QString user);

    // Orders the payments to the budget of the posted payroll of the month.
    IdResult orderPayments(int year, int month) const;
    // Takes back the submission mark of one employment record, so that the
    // record waits for submission again. Succeeds also when no mark existed.
    IdResult unmarkSent(qint64 employeeId, int docType, qint64 refId) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
