/*
 * Keeps the table that pairs old accounts with new ones and moves the old accounts' balances
 * across in one document. Changes need the nom.manage right, which is checked before anything
 * else. saveMap keeps the table free of chains, and transferBalances relies on that when it moves
 * each balance in a single step. A balance is the opening amount plus debits less credits from 1
 * January to the chosen date, so a positive one is a debit balance. Refusals come back as a failed
 * IdResult with a message for the user.
 */
#include "services/documents/AccountMapService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"
#include "services/documents/DocumentService.h"
#include "services/reports/Reports.h"

#include <QDate>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

// Starts at 1 January because the balances are built from the opening amount plus the turnover of
// that year up to the date.
ReportRange yearUpTo(const QDate &date)
{
    return ReportRange{QDate(date.year(), 1, 1), date};
}

// Active or not: an old account may already be retired.
bool postingAccountExists(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group')"), {code})
        .toBool();
}

} // namespace

AccountMapService::AccountMapService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

// Lists the pairs by old code, each with its old account's balance on the date. An invalid date
// skips the report and leaves the balances at zero.
QList<AccountMapping> AccountMapService::map(const QDate &date) const
{
    QHash<QString, Amounts> amounts;
    if (date.isValid())
        amounts = Reports(db, false).accountAmounts(yearUpTo(date));
    // Left joins keep a pair in the list even when one of its codes has no row in accounts.
    QSqlQuery q = db.exec(QStringLiteral("SELECT m.id, m.old_code, COALESCE(o.name, ''), m.new_code, "
                                         "COALESCE(n.name, ''), m.note FROM account_map m "
                                         "LEFT JOIN accounts o ON o.code = m.old_code "
                                         "LEFT JOIN accounts n ON n.code = m.new_code ORDER BY m.old_code"));
    QList<AccountMapping> list;
    while (q.next()) {
        AccountMapping row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString(), q.value(5).toString(), Money{}};
        // An old account absent from the report keeps the zero balance it was created with.
        const auto found = amounts.constFind(row.oldCode);
        if (found != amounts.cend())
            row.balance = found->opening + found->debit - found->credit;
        list.append(row);
    }
    return list;
}

// Adds a pair when id is 0 or less, otherwise changes the pair with that id. The codes are trimmed
// first, so the checks and the stored row see the same text.
IdResult AccountMapService::saveMap(qint64 id, const QString &oldCode, const QString &newCode,
                                   const QString &note) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString from = oldCode.trimmed();
    const QString to = newCode.trimmed();
    if (!postingAccountExists(db, from))
        return IdResult::failure(QStringLiteral("Изберете старата сметка."));
    // Stricter than the check on the old account: the target must also be active, because the
    // transfer will post to it.
    if (!accountExists(db, to, true))
        return IdResult::failure(QStringLiteral("Изберете активна нова сметка, по която се осчетоводява."));
    if (from == to)
        return IdResult::failure(QStringLiteral("Старата и новата сметка са една и съща."));
    // Leaving out the row's own id lets a pair be saved again with its old code unchanged. The old
    // code has to be unique because transferBalances looks up one target for each.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM account_map WHERE old_code = ? AND id <> ?)"),
                  {from, id})
            .toBool())
        return IdResult::failure(QStringLiteral("Сметка %1 вече има съответствие.").arg(from));
    // A chain A → B → C would move A's balance onto an account that is
    // itself emptied by the same transfer.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM account_map WHERE id <> ? "
                                 "AND (old_code = ? OR new_code = ?))"),
                  {id, to, from})
            .toBool())
        return IdResult::failure(QStringLiteral("Сметка не може да е и стара, и нова в таблицата."));

    const QString text = note.trimmed();
    const QString stored = text.isEmpty() ? QStringLiteral("") : text;
    Transaction tx(db);
    if (id <= 0)
        db.exec(QStringLiteral("INSERT INTO account_map (old_code, new_code, note) VALUES (?, ?, ?)"),
                {from, to, stored});
    else
        db.exec(QStringLiteral("UPDATE account_map SET old_code = ?, new_code = ?, note = ? WHERE id = ?"),
                {from, to, stored, id});
    // Written before the commit, so the pair and its audit entry are stored together.
    writeAudit(db, user, QStringLiteral("Съответствие на сметки: %1 → %2").arg(from, to),
               QStringLiteral("account"), 0);
    tx.commit();
    return IdResult::success();
}

// Deletes the pair and nothing more: balances already moved stay on the new account, and an old
// account that a transfer made inactive is not activated again. A DbError comes back as a failure
// with its message.
IdResult AccountMapService::removeMap(qint64 id) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    try {
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM account_map WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито съответствие на сметки"), QStringLiteral("account"), 0);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Builds one document that empties the mapped accounts as of the date, with a line for each
// account and partner. With post false the document is saved but the old accounts stay active.
IdResult AccountMapService::transferBalances(const QDate &date, bool post) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    if (!date.isValid())
        return IdResult::failure(QStringLiteral("Въведете дата."));
    try {
        QHash<QString, QString> newOf;
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT old_code, new_code FROM account_map"));
            while (q.next())
                newOf.insert(q.value(0).toString(), q.value(1).toString());
        }
        if (newOf.isEmpty())
            return IdResult::failure(QStringLiteral("Таблицата за съответствие е празна."));

        // Read by partner and not by account, so that what each partner owes or is owed stays with
        // that partner. Balances of 100 and -100 for two partners make two lines, although the
        // account as a whole stands at zero.
        const QHash<QString, Amounts> amounts = Reports(db, false).partnerAmounts(yearUpTo(date));
        // A hash has no fixed order, so the keys are sorted to give the document the same line
        // order on each run.
        QStringList keys = amounts.keys();
        // Whole keys in code-unit order: "|" sorts after the digits, so an
        // account whose code is a prefix of another's comes after it.
        std::sort(keys.begin(), keys.end());
        QList<EntryLine> lines;
        for (const QString &key : keys) {
            // A key is the account code, a bar and the partner id. Cutting at the last bar keeps
            // the code whole.
            const qsizetype bar = key.lastIndexOf(QLatin1Char('|'));
            const QString oldCode = key.left(bar);
            const auto target = newOf.constFind(oldCode);
            if (target == newOf.cend())
                continue;
            const Amounts a = amounts.value(key);
            const Money balance = a.opening + a.debit - a.credit;
            if (balance.cents == 0)
                continue;
            EntryLine line;
            // The old account is posted on the side opposite its balance. A debit balance of 500
            // debits the new account and credits the old one with 500; a balance of -300 debits
            // the old account and credits the new one with 300, so the line amount is positive
            // either way.
            if (balance.cents > 0) {
                line.debit = *target;
                line.credit = oldCode;
                line.amount = balance;
            } else {
                line.debit = oldCode;
                line.credit = *target;
                line.amount = -balance;
            }
            line.note = QStringLiteral("Салдо на %1 към %2").arg(oldCode, *target);
            // A partner part that is negative or not a number becomes 0.
            line.partnerId = std::max<qint64>(key.mid(bar + 1).toLongLong(), 0);
            lines.append(line);
        }
        // Leaves before the transaction starts, so no empty document is made. The mapped accounts
        // are not retired in this case either, even when post is true.
        if (lines.isEmpty())
            return IdResult::failure(
                QStringLiteral("Старите сметки нямат салда към %1.").arg(date.toString(QStringLiteral("dd.MM.yyyy"))));

        Transaction tx(db);
        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Прехвърляне на салда по таблицата за съответствие на сметките");
        DocumentService documents(db, user, PostingAccounts::standard());
        // A refusal returns before the commit and before any account is made inactive. The
        // document, the retirement and the audit entry share the commit below.
        const IdResult saved = documents.saveLines(input, lines, post);
        if (!saved.ok())
            return saved;
        // Comes after saveLines because the lines just saved still name the old accounts.
        if (post) {
            // Every mapped account retires, also one that had nothing left
            // to move: new postings belong on the new chart.
            db.exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE code IN (SELECT old_code FROM account_map)"));
            writeAudit(db, user,
                       QStringLiteral("Салдата са прехвърлени по таблицата за съответствие; старите сметки са неактивни"),
                       QStringLiteral("document"), saved.id);
        }
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
