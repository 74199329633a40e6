// What the sales and purchases add to the window: their two tabs, the
// accountable persons and the payment terms shown on other tabs, their forms
// and actions.
#include "services/sales/ReceivablesService.h"
#include "services/sales/TradeService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/sales/SalesForms.h"
#include "views/sales/SalesViews.h"

namespace tolmo::views {

namespace {

ActionOutcome tradeConvert(const Context &ctx, const ActionKey &key)
{
    const TradeService service(ctx.db, ctx.user);
    const IdResult result = service.convert(key.id(2), key.field(3));
    if (!result.ok())
        return ActionOutcome::failed(result.error);
    // The conversion stands even when the new document cannot be read back.
    const std::optional<TradeDoc> created = service.load(result.id);
    if (!created)
        return ActionOutcome::done(QStringLiteral("Създаден е нов документ."));
    return ActionOutcome::done(QStringLiteral("Създадена е %1.").arg(created->reference().toLower()));
}

ActionOutcome tradeStatus(const Context &ctx, const ActionKey &key)
{
    const QString status = key.field(3);
    return ActionOutcome::of(TradeService(ctx.db, ctx.user).setStatus(key.id(2), status),
                             QStringLiteral("Документът е отбелязан като „%1“.").arg(TradeService::statusName(status)));
}

ActionOutcome paymentApprove(const Context &ctx, const ActionKey &key)
{
    bool fullyApproved = false;
    const ReceivablesService receivables(ctx.db, ctx.user);
    const qint64 id = key.id(2);
    const IdResult result = receivables.approve(id);
    if (result.ok())
        fullyApproved = receivables.isApproved(id);
    return ActionOutcome::of(
        result, fullyApproved ? QStringLiteral("Плащането е одобрено и ще влезе в следващия SEPA файл.")
                              : QStringLiteral("Плащането е одобрено на първо ниво. Чака второ одобрение от друг "
                                               "потребител."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool salesScreensRegistered = [] {
    const QString area = QStringLiteral("sales");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // Accountable persons are receivables.
    screens.addScreen(area, QStringLiteral("hr.ao"), accountableView);
    // Payment terms are the sales area's.
    screens.addScreen(area, QStringLiteral("nom.pt"), paymentTermsView);
    // The sales and purchases tabs, told apart by the module of the head.
    screens.addRouter(area, {QStringLiteral("sales"), QStringLiteral("buy")}, 100,
                      [](const ViewKey &key) { return salesBuilder(key.head); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::salesForms());
    catalogue.addSubmission(area, forms::submitSalesForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("trade:convert:"), tradeConvert);
    actions.addVerb(area, QStringLiteral("trade:status:"), tradeStatus);
    actions.addVerb(area, QStringLiteral("payorder:approve:"), paymentApprove);
    return true;
}();

} // namespace

} // namespace tolmo::views
