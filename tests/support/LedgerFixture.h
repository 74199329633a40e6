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
// to the document above it, ": text" gives that document its basis,
// "~ text" its last entry line a note, and "@ 3" makes its last entry line
// a payment of the third document of the text for the line's amount. Missing accounts are added. Returns the ids of
// the documents in order; a line that does not read fails with qFatal, so a
// broken fixture never passes quietly.
QList<qint64> loadLedger(const Database &db, const QString &text);

// The year 2026 of a small company, on top of a company made for 2026: it
// starts with openings only (cash 503 25 000,00 and 501 2 000,00, 101
// 30 000,00, 122 8 000,00, 204 10 000,00 less 241 2 000,00, 411 6 000,00 of
// Клиент Едно 5 000,00 and Клиент Три 1 000,00, 401 3 000,00 of Стар
// доставчик); collects the opening 5 000,00 and an invoice of 10 000,00 + VAT,
// invoices 3 000,00 + VAT more on 01.12 (unpaid); takes a loan of 20 000,00 on
// 151 and repays 5 000,00 with 300,00 interest; buys a computer on an invoice
// (204 8 000,00 + VAT 1 600,00) and pays it linked to the invoice; pays the old
// supplier 3 000,00, VAT 2 000,00 and a foreign service of 900,00 from a USD
// account 504 (revalued +5,00); takes a service of 2 000,00 + VAT (unpaid);
// books wages 3 000,00 (tax 300,00 withheld) and insurance 570,00, all paid;
// sets aside a reserve of 800,00 (122/111); declares a dividend of 5 000,00
// through the withholding (122/425, 250,00 withheld to 454) and pays it; pays
// tax advances of 2 × 100,00 on 4511; books depreciation of 1 500,00 and the
// tax of 473,50 on a profit of 4 735,00. Cash at 31.12.2026: 34 435,00.
void loadStatementYear(const Database &db);

// Empty when the ledger balances: over every year with posted entries, the
// debit turnovers of all accounts equal their credit turnovers and the
// closing balances add up to the opening ones. Otherwise what is off.
QString trialBalanceProblem(const Database &db);

// The balance of one account in posted documents, debit less credit.
Money postedBalance(const Database &db, const QString &code);

// A bank payment (БИ, 503/411) of the receivable of that key, naming it,
// posted on the date; its id.
qint64 payReceivable(const Database &db, const QString &key, const QDate &date, Money amount, qint64 partnerId = 0);

// A draft memorial order of 100,00 from the bank to the cash desk (501/503)
// on that date; its id.
qint64 insertDraft(const Database &db, const QDate &date);

} // namespace tolmo::test
