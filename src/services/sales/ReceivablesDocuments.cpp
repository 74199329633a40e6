// The members of ReceivablesService that make documents: late interest,
// impairment and write-off as memorial orders, and the account 422. They
// reach the document service, which sits above the sales area.
#include "services/sales/ReceivablesService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/SettlementService.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace tolmo {

namespace {

// Tells whether entries may go to the account: it must exist, be active and not be a group. An
// unknown code gives false like an inactive one, so callers need no separate check that it exists.
bool postable(const Database &db, const QString &code)
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                {code})
        .toBool();
}

QString dottedDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// Tells whether the item still has something to pay. A foreign item is judged in its own currency,
// since its remainder in the books can differ: with 100 of 100 paid in the currency it is closed,
// whatever `paid` and `amount` say.
bool isOpen(const OpenItem &item)
{
    // A reversed item counts as closed even when nothing was paid on it.
    if (item.reversed)
        return false;
    return item.currency.isEmpty() ? item.paid < item.amount : item.fxPaid < item.fxAmount;
}

// One line of an item's document, with the item's partner.
EntryLine itemEntry(const QString &debit, const QString &credit, Money amount, const QString &note, qint64 partnerId)
{
    EntryLine line;
    line.debit = debit;
    line.credit = credit;
    line.amount = amount;
    line.note = note;
    line.partnerId = partnerId;
    return line;
}

// A posted impairment of one item still standing, by its accounts.
struct BookedImpairment {
    QString expense;
    QString allowance;
    Money amount;
};

// Gathers the item's posted impairments by reading the entry lines of their documents, one row for
// each pair of debit and credit accounts. Two impairments of 100 and 50 on the same pair come back
// as one row of 150, placed by the date of the earlier one. An impairment with a reversing
// document is left out, whatever the status of that document.
QList<BookedImpairment> bookedImpairments(const Database &db, const QString &itemKey)
{
    QList<BookedImpairment> list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents) FROM impairments i "
                                         "JOIN documents d ON d.id = i.document_id JOIN entries e ON e.document_id = d.id "
                                         "WHERE i.item_key = ? AND d.status = 'posted' AND NOT EXISTS "
                                         "(SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                                         "GROUP BY 1, 2 ORDER BY MIN(d.doc_date), 1, 2"),
                          {itemKey});
    while (q.next())
        list.append(BookedImpairment{q.value(0).toString(), q.value(1).toString(), Money{q.value(2).toLongLong()}});
    return list;
}

// What releases and write-offs not reversed took of the item's allowances;
// with `postedOnly` only what the ledger already holds.
Money releasedOf(const Database &db, const QString &itemKey, bool postedOnly)
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(r.amount_cents), 0) FROM impairment_releases r JOIN "
                                          "documents d ON d.id = r.document_id WHERE r.item_key = ? AND (? = 0 OR "
                                          "d.status = 'posted') AND NOT EXISTS (SELECT 1 FROM documents x WHERE "
                                          "x.storno_of = d.id)"),
                           {itemKey, postedOnly ? 1 : 0})
                     .toLongLong()};
}

// The posted impairments of the item as they still stand: what releases
// and write-offs took is taken from the oldest first.
QList<BookedImpairment> standingImpairments(const Database &db, const QString &itemKey)
{
    QList<BookedImpairment> standing;
    // Only posted releases are counted here, because bookedImpairments also reads only posted
    // documents. Drafts on one side alone would make the two sums disagree.
    Money taken = releasedOf(db, itemKey, true);
    // The loop variable is a copy, as its amount is reduced before it goes into the result.
    for (BookedImpairment impairment : bookedImpairments(db, itemKey)) {
        const Money part = std::min(taken, impairment.amount);
        impairment.amount -= part;
        taken -= part;
        if (impairment.amount.cents > 0)
            standing << impairment;
    }
    return standing;
}

// Whether an impairment or a release of the item waits as a draft.
bool draftImpairment(const Database &db, const QString &itemKey)
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM impairments i JOIN documents d ON d.id = i.document_id "
                               "WHERE i.item_key = ? AND d.status <> 'posted') OR EXISTS (SELECT 1 FROM "
                               "impairment_releases r JOIN documents d ON d.id = r.document_id WHERE r.item_key = ? "
                               "AND d.status <> 'posted')"),
                {itemKey, itemKey})
        .toBool();
}

// Saves a memorial order of an item and records in `table` (impairments
// or impairment_releases) what it took of the item, both or neither.
IdResult saveRecorded(const Database &db, const QString &user, const QString &module, const DocumentInput &input,
                      const QList<EntryLine> &lines, bool post, const QString &table, const QString &itemKey,
                      Money amount)
{
    // The order and its row in `table` share this transaction, and a refused order returns before
    // the commit. writeOff calls this function with a transaction of its own already open, because
    // it has one more row to add afterwards.
    Transaction tx(db);
    DocumentService documents(db, user, PostingAccounts::standard());
    // The rights are checked for the module the item belongs to: writeOff passes "buy" for a
    // payable, the other callers pass "sales".
    documents.rightsModule = module;
    const IdResult result = documents.saveLines(input, lines, post);
    if (!result.ok())
        return result;
    // An empty `table` means there is nothing to record, as for a payable written off. A zero
    // amount means that no allowance was touched. The table name is put into the text because SQL
    // cannot bind a name; the callers pass fixed names.
    if (!table.isEmpty() && amount.cents > 0)
        db.exec(QStringLiteral("INSERT INTO %1 (item_key, document_id, amount_cents) VALUES (?, ?, ?)").arg(table),
                {itemKey, result.id, amount.cents});
    tx.commit();
    return result;
}

// What the item's allowances hold, drafts included, and what of it the
// item still needs: its remainder at most.
std::pair<Money, Money> allowanceOf(const Database &db, const QString &itemKey)
{
    const Money booked{db.scalar(QStringLiteral("SELECT COALESCE(SUM(i.amount_cents), 0) FROM impairments i "
                                                "WHERE i.item_key = ? AND NOT EXISTS "
                                                "(SELECT 1 FROM documents r WHERE r.storno_of = i.document_id)"),
                                 {itemKey})
                           .toLongLong()};
    // Kept at zero or above, also because std::clamp below needs an upper bound that is not under
    // its lower one.
    const Money standing = std::max(booked - releasedOf(db, itemKey, false), Money{});
    if (standing.cents == 0)
        return {};
    const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
    // An item that is not found or is reversed needs no allowance, so its whole standing amount
    // becomes releasable.
    const Money remainder = item && !item->reversed ? item->amount - item->paid : Money{};
    return {standing, std::clamp(remainder, Money{}, standing)};
}

} // namespace

// The ledger account an item stands on: the partner line of its invoice (a
// sub-account of 411 or 401 where the company keeps them), the account of an
// opening item; 411 or 401 only when nothing else is found.
QString itemAccount(const Database &db, const OpenItem &item)
{
    const bool receivable = item.side == SettlementSide::Receivable;
    QVariant code;
    if (item.itemId > 0) {
        code = db.scalar(QStringLiteral("SELECT account_code FROM open_items WHERE id = ?"), {item.itemId});
    } else if (item.documentId > 0) {
        code = receivable ? db.scalar(QStringLiteral("SELECT debit_code FROM entries WHERE document_id = ? AND "
                                                     "debit_code LIKE '41%' ORDER BY line_no LIMIT 1"),
                                      {item.documentId})
                          : db.scalar(QStringLiteral("SELECT credit_code FROM entries WHERE document_id = ? AND "
                                                     "credit_code LIKE '40%' ORDER BY line_no LIMIT 1"),
                                      {item.documentId});
    }
    // A query without a row, a null and an empty code all end in the general account below.
    if (code.isValid() && !code.isNull() && !code.toString().isEmpty())
        return code.toString();
    return receivable ? QStringLiteral("411") : QStringLiteral("401");
}

// Charges late interest up to `date` in one memorial order, with a line for each overdue item that
// debits the item's own account and credits `incomeAccount`. A `partnerId` of zero or less takes
// all partners. The sums come ready from interest(); this method turns them into entries and notes
// down what was charged.
IdResult ReceivablesService::chargeInterest(qint64 partnerId, const QDate &date, const QString &incomeAccount,
                                            bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("sales.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!postable(db, incomeAccount))
            return IdResult::failure(QStringLiteral("Изберете сметка за прихода от лихви."));
        QString error;
        QList<LateInterestLine> lines = interest(date, partnerId, &error);
        if (!error.isEmpty())
            return IdResult::failure(error);
        // One document for every partner has a partner on each line; an item
        // without a partner has none to owe the interest, so it is left out.
        if (partnerId <= 0)
            lines.removeIf([](const LateInterestLine &line) { return line.partnerId <= 0; });
        if (lines.isEmpty())
            return IdResult::failure(
                QStringLiteral("Няма просрочени вземания с неначислена лихва към %1.").arg(dottedDate(date)));

        // The receivables are loaded once and kept by key, so that each interest line finds its
        // item, and through it the account, without another load.
        const QHash<QString, OpenItem> items = [&] {
            QHash<QString, OpenItem> byKey;
            for (const OpenItem &item : SettlementService(db).load(SettlementSide::Receivable, QString()))
                byKey.insert(item.key, item);
            return byKey;
        }();
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        // An order for all partners has no partner in its heading; each entry line carries its
        // own.
        input.partnerId = partnerId > 0 ? partnerId : 0;
        input.basis = QStringLiteral("Лихва за забава към %1 · %2").arg(dottedDate(date), lines.first().partnerName);
        QList<EntryLine> entries;
        for (const LateInterestLine &line : lines) {
            EntryLine entry;
            entry.debit = itemAccount(db, items.value(line.key));
            entry.credit = incomeAccount;
            entry.amount = line.interest;
            // Each balance the period bore is named with its own days, so
            // that the words give the sum charged.
            QStringList parts;
            for (const LateInterestPart &part : line.parts)
                parts << QStringLiteral("%1 върху %2")
                             .arg(countText(part.days, QStringLiteral("ден"), QStringLiteral("дни")),
                                  part.base.toString());
            // Without separate parts the whole period and the principal are named instead. This
            // also keeps the list from being empty when its last element is taken below.
            if (parts.isEmpty())
                parts << QStringLiteral("%1 върху %2")
                             .arg(countText(line.days, QStringLiteral("ден"), QStringLiteral("дни")),
                                  line.principal.toString());
            // The last part is taken off so that it can be joined with "и" and the others with
            // commas: three parts read "a, b и c". A single part leaves the list empty and stands
            // alone.
            const QString last = parts.takeLast();
            entry.note = QStringLiteral("Лихва за забава по %1 за %2")
                             .arg(line.reference, parts.isEmpty() ? last
                                                                  : parts.join(QStringLiteral(", "))
                                                                        + QStringLiteral(" и ") + last);
            entry.partnerId = line.partnerId;
            entries.append(entry);
        }
        // The order and its interest notes are kept together. A note without its order, or an
        // order without its notes, would leave the record of charged periods at odds with the
        // documents.
        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("sales");
        const IdResult result = documents.saveLines(input, entries, post);
        if (!result.ok())
            return result;
        // One note for each line, with the period, the principal and the interest, tied to the
        // order by its id. Notes are written for a draft too, not only for a posted order.
        for (const LateInterestLine &line : lines)
            db.exec(QStringLiteral("INSERT INTO interest_notes (item_key, partner_id, from_date, to_date, base_cents, "
                                   "amount_cents, document_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {line.key, line.partnerId, isoDate(line.from), isoDate(line.to), line.principal.cents,
                     line.interest.cents, result.id});
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// The part of the item's allowances it still needs, drafts included and no more than its unpaid
// remainder. impair subtracts it to find how much can still be impaired.
Money ReceivablesService::impaired(const QString &itemKey) const
{
    return allowanceOf(db, itemKey).second;
}

// What the allowances hold beyond the unpaid remainder. With 100 impaired and 30 still owed this
// is 70; once the item is paid in full it is all 100.
Money ReceivablesService::releasable(const QString &itemKey) const
{
    const auto [standing, needed] = allowanceOf(db, itemKey);
    return standing - needed;
}

// Lists the receivables whose impairment can be reversed, with the amount for each. What an item
// could release is limited twice: by its posted impairments and by what their allowance accounts
// still hold in the ledger. Items sharing an account draw on one balance, in the order in which
// they were first impaired.
QList<ReleasableImpairment> ReceivablesService::releasableImpairments() const
{
    // What each allowance account still holds: a release booked by hand,
    // naming no item, has taken that much already.
    QHash<QString, Money> held;
    // The few impairments lead to their lines: joined the other way, SQLite
    // steps every line of the books to find them.
    QSqlQuery accounts = db.exec(QStringLiteral("SELECT DISTINCT e.credit_code FROM impairments i CROSS JOIN entries e "
                                                "ON e.document_id = i.document_id"));
    while (accounts.next()) {
        const QString code = accounts.value(0).toString();
        // The balance is credits less debits. If 100 was impaired on the account and 40 released
        // by hand, 60 is held; two items that could each release 50 then get 50 and 10.
        held.insert(code, Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN credit_code = ? THEN "
                                                         "amount_cents ELSE -amount_cents END), 0) FROM ledger_lines "
                                                         "WHERE credit_code = ? OR debit_code = ?"),
                                          {code, code, code})
                                    .toLongLong()});
    }
    QList<ReleasableImpairment> list;
    // One row for each item however many impairments it has. The order matters, since earlier
    // items draw on the shared balances first.
    QSqlQuery q = db.exec(QStringLiteral("SELECT item_key FROM impairments GROUP BY item_key ORDER BY MIN(id)"));
    while (q.next()) {
        const QString key = q.value(0).toString();
        Money wanted = releasable(key);
        if (wanted.cents <= 0)
            continue;
        Money found;
        for (const BookedImpairment &impairment : standingImpairments(db, key)) {
            // A reference, so that what this item takes is gone for the items after it.
            Money &left = held[impairment.allowance];
            // The part is the least of what is still wanted, what this impairment has and what the
            // account holds. An overdrawn account counts as zero, which also keeps the upper bound
            // of the clamp from falling below the lower one.
            const Money part = std::clamp(std::min(wanted, impairment.amount), Money{}, std::max(left, Money{}));
            left -= part;
            wanted -= part;
            found += part;
        }
        if (found.cents <= 0)
            continue;
        // A key that gives no item is left out, as there is nothing to show for it.
        const std::optional<OpenItem> item = SettlementService(db).item(key);
        if (item)
            list.append({*item, found});
    }
    return list;
}

// Reverses the impairment a receivable no longer needs: debits its allowance accounts, oldest
// impairment first, and credits `incomeAccount`. The amount is not a parameter; it is everything
// releasable gives, as far as posted impairments cover it.
IdResult ReceivablesService::releaseImpairment(const QString &itemKey, const QDate &date,
                                               const QString &incomeAccount, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("sales.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Whether the item is still open is not asked, unlike in impair: a paid receivable is the
        // usual one to release.
        const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
        if (!item || item->side != SettlementSide::Receivable)
            return IdResult::failure(QStringLiteral("Изберете обезценено вземане."));
        // The amount to release counts drafts, but the entries below are built from posted
        // impairments only. Refusing while a draft waits keeps both on the same figures.
        if (draftImpairment(db, itemKey))
            return IdResult::failure(QStringLiteral("Обезценка на %1 чака като чернова в „Операции“. "
                                                    "Осчетоводете я или я изтрийте.")
                                         .arg(item->reference()));
        Money left = releasable(itemKey);
        if (left.cents <= 0)
            return IdResult::failure(QStringLiteral("По %1 няма обезценка за възстановяване: вземането още не е "
                                                    "платено или обезценката вече е възстановена.")
                                         .arg(item->reference()));
        const QList<BookedImpairment> standing = standingImpairments(db, itemKey);
        // The income account must not be one of the item's own allowance accounts, or a line would
        // debit and credit the same account and release nothing.
        const bool allowance = std::any_of(standing.cbegin(), standing.cend(), [&](const BookedImpairment &i) {
            return i.allowance == incomeAccount;
        });
        if (!postable(db, incomeAccount) || allowance)
            return IdResult::failure(QStringLiteral("Изберете сметката на прихода от възстановената обезценка."));
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerId = item->partnerId;
        input.basis = QStringLiteral("Възстановяване на обезценка на вземане по %1 · %2")
                          .arg(item->reference(), item->partnerName);
        QList<EntryLine> lines;
        Money released;
        for (const BookedImpairment &impairment : standing) {
            // With 70 to release and impairments of 50 and 40 standing, the lines are 50 and 20.
            // The standing amounts are above zero, so a part of zero means that `left` is used up
            // and the loop can end.
            const Money part = std::min(left, impairment.amount);
            if (part.cents <= 0)
                break;
            lines << itemEntry(impairment.allowance, incomeAccount, part, input.basis, item->partnerId);
            left -= part;
            released += part;
        }
        if (lines.isEmpty())
            return IdResult::failure(QStringLiteral("По %1 няма осчетоводена обезценка за възстановяване.")
                                         .arg(item->reference()));
        // What is recorded is the sum of the lines and not the amount asked for, so the release
        // rows match the entries.
        return saveRecorded(db, user, QStringLiteral("sales"), input, lines, post, QStringLiteral("impairment_releases"),
                            itemKey, released);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// Books an impairment of an open receivable as a single line, debit expense and credit allowance,
// and records its amount against the item. The other methods work out from that record and that
// line what can be released or used in a write-off.
IdResult ReceivablesService::impair(const QString &itemKey, Money amount, const QDate &date,
                                    const QString &expenseAccount, const QString &allowanceAccount, bool post) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("sales.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
        if (!item || item->side != SettlementSide::Receivable || !isOpen(*item))
            return IdResult::failure(QStringLiteral("Изберете неплатено вземане."));
        // What earlier impairments took is no longer there to impair.
        const Money room = item->amount - item->paid - impaired(itemKey);
        // Of a receivable of 1000 with 200 paid and 300 impaired, 500 is left to impair. Draft
        // impairments are counted in the 300, so several drafts cannot together go beyond the
        // remainder. The message shows zero when the room is negative.
        if (amount.cents <= 0 || amount > room)
            return IdResult::failure(QStringLiteral("Обезценката е до остатъка по вземането: %1 EUR.")
                                         .arg((room.cents > 0 ? room : Money{}).toString()));
        if (!postable(db, expenseAccount) || !postable(db, allowanceAccount) || expenseAccount == allowanceAccount)
            return IdResult::failure(QStringLiteral("Изберете сметка за разхода и различна сметка за обезценката."));
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerId = item->partnerId;
        input.basis = QStringLiteral("Обезценка на вземане по %1 · %2").arg(item->reference(), item->partnerName);
        // The line carries the same amount that is recorded in `impairments`. bookedImpairments
        // sums the lines and allowanceOf the records, so the two have to stay equal.
        const EntryLine line = itemEntry(expenseAccount, allowanceAccount, amount, input.basis, item->partnerId);
        return saveRecorded(db, user, QStringLiteral("sales"), input, {line}, post, QStringLiteral("impairments"), itemKey,
                            amount);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// Closes what is left of a receivable or a payable with one memorial order that also settles the
// item. For a payable the remainder goes to `account` as income. For a receivable the allowances
// are used up first and `account` takes the rest. The limitation period must be one of the two
// allowed for either side, though it is stored for receivables only.
IdResult ReceivablesService::writeOff(const QString &itemKey, const QDate &date, const QString &account, bool post,
                                      int limitationYears) const
{
    try {
        if (limitationYears != generalLimitationYears && limitationYears != shortLimitationYears)
            return IdResult::failure(QStringLiteral("Давността на вземането е 5 години (ЗЗД, чл. 110) или 3 години "
                                                    "(ЗЗД, чл. 111)."));
        // What the item still owes and its allowances decide the order.
        Transaction tx(db);
        const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
        if (!item || !isOpen(*item))
            return IdResult::failure(QStringLiteral("Изберете неплатено вземане или задължение."));
        // The right asked for depends on the side of the item, so the item has to be loaded before
        // access can be checked. It is the right to post, even when the order is saved as a draft.
        const bool receivable = item->side == SettlementSide::Receivable;
        const QString refusal = access::denied(db, user, receivable ? QStringLiteral("sales.post") : QStringLiteral("buy.post"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!postable(db, account))
            return IdResult::failure(receivable
                                         ? QStringLiteral("Изберете сметката, за чиято сметка се отписва вземането "
                                                          "(разход или обезценка).")
                                         : QStringLiteral("Изберете сметката за прихода от отписаното задължение."));
        // The remainder below takes no account of a draft payment. Posted after the write-off,
        // that payment would settle the same amount a second time.
        if (item->pending.cents > 0)
            return IdResult::failure(QStringLiteral("По %1 има плащане в чернова. Осчетоводете го или го изтрийте.")
                                         .arg(item->reference()));
        const Money remainder = item->amount - item->paid;
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerId = item->partnerId;
        input.basis = QStringLiteral("Отписване на %1 по %2 · %3")
                          .arg(receivable ? QStringLiteral("вземане") : QStringLiteral("задължение"), item->reference(),
                               item->partnerName);
        SettlementInput settlement;
        // The settlement points at the first line of the order, and in both branches below that
        // line stands on the item's own account. Whoever changes the order of the lines must keep
        // it so.
        settlement.lineNo = 1;
        settlement.key = item->key;
        settlement.amount = remainder;
        // A foreign item is closed in both currencies, because isOpen looks at the currency
        // amounts. For an item without a currency this stays zero.
        settlement.fxAmount = item->currency.isEmpty() ? Money{} : item->fxAmount - item->fxPaid;
        input.settlements = {settlement};
        // The item's own account: a sub-account of 411 or 401, or the account
        // of an opening item, is the one that holds its balance.
        const QString own = itemAccount(db, *item);
        const auto entry = [&](const QString &debit, const QString &credit, Money amount) {
            return itemEntry(debit, credit, amount, input.basis, item->partnerId);
        };
        QList<EntryLine> lines;
        // What the write-off takes of the allowances no longer stands.
        Money used;
        if (!receivable) {
            lines << entry(own, account, remainder);
        } else {
            // Draft impairments are missing from standingImpairments, so the write-off would
            // charge to expense what a waiting draft is about to impair as well.
            if (draftImpairment(db, itemKey))
                return IdResult::failure(QStringLiteral("Обезценката на %1 чака като чернова в „Операции“. "
                                                        "Осчетоводете я или я изтрийте.")
                                             .arg(item->reference()));
            // What was impaired is already an expense: the allowance is used
            // first, and only what it does not cover becomes the expense of
            // the write-off. Written off against the allowance itself, that
            // rest goes where the impairment went.
            Money left = remainder;
            QString restAccount = account;
            // An allowance above what is left to write off (the customer
            // paid more than the unimpaired part) is not needed: its excess
            // is reversed to where it was charged, so that the allowance
            // ends at nothing together with the receivable.
            QList<EntryLine> released;
            // With 100 left to write off and 30 impaired, 30 goes against the allowance and 70 to
            // `restAccount`. With 20 left and 30 impaired, 20 is covered and the excess of 10 goes
            // back to the expense.
            for (const BookedImpairment &impairment : standingImpairments(db, itemKey)) {
                if (impairment.allowance == account)
                    restAccount = impairment.expense;
                const Money covered = std::min(left, impairment.amount);
                if (covered.cents > 0) {
                    lines << entry(impairment.allowance, own, covered);
                    left -= covered;
                }
                // A negative `covered`, possible when `left` is below zero, counts as nothing
                // covered, so the whole impairment is excess.
                const Money excess = impairment.amount - (covered.cents > 0 ? covered : Money{});
                if (excess.cents > 0)
                    released << entry(impairment.allowance, impairment.expense, excess);
                // The whole impairment counts as used, both the covered part and the excess, as
                // both leave the allowance. In the example of 20 and 10 this is 30, and after
                // posting nothing of it stands.
                used += impairment.amount;
            }
            // When no allowance gave a line, this one is written even if nothing is left, so that
            // the order has a line on the item's account.
            if (left.cents > 0 || lines.isEmpty())
                lines << entry(restAccount, own, left);
            // The reversals come last, since they do not touch the item's account and must not
            // take the place of the first line.
            lines << released;
        }
        // For a receivable the used allowance is recorded as a release, which is how allowanceOf
        // and standingImpairments learn that it is gone. A payable has no allowances and passes no
        // table.
        const IdResult saved = saveRecorded(db, user, receivable ? QStringLiteral("sales") : QStringLiteral("buy"), input,
                                            lines, post, receivable ? QStringLiteral("impairment_releases") : QString(),
                                            itemKey, used);
        if (!saved.ok())
            return saved;
        // The corporate tax recognises a receivable written off from the
        // limitation counted from the day it fell due (ЗКПО, чл. 37, ал. 1).
        if (receivable)
            db.exec(QStringLiteral("INSERT INTO receivable_write_offs (document_id, item_key, due_date, "
                                   "limitation_years) VALUES (?, ?, ?, ?)"),
                    {saved.id, itemKey, isoDate(item->dueDate.isValid() ? item->dueDate : item->date),
                     limitationYears});
        // Up to here the order, the release record and the limitation row are one unit; a failure
        // before this point leaves without the commit.
        tx.commit();
        return saved;
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата е твърде голяма."));
    }
}

// Makes sure that account 422 exists, creating it with the employee as a required feature. It can
// be called again at no cost: an account already there is left as it is, with its settings
// unchecked, and the result is success with id 0 in both cases.
IdResult ReceivablesService::ensureAccountableAccount() const
{
    try {
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {QStringLiteral("422")})
                .toBool())
            return IdResult::success(0);
        // Changing the chart is a right of its own: the account is made as
        // the user who asked for it, and refused like any other new account.
        Transaction tx(db);
        AccountInput account;
        account.code = QStringLiteral("422");
        account.name = QStringLiteral("Подотчетни лица");
        account.kind = QStringLiteral("active_passive");
        account.analytics = QStringLiteral("по служители");
        account.active = true;
        const IdResult made = ChartService(db, user).save(account, true);
        if (!made.ok())
            return made;
        // Every line on 422 names the employee who owes or is owed.
        QMap<QString, int> modes;
        modes.insert(QStringLiteral("employee"), AnalyticsService::Required);
        // Set in the same transaction as the account. If the feature is refused, the method
        // returns before the commit, so that 422 is not left behind without its required employee;
        // a later call would find the account and not add the feature.
        const IdResult features = AnalyticsService(db, user).setAccountFeatures(QStringLiteral("422"), modes);
        if (!features.ok())
            return features;
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
