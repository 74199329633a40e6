#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The approval of payments before they go to the bank: none, one person, or
// two different persons (the second only from a chosen amount up). Payment
// orders and payments to the budget keep the same columns and rules.
enum class ApprovedTable { PaymentOrders, BudgetPayments };

namespace approval {

int levels(const Database &db);
bool isApproved(const Database &db, ApprovedTable table, qint64 id);
// "чака одобрение", "одобрено от %1", ...; empty without approval.
QString state(const Database &db, ApprovedTable table, qint64 id);
IdResult approve(const Database &db, const QString &user, ApprovedTable table, qint64 id);

} // namespace approval
} // namespace tolmo
