#pragma once

#include "data/Money.h"
#include "services/reports/ReportRange.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace tolmo {
class Database;

// The figures of one key over a range; the closing balance is
// opening + debit - credit (debit positive).
struct Amounts {
    Money opening; // the year's opening balance plus the posted movement from 1 January to the day before `from`
    Money debit;   // posted amounts in the range where the account is debited
    Money credit;  // posted amounts in the range where the account is credited
};

// One row of the trial balance.
enum class TrialRowKind { Section = 0, Group = 1, Account = 2, Partner = 3 };

struct TrialRow {
    TrialRowKind kind = TrialRowKind::Account;
    QString code;          // for a partner row: the code of its account
    QString name;          // account name, or the partner's name for a partner row
    qint64 partnerId = 0;  // partner rows only; below 1 for the amounts without a partner
    Money opening;
    Money debit;
    Money credit;
};

// The rows in display order and the totals over the account rows alone.
struct TrialBalance {
    ReportRange range;
    QList<TrialRow> rows;
    Money opening;
    Money debit;
    Money credit;
    Money openingDebit;
    Money openingCredit;
    Money closingDebit;
    Money closingCredit;
};

struct LedgerCardRow {
    qint64 documentId = 0;
    QString reference;
    QDate date;
    QString partner;        // empty on a partner card
    QString text;           // the line's note, else the document's basis
    QString counterAccount;
    Money debit;
    Money credit;
    Money balance;          // running balance after this line
};

// The general ledger of one account, or one partner's card on one account.
struct LedgerCard {
    QString account;
    QString name;
    qint64 partnerId = 0;
    ReportRange range;
    Money opening;
    QList<LedgerCardRow> rows;
    Money debit;
    Money credit;
    // Lines of the range left out because the card was capped; the sums and
    // the closing balance still cover them.
    qint64 omitted = 0;

    Money closing() const { return opening + debit - credit; }
};

struct PartnerBalance {
    qint64 partnerId = 0;
    QString name;
    QString role;
    QHash<QString, Money> balances; // closing balance by partner account, debit positive

    Money total() const;
};

struct ChronoRow {
    int number = 0;
    qint64 documentId = 0;
    QString reference;
    QDate date;
    QString partner;
    QString basis;
    QString debitAccount;
    QString creditAccount;
    Money amount;
    QString note;
};

struct ChessBoard {
    QStringList debitAccounts;
    QStringList creditAccounts;
    QMap<std::pair<QString, QString>, Money> cells;
    QHash<QString, Money> debitTotals;
    QHash<QString, Money> creditTotals;
    Money total;
};

// The turnover reader of the reports: every account's (or account and
// partner's) figures over a range in one pass over the year's ledger. Only
// posted documents count. A key is present when the account has an opening
// balance row of the year or a posted entry from 1 January to the range's
// end, even when its figures add up to 0. Reads only; a failed statement
// throws DbError.
class Reports {
public:
    // `secondBook` selects the second book; the account map and the ledger
    // reports of the main book pass false.
    Reports(const Database &database, bool secondBook);

    // Keyed by account code.
    QHash<QString, Amounts> accountAmounts(const ReportRange &range) const;
    QHash<QString, Amounts> amounts(const ReportRange &range, bool partnerMode) const;
    // Keyed by "<account code>|<partner id>"; the partner of an entry is its
    // own, else its document's, else -1, and an opening balance without a
    // partner is -1.
    QHash<QString, Amounts> partnerAmounts(const ReportRange &range) const;
    // The same keys of the named accounts alone (those kept by partner, as
    // a rule), read from their own entry lines rather than from every line
    // of the year; the figures of every other account are accountAmounts'.
    QHash<QString, Amounts> partnerAmounts(const ReportRange &range, const QStringList &accounts) const;
    // Folds "<account>|<partner>" keys into their accounts.
    static QHash<QString, Amounts> byAccount(const QHash<QString, Amounts> &partnerKeyed);
    // The accounts kept by partner, by code.
    QStringList partnerAccounts() const;

    // The ledger reports of the main book.
    TrialBalance trialBalance(const ReportRange &range, bool withPartners) const;
    // `limit` caps the rows kept (0: all); the sums cover every line.
    LedgerCard generalLedger(const QString &account, const ReportRange &range, qint64 limit = 0) const;
    // The same card a line at a time, so that an export of a busy account
    // keeps no line: `head` gets the card's account, name and opening
    // balance first, then `visit` each line; false from either stops. The
    // card returned holds the sums of the lines read and no rows.
    LedgerCard visitGeneralLedger(const QString &account, const ReportRange &range,
                                  const std::function<bool(const LedgerCard &)> &head,
                                  const std::function<bool(const LedgerCardRow &)> &visit) const;
    QList<LedgerCard> partnerCard(qint64 partnerId, const ReportRange &range) const;
    QList<PartnerBalance> partnerBalances(const ReportRange &range) const;
    QList<ChronoRow> chronological(const ReportRange &range) const;
    // The same lines one at a time, so that a screen of a busy year keeps
    // only what it shows; `visit` returns false to stop.
    void visitChronological(const ReportRange &range, const std::function<bool(const ChronoRow &)> &visit) const;
    ChessBoard chessBoard(const ReportRange &range) const;

private:
    const Database &db;
    bool secondBook = false;

    void addSecondBook(const ReportRange &range, bool partnerMode, QHash<QString, Amounts> &into) const;
    // With `visit`, each line goes to it instead of into the card's rows,
    // after `head` has had the card's account, name and opening balance.
    LedgerCard card(const QString &account, qint64 partnerId, const ReportRange &range, const Amounts &start,
                    qint64 limit, const std::function<bool(const LedgerCard &)> &head = {},
                    const std::function<bool(const LedgerCardRow &)> &visit = {}) const;
};

} // namespace tolmo
