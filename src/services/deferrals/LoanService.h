#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// Loans taken and given, leases and deposits with their repayment plans.
class LoanService {
public:
    LoanService(const Database &db, QString user);

    // "Получен кредит", "Предоставен заем", "Лизинг", "Депозит"; any other
    // text comes back unchanged.
    static QString kindName(const QString &kind);

    // Deletes a contract that no document refers to yet.
    IdResult remove(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
