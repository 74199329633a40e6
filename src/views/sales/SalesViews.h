#pragma once

#include "services/ledger/SettlementService.h"
#include "views/Table.h"

#include <QString>
#include <QStringList>

namespace tolmo::views {

// The router of the screens of this area: the builder for the head of a "sales" or "buy" view key, module included ("sales.inv"), or an
// empty one for a key the area does not know.
Builder salesBuilder(const QString &head);

// The columns and rows the area's lists share.
inline Column amountCol(const QString &title, int width) { return tableColumn(title, width, 0, true, true); }
inline Row totalRow(const QList<Cell> &cells) { return plainRow(cells, QStringLiteral("total")); }
inline Row salesSectionRow(const QList<Cell> &cells) { return plainRow(cells, QStringLiteral("section")); }
inline QList<Cell> blanks(int n) { return QList<Cell>(n); }
// The record id a view key names after its head; 0 when it names none.
inline qint64 argId(const Context &ctx)
{
    bool ok = false;
    const qint64 id = ctx.arg.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

Table invoiceJournalView(const Context &ctx, bool sales);
Table receivablesView(const Context &ctx);
Table payablesView(const Context &ctx);
// The open items of a side beside the ledger balances of the accounts they
// stand on, one chip per account (sub-accounts of 411 and 401 included).
QList<Chip> controlAccountChips(const Context &ctx, SettlementSide side, const QList<OpenItem> &items);
Table receivablesAgeingView(const Context &ctx);
Table payablesAgeingView(const Context &ctx);
Table lateInterestView(const Context &ctx);
Table tradeListView(const Context &ctx, const QStringList &kinds, const QString &title, const QString &subtitle);
Table quotesView(const Context &ctx);
Table salesOrdersView(const Context &ctx);
Table purchaseOrdersView(const Context &ctx);
Table tradeDocView(const Context &ctx);
// The card of an order to a supplier, in the module "buy".
Table purchaseOrderCardView(const Context &ctx);
Table priceListsView(const Context &ctx);
Table subscriptionsView(const Context &ctx);
Table paymentTermsView(const Context &ctx);
// Employees' balances on 422 and the expense reports of the period (hr.ao).
Table accountableView(const Context &ctx);

} // namespace tolmo::views
