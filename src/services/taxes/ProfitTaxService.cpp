#include "services/taxes/ProfitTaxService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

const QString closeRight = QStringLiteral("fs.close");

// An account that entries can be posted to: it exists, is active and is
// not a group of other accounts.
bool isPostableAccount(const Database &db, const QString &code)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT kind, active FROM accounts WHERE code = ?"), {code});
    return query.next() && query.value(0).toString() != QLatin1String("group") && query.value(1).toInt() == 1;
}

} // namespace

ProfitTaxService::ProfitTaxService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult ProfitTaxService::removeAdjustment(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM tax_adjustments WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито преобразуване на резултата"), QStringLiteral("tax_adjustment"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ProfitTaxService::setExpenseAccount(const QString &account, const QString &kind) const
{
    try {
        const QString refusal = access::denied(db, user, closeRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!kind.isEmpty()) {
            const bool knownKind = kind == QLatin1String("representative") || kind == QLatin1String("social")
                || kind == QLatin1String("personal_use");
            if (!knownKind || !isPostableAccount(db, account))
                return IdResult::failure(
                    QStringLiteral("Изберете сметка, по която се осчетоводява, и вида на разходите по нея."));
        }
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM tax_expense_accounts WHERE account_code = ?"), {account});
        if (!kind.isEmpty())
            db.exec(QStringLiteral("INSERT INTO tax_expense_accounts (account_code, kind) VALUES (?, ?)"),
                    {account, kind});
        writeAudit(db, user,
                   (kind.isEmpty() ? QStringLiteral("Сметка %1 вече не е с данък върху разходите")
                                   : QStringLiteral("Сметка %1 е с данък върху разходите"))
                       .arg(account),
                   QStringLiteral("tax_expense_account"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
