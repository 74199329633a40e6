#include "services/stock/ItemFacts.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/stock/StockService.h"

#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

ItemFacts itemFacts(const Database &db, qint64 itemId)
{
    ItemFacts facts;
    if (itemId < 1)
        return facts;
    // Asked for every item line of every document posted.
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT kind, name, unit, account_code, COALESCE(income_account, ''), "
                                                    "COALESCE(expense_account, ''), COALESCE(sale_price_micros, 0), "
                                                    "COALESCE(purchase_price_micros, 0), remote_service FROM stock_items "
                                                    "WHERE id = ?"))
                       .run({itemId});
    if (!q.next()) {
        q.finish();
        return facts;
    }
    facts.found = true;
    facts.goods = isGoodsKind(q.value(0).toString());
    facts.name = q.value(1).toString();
    facts.unit = q.value(2).toString();
    facts.stockAccount = q.value(3).toString();
    facts.incomeAccount = q.value(4).toString();
    facts.expenseAccount = q.value(5).toString();
    facts.salePrice = Decimal{q.value(6).toLongLong()};
    facts.purchasePrice = Decimal{q.value(7).toLongLong()};
    facts.remoteService = !facts.goods && q.value(8).toLongLong() == 1;
    q.finish();
    return facts;
}

} // namespace tolmo
