// The budget accounts of the revenue agency and the payments ordered to them.
#include "services/bank/CashAccountService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

// Keeps the budget accounts and the payments ordered to them in two tables joined by the account
// code. An order copies the payee and IBAN of its account into its own row, so a later change of
// the account leaves that row as it was. A payment counts as pending while its exported_at is
// NULL, and only then can it be removed. Each changing method checks the user's right first, then
// the input, and writes the change and its audit entry in one transaction. Those methods turn a
// DbError into a failed result, while the two listing methods let it pass to the caller.
QList<BudgetAccount> CashAccountService::budgetAccounts() const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name, payee, iban, source FROM budget_accounts ORDER BY sort, code"));
    QList<BudgetAccount> out;
    while (q.next())
        out.append(BudgetAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                 q.value(3).toString(), q.value(4).toString()});
    return out;
}

// Changes the IBAN of an existing account and the note of its source; the code, name and payee
// stay as they are.
IdResult CashAccountService::saveBudgetAccount(const QString &code, const QString &ibanText) const
{
    try {
        // An empty refusal means the right is held. Changing an account takes admin.settings,
        // while ordering and removing payments take bank.enter.
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString normalized = iban::normalize(ibanText);
        if (!iban::isValid(normalized))
            return IdResult::failure(QStringLiteral("Невалиден IBAN."));
        // An UPDATE that matches no row is not an error in SQL, so without this test an unknown
        // code would be reported as saved.
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM budget_accounts WHERE code = ?)"), {code}).toBool())
            return IdResult::failure(QStringLiteral("Няма такава сметка на бюджета."));
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE budget_accounts SET iban = ?, source = ? WHERE code = ?"),
                {normalized,
                 QStringLiteral("въведена от %1 на %2").arg(user, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))),
                 code});
        writeAudit(db, user, QStringLiteral("Променена сметка на бюджета „%1“").arg(code), QStringLiteral("budget_account"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// With pendingOnly false the bound 0 makes the first half of the WHERE true and every payment is
// listed; with 1 only those with a NULL exported_at remain. The sort key "exported_at IS NOT NULL"
// is 0 for pending payments, so they come first, the newest id on top in each group. A row with no
// payee or IBAN of its own shows the account's present one.
QList<BudgetPayment> CashAccountService::budgetPayments(bool pendingOnly) const
{
    // The payee and IBAN are those the payment was ordered with: a changed
    // budget account needs a new order, never a silent change of this one.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT p.id, p.account_code, b.name, COALESCE(p.payee, b.payee), COALESCE(p.iban, b.iban), "
                       "p.amount_cents, p.basis, COALESCE(p.created_by, ''), p.created_at, p.exported_at, "
                       "COALESCE(p.approved_by, ''), COALESCE(p.approved2_by, '') "
                       "FROM budget_payments p JOIN budget_accounts b ON b.code = p.account_code "
                       "WHERE (? = 0 OR p.exported_at IS NULL) ORDER BY p.exported_at IS NOT NULL, p.id DESC"),
        {pendingOnly ? 1 : 0});
    QList<BudgetPayment> out;
    while (q.next()) {
        BudgetPayment p;
        p.id = q.value(0).toLongLong();
        p.accountCode = q.value(1).toString();
        p.accountName = q.value(2).toString();
        p.payee = q.value(3).toString();
        p.iban = q.value(4).toString();
        // The column holds whole cents: 12345 is 123.45 EUR.
        p.amount = Money{q.value(5).toLongLong()};
        p.basis = q.value(6).toString();
        p.createdBy = q.value(7).toString();
        p.createdAt = QDateTime::fromString(q.value(8).toString(), Qt::ISODate);
        // A pending payment keeps the default exportedAt.
        if (!q.value(9).isNull())
            p.exportedAt = QDateTime::fromString(q.value(9).toString(), Qt::ISODate);
        p.approvedBy = q.value(10).toString();
        p.approved2By = q.value(11).toString();
        out.append(p);
    }
    return out;
}

IdResult CashAccountService::orderBudgetPayment(const QString &code, Money amount, const QString &basisText) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery account = db.exec(QStringLiteral("SELECT payee, iban FROM budget_accounts WHERE code = ?"), {code});
        if (!account.next())
            return IdResult::failure(QStringLiteral("Изберете за какво е плащането."));
        const QString payee = account.value(0).toString();
        const QString ibanText = iban::normalize(account.value(1).toString());
        if (amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете сума, по-голяма от нула."));
        // Runs of spaces and line breaks shrink to one space before the tests below, so a basis of
        // blanks alone counts as empty and padding does not use up the limit: "  ДДС   05.2024 "
        // counts as 11 characters.
        const QString basis = basisText.simplified();
        if (basis.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете основание: вид на данъка или осигуровката и период."));
        // Exactly 120 characters still pass; 121 are refused.
        if (basis.size() > 120)
            return IdResult::failure(QStringLiteral("Основанието е до 120 знака."));
        if (db.scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM company WHERE id = 1")).toString().trimmed().isEmpty())
            return IdResult::failure(QStringLiteral("Фирмата няма ЕИК. Въведете го в „Файл › Данни за фирмата“: преводът "
                                                    "към НАП го изисква."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO budget_payments (account_code, amount_cents, basis, created_by, payee, iban) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {code, amount.cents, basis, user, payee, ibanText});
        // Read before writeAudit, since any row inserted there on the same connection would
        // replace the last rowid.
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user, QStringLiteral("Наредено плащане към бюджета: %1 EUR, %2").arg(amount.toString(), basis),
                   QStringLiteral("budget_payment"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult CashAccountService::removeBudgetPayment(qint64 id) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        // An id with no row gets this same refusal, as the query asks for a row that both exists
        // and is not exported.
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM budget_payments WHERE id = ? AND exported_at IS NULL)"), {id})
                 .toBool())
            return IdResult::failure(QStringLiteral("Плащането вече е във файл за банката."));
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM budget_payments WHERE id = ?"), {id});
        // The payment's row is deleted, not marked, so the audit entry with its id is what this
        // method leaves of it.
        writeAudit(db, user, QStringLiteral("Отказано плащане към бюджета"), QStringLiteral("budget_payment"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
