#include "services/bank/CashAccountService.h"

#include "data/Database.h"
#include "services/common/Identifiers.h"

#include <QVariant>

namespace tolmo {

void CashAccountService::seedDefaults(const Database &db, const QString &ibanText)
{
    const QString normalized = iban::normalize(ibanText);
    // An invalid IBAN would be refused by the bank account form later; the
    // account itself is still wanted, so it is created without one.
    const QVariant boundIban =
        iban::isValid(normalized) ? QVariant(normalized) : QVariant(QMetaType(QMetaType::QString));
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, iban, is_default) "
                           "SELECT 'bank', name, code, ?, 1 FROM accounts WHERE code = '503' AND kind <> 'group'"),
            {boundIban});
    db.exec(QStringLiteral("INSERT OR IGNORE INTO cash_accounts (kind, name, account_code, is_default) "
                           "SELECT 'cash', name, code, 1 FROM accounts WHERE code = '501' AND kind <> 'group'"));
}

} // namespace tolmo
