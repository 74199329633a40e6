#pragma once

#include "data/Money.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class QSqlQuery;

namespace tolmo {
class Database;

// Receivables are the accounts beginning with "41" (and sales); everything
// else is payable.
enum class SettlementSide : int { Receivable = 0, Payable = 1 };

// Something a partner still owes the company or the company owes a partner:
// a posted invoice, note or protocol with a VAT base ("doc:<id>"), or an
// opening item carried from before the company's first period ("item:<id>").
struct OpenItem {
    QString key;        // "doc:42" or "item:7"
    qint64 documentId = 0; // 0 for an opening item
    qint64 itemId = 0;     // 0 for an invoice
    SettlementSide side = SettlementSide::Receivable;
    qint64 partnerId = 0;
    QString partnerName;
    QString partnerIban;
    QString typeCode;   // empty for an opening item
    QString number;
    QDate date;
    QDate dueDate;      // invalid = none
    Money amount;       // owed in euro, after credit notes and revaluations
    Money paid;         // by posted payments that are not reversed
    Money pending;      // by draft payments
    bool reversed = false;
    bool ordered = false;  // a payment order not yet exported
    bool exported = false; // an exported payment order
    QString currency;   // empty for euro
    Money fxAmount;     // owed in the currency
    Money fxPaid;
    Money fxRevaluation;

    // "ФА 42" for a document, the number alone for an opening item.
    QString reference() const;
};

// One settlement of a payment line as the entry form gives it.
struct SettlementInput {
    int lineNo = 0;  // the payment's entry line, from 1
    QString key;     // item key
    Money amount;    // euro
    Money fxAmount;  // in the item's currency; 0 for euro items
};

// What the open items of one side falling due in a stretch of days still ask.
struct DueTotal {
    int count = 0;
    Money rest; // amount - paid, in euro
    int balances = 0; // of count, opening balances that no item details
};

// The open items (neither reversed nor settled, drafts not counting) with a
// due date on or before a day, by side, apart those due before a first day.
struct DueTotals {
    DueTotal receivableBefore;
    DueTotal receivableFrom;
    DueTotal payableBefore;
    DueTotal payableFrom;
};

// Where the open items are read from: the balances that the posting and
// settlement transaction keeps (item_balances, partner_balances), or worked
// out afresh from the documents, settlements and entries, which the
// integrity check and the benchmark compare with what is kept.
enum class ItemSource : int { Kept = 0, Worked = 1 };

// The balance rows of the items to read from, as a table: the kept one, or
// the views of the migration that work each row out afresh.
QString itemBalancesOf(ItemSource source);

// Whether a row of document_counting or item_changes under the alias counts
// on the day bound as ":day", and whether it counts now: the days a document
// counts on are the view's, and these only read them.
QString countsOnTheDay(const QString &alias);
QString countsNow(const QString &alias);

// Open items and what payments settle of them. Settlements are written while
// the payment is a draft and frozen by the database once it is posted.
class SettlementService {
public:
    explicit SettlementService(const Database &db, ItemSource source = ItemSource::Kept);

    static SettlementSide sideOfAccount(const QString &account);

    // All items, those of one side, or the one with the key (empty = all),
    // ordered by due date (else date), date and key.
    QList<OpenItem> load(std::optional<SettlementSide> side, const QString &key) const;
    // With openOnly, without reversed and fully paid items (drafts do not count).
    QList<OpenItem> items(SettlementSide side, bool openOnly) const;
    // From one read of a side: its open items, as items(side, true) has
    // them, and those in euro and not reversed that stand paid beyond what
    // they ask, as a credit note after the payment leaves them.
    struct SideItems {
        QList<OpenItem> open;
        QList<OpenItem> overpaid;
    };
    SideItems openAndOverpaid(SettlementSide side) const;
    // The open items of a side in a currency, as items(side, true) has them,
    // read without the euro items.
    QList<OpenItem> foreignItems(SettlementSide side) const;
    // The same as they stood at the end of a day, as itemsAt has them.
    QList<OpenItem> foreignItemsAt(SettlementSide side, const QDate &date) const;
    // The items of a side as they stood at the end of a day, as the ledger
    // has them on it: documents dated after the day are not in, and what
    // was paid, credited, revalued or reversed after it does not count, so
    // an item paid since is open on the day in full. With openOnly, the
    // items still open on the day. Drafts and payment orders are as now.
    QList<OpenItem> itemsAt(std::optional<SettlementSide> side, const QDate &date, bool openOnly) const;
    std::optional<OpenItem> item(const QString &key) const;
    // Whether the posted invoice, note or protocol is paid in full by
    // posted payments that are not reversed.
    bool settled(qint64 documentId) const;
    // The items of documents by document, of those dated from `from` on
    // where it is given.
    QHash<qint64, OpenItem> invoiceItems(const QDate &from = QDate()) const;
    // What falls due by `until`, split at `before` (those due before it are
    // late on that day): the same items and remainders as load gives, read
    // through the index on due dates, so items due later cost nothing.
    DueTotals dueTotals(const QDate &before, const QDate &until) const;
    // The items that the settlements name, by key, in one read: a bank
    // statement settles hundreds of items in one draft.
    QHash<QString, OpenItem> itemsOf(const QList<SettlementInput> &inputs) const;
    // The items of some partners on one side, as load gives them.
    QList<OpenItem> ofPartners(SettlementSide side, const QList<qint64> &partners) const;
    // The same, only those neither reversed nor paid by either count, with
    // their figures alone: key, ids, partner, dates, amounts and currency.
    QList<OpenItem> openOfPartners(SettlementSide side, const QList<qint64> &partners) const;

    // Replaces the settlements of a draft payment. The inputs of one payment
    // against one item are added together before they are compared with its
    // remainder. Throws DbError with the sentence of the first refusal; runs
    // inside the caller's transaction.
    void replaceForDraft(qint64 paymentDocId, const QList<SettlementInput> &inputs) const;
    // The stored settlements of a payment, by line.
    QList<SettlementInput> forDocument(qint64 paymentDocId) const;
    // Called by the posting of a payment inside its transaction: the payment's
    // settlements together with the posted payments that are not reversed
    // must not pay any item beyond its amount (another payment may have been
    // posted since this draft was saved). Works before and after the payment
    // is marked posted. Throws DbError with the sentence of the refusal.
    void checkRemainders(qint64 paymentDocId) const;

    // The kept balances of the items and the partners' accounts set apart
    // from those worked out afresh: a line for each row that differs, naming
    // the item or the partner and account; empty when they agree.
    QStringList keptDifferences() const;
    // Works every kept balance out afresh. Runs inside the caller's
    // transaction.
    void rebuildKept() const;

private:
    // As load, with the items narrowed by `only` (" AND ..." on the item's
    // balance row b: its document_id, open_item_id, partner_id, currency);
    // empty, all of them.
    QList<OpenItem> loadOnly(std::optional<SettlementSide> side, const QString &only) const;

    // The items as they stood at the end of the day (see itemsAt): from
    // what is kept, taking back only what documents dated after the day
    // changed, or worked out afresh.
    QList<OpenItem> asTheyStood(QList<OpenItem> list, const QDate &date, bool openOnly) const;
    void standBack(QList<OpenItem> &list, const QString &day) const;
    // Runs the statement with each ":day" in it bound to the day.
    QSqlQuery onTheDay(QString sql, const QString &day) const;
    void standWorked(QList<OpenItem> &list, const QString &day) const;
    DueTotals dueTotalsWorked(const QDate &before, const QDate &until) const;

    const Database &db;
    ItemSource source;
};

// The payment status of an invoice in the lists ("Платена", "Частично ·
// остават 60,00", ...); posted and isStorno describe the item's document.
QString paymentStatusText(const OpenItem &item, bool posted, bool isStorno);

// The condition that a document, by its alias `n`, lowers the item of the
// document it corrects: a credit note, issued or received, and the negative
// protocol by which the company corrects the tax it charged itself on a
// supplier's note, as the view invoice_notes holds them.
QString lowersItsInvoice(const QString &n);

} // namespace tolmo
