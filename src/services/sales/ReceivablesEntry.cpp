#include "services/sales/ReceivablesService.h"

#include "data/Database.h"
#include "services/ledger/ChartService.h"

namespace tolmo {

QDate ReceivablesService::dueDate(qint64 partnerId, const QDate &date) const
{
    if (!date.isValid())
        return {};
    const QVariant days = db.scalar(QStringLiteral("SELECT t.days FROM partners p JOIN payment_terms t "
                                                   "ON t.id = p.payment_term_id WHERE p.id = ?"),
                                    {partnerId});
    return date.addDays(days.isValid() && !days.isNull() ? days.toLongLong() : 30);
}

IdResult ReceivablesService::ensureAccountableAccount() const
{
    try {
        if (accountExists(db, QStringLiteral("422")))
            return IdResult::success();
        // Changing the chart is a right of its own: the account is made as
        // the user who asked for it, and refused like any other new account.
        AccountInput input;
        input.code = QStringLiteral("422");
        input.name = QStringLiteral("Подотчетни лица");
        input.kind = QStringLiteral("active_passive");
        input.analytics = QStringLiteral("по служители");
        return ChartService(db, user).save(input, true);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
