// Payment orders to suppliers and the SEPA credit-transfer file that takes
// them, with the payments to the budget, to the bank.
#include "services/bank/BankService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/bank/SepaFile.h"
#include "services/bank/PaymentApproval.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/Identifiers.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace tolmo {

namespace {

// A payment_orders row not yet exported, copied out of the query so that approval and the open
// item can be checked afterwards.
struct PendingOrder {
    qint64 id = 0;
    // The open item the order pays, in the form SettlementService::item takes: "doc:12" for an
    // invoice document, "item:7" for an item without one.
    QString key;
    Money amount;
    QString creditorName;
    QString creditorIban;
    QString remittance;
};

// What is left to pay on an item now; 0 when it was paid, credited or reversed.
Money remainderOf(const OpenItem &item)
{
    if (item.reversed)
        return Money{};
    // An overpaid item gives a negative difference, which is cut to zero: 120.00 owed and 150.00
    // paid leaves 0, not -30.00.
    const Money left = item.amount - item.paid;
    return left.cents > 0 ? left : Money{};
}

// The name and ЕИК the bank is given for the payer. Read from the company row
// itself: the company area sits above the bank, whose accounts it seeds.
struct Payer {
    QString name;
    QString eik;
};

// Both fields stay empty when the company row does not exist; the caller gets no error.
Payer payerOf(const Database &db)
{
    Payer payer;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, COALESCE(eik, '') FROM company WHERE id = 1"));
    if (q.next()) {
        payer.name = q.value(0).toString();
        payer.eik = q.value(1).toString();
    }
    return payer;
}

} // namespace

BankService::BankService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

QList<BankAccount> BankService::accounts() const
{
    QList<BankAccount> out;
    // BankAccount is filled by position, so the order of these four values must follow the order
    // of its fields.
    for (const CashAccount &a : CashAccountService(db, user).accounts(QStringLiteral("bank"), true))
        out.append(BankAccount{a.iban, a.accountCode, a.bic, a.name});
    return out;
}

// Compares the account code exactly and returns a copy of the first match, or nullopt when no bank
// account carries the code.
std::optional<BankAccount> BankService::accountFor(const QString &accountCode) const
{
    for (const BankAccount &a : accounts()) {
        if (a.accountCode == accountCode)
            return a;
    }
    return std::nullopt;
}

// Counts unsent orders whether approved or not, so the number can be higher than what exportSepa
// puts in the file.
int BankService::pendingOrderCount() const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM payment_orders WHERE exported_at IS NULL")).toInt();
}

// Turns an unpaid supplier item into a payment_orders row for the whole remainder. Nothing goes to
// the bank here: the row waits with an empty exported_at until exportSepa picks it up. On success
// the result carries the id of the new order.
IdResult BankService::orderPayment(const QString &itemKey) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<OpenItem> item = SettlementService(db).item(itemKey);
        if (!item || item->side != SettlementSide::Payable)
            return IdResult::failure(QStringLiteral("Задължението не е намерено."));
        // An item without a currency counts as EUR. A foreign one is compared in its own currency
        // below, and an EUR one by its EUR amounts.
        const bool foreign = !item->currency.isEmpty() && item->currency != QLatin1String("EUR");
        if (item->reversed || (foreign ? item->fxPaid >= item->fxAmount : item->paid >= item->amount))
            return IdResult::failure(QStringLiteral("Задължението вече е платено."));
        if (item->ordered)
            return IdResult::failure(QStringLiteral("Плащането вече е наредено."));
        // Tested after the paid and ordered checks, so a settled foreign invoice is reported as
        // paid instead of sending the user to another kind of payment.
        if (foreign)
            return IdResult::failure(QStringLiteral("%1 е във валута (%2). SEPA файлът е в евро: платете я с „Плащане във валута“.")
                                         .arg(item->reference(), item->currency));
        // The normalized form is both what is checked and what is stored in the order.
        const QString creditorIban = iban::normalize(item->partnerIban);
        if (!iban::isValid(creditorIban))
            return IdResult::failure(QStringLiteral("Липсва валиден IBAN на %1. Добавете го в Номенклатури › Контрагенти.")
                                         .arg(item->partnerName));
        // Above zero at this point, since paid EUR items were turned away and foreign ones never
        // get here: 1200.00 with 500.00 paid orders 700.00.
        const Money remainder = item->amount - item->paid;
        // A typed null for whichever of invoice_doc_id and open_item_id does not apply. Exactly
        // one of the two is filled, and exportSepa rebuilds the item's key from the one that is.
        const QVariant none{QMetaType(QMetaType::LongLong)};
        Transaction tx(db);
        // The payee is kept as it is now: the approver approves this name and
        // IBAN, and the file carries them. A changed IBAN needs a new order.
        db.exec(QStringLiteral("INSERT INTO payment_orders (invoice_doc_id, open_item_id, amount_cents, created_by, "
                               "creditor_name, creditor_iban, remittance) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {item->documentId > 0 ? QVariant(item->documentId) : none, item->documentId > 0 ? none : QVariant(item->itemId),
                 remainder.cents, user, item->partnerName, creditorIban,
                 QStringLiteral("Плащане по ф-ра %1").arg(item->number)});
        // Must be read before anything else is inserted on this connection, because a later insert
        // replaces the value.
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user, QStringLiteral("Платежно нареждане към %1 за %2 EUR").arg(item->partnerName, remainder.toString()),
                   QStringLiteral("payment_order"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool BankService::isBudgetPaymentApproved(qint64 id) const
{
    return approval::isApproved(db, ApprovedTable::BudgetPayments, id);
}

// The right checked is bank.approve, inside approval::approve, and not the bank.enter that
// ordering and exporting ask for.
IdResult BankService::approveBudgetPayment(qint64 id) const
{
    return approval::approve(db, user, ApprovedTable::BudgetPayments, id);
}

// Collects the approved, unsent orders and budget payments into one batch, marks them as sent and
// writes the file. A cashAccountId below 1 selects the default bank account. On success the result
// carries the number of payments, not a row id. The list behind cleaned is replaced only on
// success, and the pointer may be null.
IdResult BankService::exportSepa(const QString &path, const QDate &executionDate, qint64 cashAccountId,
                                 QStringList *cleaned) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const CashAccountService cash(db, user);
        const std::optional<CashAccount> debtor =
            cashAccountId >= 1 ? cash.account(cashAccountId) : cash.defaultOf(QStringLiteral("bank"));
        // The kind is tested because a caller's id may name a cash account that is not a bank
        // account.
        if (!debtor || debtor->kind != QLatin1String("bank") || !iban::isValid(debtor->iban))
            return IdResult::failure(QStringLiteral("Няма банкова сметка с валиден IBAN. Добавете я в „Банка и каса › Сметки и каси“."));
        if (debtor->currency != QLatin1String("EUR"))
            return IdResult::failure(QStringLiteral("SEPA файлът е в евро, а сметка „%1“ е в %2.").arg(debtor->name, debtor->currency));
        // The bank refuses the whole file for a BIC of the wrong form.
        if (!debtor->bic.isEmpty() && !isValidBic(debtor->bic))
            return IdResult::failure(QStringLiteral("BIC „%1“ на сметка „%2“ е невалиден. Поправете го в „Банка и каса › Сметки и каси“.")
                                         .arg(debtor->bic.left(20), debtor->name));

        QList<PendingOrder> orders;
        {
            // Read to the end in a block of its own, so the query is gone before the loop below
            // runs further statements and before the transaction starts. The sort by id also sets
            // the order of the payments in the file.
            QSqlQuery q = db.exec(QStringLiteral(
                "SELECT id, invoice_doc_id, open_item_id, amount_cents, COALESCE(creditor_name, ''), "
                "COALESCE(creditor_iban, ''), COALESCE(remittance, '') FROM payment_orders WHERE exported_at IS NULL ORDER BY id"));
            while (q.next()) {
                PendingOrder o;
                o.id = q.value(0).toLongLong();
                o.key = q.value(1).isNull() ? QStringLiteral("item:%1").arg(q.value(2).toLongLong())
                                            : QStringLiteral("doc:%1").arg(q.value(1).toLongLong());
                o.amount = Money{q.value(3).toLongLong()};
                o.creditorName = q.value(4).toString();
                o.creditorIban = q.value(5).toString();
                o.remittance = q.value(6).toString();
                orders.append(o);
            }
        }

        const Payer company = payerOf(db);
        SepaBatch batch;
        batch.createdAt = QDateTime::currentDateTime();
        batch.executionDate = executionDate;
        batch.debtorName = company.name;
        batch.debtorIban = debtor->iban;
        batch.debtorBic = debtor->bic;

        // Orders and budget payments held back for want of approval. The count is reported only
        // when the file would be empty; otherwise the approved ones go out without mention of the
        // rest.
        int waiting = 0;
        QList<qint64> orderIds;
        const SettlementService settlements(db);
        // An order keeps the approvals it was made under, even when approval
        // was switched off since.
        const ReceivablesService receivables(db, user);
        for (const PendingOrder &order : std::as_const(orders)) {
            if (!receivables.isApproved(order.id)) {
                ++waiting;
                continue;
            }
            // The item is read again: since the order it may have been paid,
            // credited or reversed, and the file pays no more than is owed now.
            const std::optional<OpenItem> item = settlements.item(order.key);
            // An order skipped here or for a zero remainder is not added to orderIds, so its
            // exported_at stays empty and the next export looks at it again.
            if (!item)
                continue;
            const Money remainder = remainderOf(*item);
            if (remainder.cents <= 0)
                continue;
            SepaPayment payment;
            payment.endToEndId = QStringLiteral("TOLMO-PO-%1").arg(order.id);
            // The payee stored with the order wins; the partner's present data only fills in for
            // an order that has none.
            payment.creditorName = order.creditorName.isEmpty() ? item->partnerName : order.creditorName;
            payment.creditorIban = order.creditorIban.isEmpty() ? item->partnerIban : order.creditorIban;
            // An order for 700.00 on an item with 400.00 left pays 400.00; if 900.00 were left it
            // would still pay the 700.00 that was ordered.
            payment.amount = qMin(order.amount, remainder);
            payment.remittance = order.remittance.isEmpty() ? QStringLiteral("Плащане по ф-ра %1").arg(item->number)
                                                            : order.remittance;
            batch.payments.append(payment);
            // Kept in step with batch.payments: the ids gathered here and in budgetIds are the
            // rows marked as sent, so a payment added without its id would be offered again next
            // time.
            orderIds.append(order.id);
        }

        QList<qint64> budgetIds;
        for (const BudgetPayment &p : cash.budgetPayments(true)) {
            if (!approval::isApproved(db, ApprovedTable::BudgetPayments, p.id)) {
                ++waiting;
                continue;
            }
            SepaPayment payment;
            payment.endToEndId = QStringLiteral("TOLMO-BP-%1").arg(p.id);
            payment.creditorName = p.payee;
            payment.creditorIban = p.iban;
            payment.amount = p.amount;
            payment.remittance = p.basis;
            // Budget payments also name the company and its ЕИК as the ultimate debtor, which the
            // supplier payments above leave unset.
            payment.ultimateDebtorName = company.name;
            payment.ultimateDebtorId = company.eik.trimmed();
            batch.payments.append(payment);
            budgetIds.append(p.id);
        }

        if (batch.payments.isEmpty()) {
            if (waiting != 0)
                return IdResult::failure(QStringLiteral("%1 наредени плащания чакат одобрение и не могат да се изпратят.").arg(waiting));
            return IdResult::failure(QStringLiteral("Няма наредени плащания за изпращане. Използвайте „Нареди“ в Задължения."));
        }

        // The orders are marked inside the transaction, the file is put in
        // place, and only then is the marking committed; a failed commit takes
        // the file away again. A file on disk therefore always means orders
        // marked as sent, and no order is ever paid twice from two files.
        Transaction tx(db);
        // The final message id contains this row's own id, known only after the insert, so a
        // temporary one built from the clock in milliseconds holds its place until the update
        // below.
        db.exec(QStringLiteral("INSERT INTO sepa_exports (message_id, account_code, file_name, payments, created_by) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("pending-%1").arg(QDateTime::currentMSecsSinceEpoch()), debtor->accountCode, path,
                 batch.payments.size(), user});
        const qint64 exportId = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // One file per row of sepa_exports: the message id never repeats,
        // not even for two files of the same second.
        batch.messageId = QStringLiteral("TOLMO-%1-%2").arg(batch.createdAt.toString(QStringLiteral("yyyyMMddHHmmss"))).arg(exportId);
        db.exec(QStringLiteral("UPDATE sepa_exports SET message_id = ? WHERE id = ?"), {batch.messageId, exportId});
        // A filled exported_at takes the order out of pendingOrderCount and of later exports, and
        // makes approval::approve refuse it.
        for (const qint64 id : std::as_const(orderIds))
            db.exec(QStringLiteral("UPDATE payment_orders SET exported_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?"), {id});
        for (const qint64 id : std::as_const(budgetIds))
            db.exec(QStringLiteral("UPDATE budget_payments SET exported_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?"), {id});
        writeAudit(db, user,
                   QStringLiteral("Създаден SEPA файл с %1 плащания от сметка %2%3")
                       .arg(batch.payments.size())
                       .arg(iban::format(debtor->iban),
                            budgetIds.isEmpty() ? QString() : QStringLiteral(", от тях %1 към бюджета").arg(budgetIds.size())),
                   QStringLiteral("payment_order"));

        QStringList changed;
        // Composed only now because the batch needs its final message id. Returning on empty bytes
        // leaves the transaction uncommitted, so the orders stay unsent.
        const QByteArray bytes = writeSepaCreditTransfer(batch, &changed);
        if (bytes.isEmpty())
            return IdResult::failure(sepaNotComposed());
        // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
        // short write leaves a file already at this path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return IdResult::failure(fileWriteFailure(path, &file));
        try {
            tx.commit();
        } catch (const DbError &) {
            QFile::remove(path);
            // Passed on to the outer handler, which turns the database error into the failure the
            // caller sees.
            throw;
        }
        if (cleaned)
            *cleaned = changed;
        return IdResult::success(batch.payments.size());
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(QStringLiteral("Сумата на плащанията е извън допустимия обхват."));
    }
}

} // namespace tolmo
