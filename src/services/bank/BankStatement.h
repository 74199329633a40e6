#pragma once

#include "data/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolmo {

// One movement of a bank statement. The amount is a magnitude; the direction
// lives in `credit` alone.
struct BankStatementLine {
    Money amount;
    bool credit = true; // money came into the account
    QDate date;         // booking date (CAMT), entry date or else value date (MT940), the row's date (CSV)
    QString name;       // the payer of a credit, the payee of a debit
    QString iban;       // the counterparty's, normalized
    QString details;    // payment text on one line
    QString reference;  // the bank's reference of the movement
    // The bank returned or reversed an earlier movement: a credit gives back
    // a payment the company made, a debit takes back money it received.
    bool reversal = false;
    // The reversal is a payment sent back by the payee's bank (a return, with
    // its reason): it comes back whole, less what the banks kept of it, never
    // as a part of it.
    bool returned = false;
    // The bank's charges inside the movement: a credit it paid in short of
    // what the payer sent, a debit it took more for than the payee got. The
    // movement settles the amount plus them (a credit) or less them (a
    // debit) with the counterparty, and they are the bank's fee; a movement
    // that is all charges is the fee alone.
    Money charges;
    // What the payer instructed in another currency, which the bank
    // converted (1 000,00 USD); empty when it was sent as booked.
    QString instructedCurrency;
    Money instructedAmount;
};

// One statement of one bank account as a reader found it in a file.
struct BankStatement {
    QString reference; // with the IBAN, what makes a second import of it a duplicate
    // How an earlier version of the program wrote the same reference, which
    // company files keep: a statement imported then is still a duplicate.
    QString formerReference;
    // The bank's own number of the statement, as its paper shows it ("24"):
    // camt.053's legal sequence number, else its electronic one; MT940's
    // :28C: without the page. Empty when the file has none.
    QString number;
    QString iban;      // normalized; empty when the file names no account
    // The account as the file names it, IBAN or the bank's own number
    // ("50880050/0194787400888"); empty when the file names none.
    QString account;
    QString currency;  // empty when the file does not say
    QDate date;
    std::optional<Money> opening; // signed: an overdraft is negative
    std::optional<Money> closing;
    QList<BankStatementLine> lines;
};

// What every reader answers: the statements in file order, or one Bulgarian
// sentence naming the faulty element, field or row.
struct StatementReadResult {
    QList<BankStatement> statements;
    QString error;
};

enum class StatementFormat : int { Camt053 = 0, Mt940 = 1, Csv = 2 };

// XML is CAMT.053; a file with :20: and one of :60F:, :60M:, :61: is MT940;
// everything else is CSV. Never fails.
StatementFormat detectStatementFormat(const QByteArray &data);

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark dropped), else
// Windows-1251 reduced to Bulgarian text: other high bytes become "?".
QString decodeBankText(const QByteArray &data);

// The largest statement file the readers take: far above a year of
// movements of a busy account, far below what would exhaust the memory.
constexpr qsizetype maxStatementBytes = 64 * 1024 * 1024;

// Why a statement that gives both balances does not add up (opening plus
// credits minus debits must be the closing balance), or empty. A statement
// that does not add up is cut short or damaged, and importing it would leave
// a difference no reconciliation could explain.
QString balanceProblem(const BankStatement &statement);

// Whether a payment text gives the reason a payment came back, as the
// payments' standard codes it ("RETURN AC04": the account is closed).
bool namesReturnReason(const QString &text);

StatementReadResult readCamt053(const QByteArray &data);
StatementReadResult readMt940(const QByteArray &data);
StatementReadResult readStatementCsv(const QString &text);

} // namespace tolmo
