#include "services/bank/CashAccountService.h"

#include "data/Database.h"

#include <QSqlQuery>

namespace tolmo {

QList<CashAccount> CashAccountService::accounts(const QString &kind, bool activeOnly) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT id, kind, name, account_code, currency, COALESCE(iban, ''), COALESCE(bic, ''), "
                       "COALESCE(bank_name, ''), cash_limit_cents, COALESCE(fee_account, ''), "
                       "COALESCE(settle_account_id, 0), is_default, active FROM cash_accounts "
                       "WHERE (COALESCE(?, '') = '' OR kind = ?) AND (? = 0 OR active = 1) "
                       "ORDER BY CASE kind WHEN 'bank' THEN 0 WHEN 'cash' THEN 1 ELSE 2 END, kind, "
                       "is_default DESC, account_code"),
        {kind, kind, activeOnly ? 1 : 0});
    QList<CashAccount> list;
    while (q.next()) {
        CashAccount a;
        a.id = q.value(0).toLongLong();
        a.kind = q.value(1).toString();
        a.name = q.value(2).toString();
        a.account = q.value(3).toString();
        a.currency = q.value(4).toString();
        a.iban = q.value(5).toString();
        a.bic = q.value(6).toString();
        a.bankName = q.value(7).toString();
        if (!q.value(8).isNull())
            a.cashLimitCents = q.value(8).toLongLong();
        a.feeAccount = q.value(9).toString();
        a.settleAccountId = q.value(10).toLongLong();
        a.isDefault = q.value(11).toInt() != 0;
        a.active = q.value(12).toInt() != 0;
        list.append(a);
    }
    return list;
}

} // namespace tolmo
