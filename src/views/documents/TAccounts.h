#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

namespace tolmo {
class Database;

namespace views {

// How many movements of each side the T-account panel lists: the latest
// ones of the range. The totals and balances always cover every movement,
// and the panel says how many earlier ones it leaves out.
inline constexpr int tAccountRowCap = 500;

// "0,00" for zero, else the absolute amount and " Дт" for a debit balance or
// " Кт" for a credit one.
QString balanceText(Money balance);

// The T-account of one account over a range, for the journal's panel: code,
// name, opening and closing balance texts, the posted movements of each
// side as {ref, amount} in date, document and line order (the latest `cap`
// of each side; a line with the account on both sides counts once, on the
// debit side), the two turnovers, and per side the count of all movements
// and of those left out (`debitCount`, `debitHidden`, `creditCount`,
// `creditHidden`) with the sentence that says so (`debitCapNote`,
// `creditCapNote`, empty when nothing is left out). Drafts never count.
// Only reads; a failed statement throws DbError.
QVariantMap tAccountData(const Database &db, const QString &code, const QDate &from, const QDate &to,
                         int cap = tAccountRowCap);

// The one sentence of the ledger's reconciliation: the count of entry lines
// with the same account on both sides or no amount, else the posted total.
// Throws DbError when a statement fails.
QString reconciliationText(const Database &db);

} // namespace views
} // namespace tolmo
