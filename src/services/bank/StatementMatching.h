#pragma once

// The matching of a statement's movements, shared by the stages of the
// statement import.
#include "data/Document.h"
#include "data/Money.h"
#include "services/bank/BankStatement.h"
#include "services/bank/CashAccountService.h"
#include "services/common/IdResult.h"
#include "services/currency/CurrencyService.h"
#include "services/ledger/SettlementService.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

namespace tolmo {
class Database;
struct Partner;
}

namespace tolmo::statementmatch {

// An open item ready for matching: its number without leading zeros, found
// once, so that a statement of thousands of lines never compiles a pattern
// per candidate.
struct Candidate {
    const OpenItem *item = nullptr;
    QString full;              // the number as stored, when it is all digits
    QString number;            // leading zeros removed while more than one character remains
    bool digitsOnly = false;
    QRegularExpression pattern; // only for numbers that are not all digits
};

QString stripZeros(const QString &number);
bool allDigits(const QString &text);
// Payment texts nearly always end "от 01.02.2026": the digits of a date
// name no invoice.
QString withoutDates(const QString &text);
// The numbers written in a payment text, without their leading zeros;
// *written gets them as they stand.
QSet<QString> numbersIn(const QString &text, QSet<QString> *written);
// Where a payment text first names an item's number, or -1.
qsizetype positionIn(const QString &text, const Candidate &c);
// The partner's account an item is owed on (4111 where the company keeps
// its clients there).
QString accountOfItem(const Database &db, const OpenItem &item, QHash<QString, QString> &known);

// The open items of one side, each once ready for matching, by partner.
struct Side {
    QList<OpenItem> items;
    // Paid beyond what they ask: what money back from the partner refunds.
    QList<OpenItem> overpaid;
    QList<Candidate> candidates;
    QHash<qint64, QList<int>> byPartner;

    void load(const SettlementService &settlements, SettlementSide side);
};

// The lines of the documents a statement makes, with their settlements.
struct Booking {
    QList<EntryLine> lines;
    QList<SettlementInput> settlements;

    // One movement's lines, its settlements naming the first of them.
    void append(const Booking &movement);
};

// The invoices a bank line's note names: "ф-ра 7", "ф-ри 3, 5".
QString invoicesNamed(const QStringList &numbers);

// The lines that undo the payment a movement returns; *reopened holds
// what the statement's returns reopened of each item so far.
Booking returnOfPayment(const Database &db, const BankStatementLine &line, const Partner &partner, const QString &bank,
                        const QDate &day, QHash<QString, Money> &reopened);

// A line of the books that a statement's movement may already be: posted
// on the bank account, neither reversed nor a reversal, neither made by an
// import nor tied to a movement of an earlier statement.
struct Booked {
    qint64 documentId = 0;
    int lineNo = 0;
    QString reference; // "БИ 3 от 15.06.2026"
    QDate date;
    bool credit = true; // money into the account
    Money amount;
    qint64 partnerId = 0;
    qint64 employeeId = 0;
    bool cardSettlement = false; // the other side is an account of card payments
    bool taken = false;
    bool posted = true; // a draft's line is not in the book balance yet
};

// How far the day a payment was entered by hand may lie from the day the
// bank booked it: a payment made on a Friday is on the statement of Monday.
constexpr int bookedDaysApart = 5;

QList<Booked> bookedLines(const Database &db, const QString &bank, const QDate &from, const QDate &to);

// The line of a transfer between the bank account and another of the
// company's own accounts that the books already hold, entered by hand or
// made by the other account's statement, draft or posted, within a few
// days of the movement; none that a statement of this account holds, nor
// one of *taken.
std::optional<Booked> transferBooked(const Database &db, const QString &bank, const QString &other, const BankStatementLine &line,
                                    const QDate &day, const QSet<QPair<qint64, int>> &taken);

// Money between two of the company's accounts on its way, booked there
// while one bank has it out and the other not in yet: a transfer the books
// hold on one day and a statement on another moves that account's side to
// its own day through it. Made when first needed.
inline const QString transitAccount = QStringLiteral("509");
IdResult ensureTransitAccount(const Database &db);

// The account a statement names, as its file writes it: its IBAN, else the
// bank's own number of the account.
QString statementAccount(const BankStatement &statement);
// The one active bank account of the company that a statement's account is.
std::optional<CashAccount> registeredAccount(const QList<CashAccount> &banks, const QString &written);

// The numbers of the posted credit notes standing against an invoice;
// *known keeps them by invoice.
QStringList creditNoteNumbers(const Database &db, const OpenItem &item, QHash<qint64, QStringList> &known);

// What a euro payment settles of an invoice in a currency: the currency
// amount, its book value and the euro paid for it.
struct CurrencyPart {
    Money fx;
    Money book;
    Money euro;
};
// None when the payment is too far off what the invoice asks to be linked.
std::optional<CurrencyPart> currencyPartOf(const OpenItem &item, const BankStatementLine &line, const std::optional<FxRate> &dayRate);

// The words an acquirer writes on the credit of card payments.
const QRegularExpression &cardSettlementText();
// A party's name as two spellings of it compare: case, quotes and spaces
// aside ("„Брин“ ООД" is "брин оод").
QString partyName(const QString &name);
// Cash taken out of the bank for the cash desk or paid in from it.
const QRegularExpression &cashDeskText();
// A trip or a sum to be accounted for; pay named as such, in money sent an
// advance too.
const QRegularExpression &accountableText();
const QRegularExpression &payText(bool sent);
// What is owed to an employee on 421, or what the employee owes on 422, at
// the day, with what this statement moved since.
Money employeeBalance(const Database &db, qint64 employeeId, const QString &account, const QDate &day,
                      const QHash<QPair<qint64, QString>, Money> &moved);

// A line of a movement between the bank and the account across from it.
EntryLine movementLine(bool credit, const QString &bank, const QString &counter, Money amount, const QString &note,
                       qint64 partnerId = 0);
// The bank's fee of a movement, Дт 629 / Кт bank, and the charges of a
// movement whose lines start at `from` of the booking.
EntryLine bankCharge(const BankStatementLine &movement, const QString &bank);
void takeCharges(Booking &booking, qsizetype from, const BankStatementLine &movement, const QString &bank);

} // namespace tolmo::statementmatch
