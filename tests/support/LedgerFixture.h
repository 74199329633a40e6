#pragma once

#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

namespace tolmo::test {

// Whole euros as an amount: eur(12) is 12,00.
inline Money eur(qint64 whole)
{
    return Money{whole * 100};
}

// A whole percentage as a rate: percent(20) is 20 %.
inline Decimal percent(qint64 whole)
{
    return Decimal{whole * 1000000};
}

// A small chart for posting tests: the seven sections as groups and the
// accounts that invoices, payments, stock and VAT use (101, 304, 401, 411,
// 4531, 4532, 501, 503, 602, 702, 703, ...). Existing accounts stay.
void seedChart(const Database &db);

// Adds a postable account with this code when it is missing (its kind from
// the first digit, under its section).
void ensureAccount(const Database &db, const QString &code);

// The partner of that name, created when missing.
qint64 partnerId(const Database &db, const QString &name, const QString &country = QStringLiteral("BG"),
                 const QString &vatNumber = QString());

// Reads ledger fixture lines into the company, each line a posted document
// with its number from the type's series (or the document id for types
// numbered by hand):
//
//     2026-03-05 МО 411/702 100,00 Клиент ООД
//     + 411/4532 20,00
//     # a comment
//
// date, type code, debit/credit, amount, and the partner's name (optional,
// created when missing); a line starting with "+" adds one more entry line
// to the document above it. Missing accounts are added. Returns the ids of
// the documents in order; a line that does not read fails with qFatal, so a
// broken fixture never passes quietly.
QList<qint64> loadLedger(const Database &db, const QString &text);

// Empty when the ledger balances: over every year with posted entries, the
// debit turnovers of all accounts equal their credit turnovers and the
// closing balances add up to the opening ones. Otherwise what is off.
QString trialBalanceProblem(const Database &db);

// The balance of one account in posted documents, debit less credit.
Money postedBalance(const Database &db, const QString &code);

// A draft memorial order of 100,00 from the bank to the cash desk (501/503)
// on that date; its id.
qint64 insertDraft(const Database &db, const QDate &date);

} // namespace tolmo::test
