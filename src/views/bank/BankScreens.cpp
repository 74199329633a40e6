// What the bank and the cash desks add to the window: their tab, their forms,
// the payments to the budget and the payment orders.
#include "data/Money.h"
#include "services/bank/BankService.h"
#include "services/bank/CashAccountService.h"
#include "services/ledger/SettlementService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/bank/BankForms.h"
#include "views/bank/BankViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome budgetPaymentDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(CashAccountService(ctx.db, ctx.user).removeBudgetPayment(key.id(2)),
                             QStringLiteral("Плащането е отказано."));
}

// A payment to the budget is approved like a payment order.
ActionOutcome budgetPaymentApprove(const Context &ctx, const ActionKey &key)
{
    const BankService bank(ctx.db, ctx.user);
    const qint64 id = key.id(2);
    const IdResult result = bank.approveBudgetPayment(id);
    return ActionOutcome::of(result,
                             bank.isBudgetPaymentApproved(id)
                                 ? QStringLiteral("Плащането е одобрено и ще влезе в следващия SEPA файл.")
                                 : QStringLiteral("Плащането е одобрено на първо ниво. Чака второ одобрение от друг "
                                                  "потребител."));
}

// "order:doc:42": a payment order for what is left of the payable.
ActionOutcome paymentOrder(const Context &ctx, const ActionKey &key)
{
    const QString itemKey = key.rest(1);
    const IdResult result = BankService(ctx.db, ctx.user).orderPayment(itemKey);
    if (!result.ok())
        return ActionOutcome::failed(result.error);
    const std::optional<OpenItem> item = SettlementService(ctx.db).item(itemKey);
    if (!item)
        return ActionOutcome::done(QStringLiteral("Плащането е наредено."));
    const Money open = item->reversed ? Money{} : item->amount - item->paid;
    return ActionOutcome::done(
        QStringLiteral("Платежно нареждане към %1 за %2 EUR").arg(item->partnerName, open.toString()));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool bankScreensRegistered = [] {
    const QString area = QStringLiteral("bank");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("bank")}, 100, [](const ViewKey &key) { return bankBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::bankForms());
    catalogue.addSubmission(area, forms::submitBankForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("budgetpay:delete:"), budgetPaymentDelete);
    actions.addVerb(area, QStringLiteral("budgetpay:approve:"), budgetPaymentApprove);
    actions.addVerb(area, QStringLiteral("order:"), paymentOrder);
    return true;
}();

} // namespace

} // namespace tolmo::views
