// What the stock and production add to the window: their tab, their forms and
// actions.
#include "services/stock/ProductionService.h"
#include "services/stock/Warehousing.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/stock/ProductionViews.h"
#include "views/stock/StockForms.h"
#include "views/stock/StockViews.h"

namespace tolmo::views {

namespace {

ActionOutcome recipeLine(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(ProductionService(ctx.db, ctx.user).removeLine(key.idFrom(2)),
                             QStringLiteral("Редът е махнат от рецептата."));
}

ActionOutcome recipeCost(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(ProductionService(ctx.db, ctx.user).removeCost(key.idFrom(2)),
                             QStringLiteral("Редът е махнат от рецептата."));
}

ActionOutcome reservationRelease(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(Warehousing(ctx.db, ctx.user).release(key.idFrom(2)),
                             QStringLiteral("Резервацията е освободена."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool stockScreensRegistered = [] {
    const QString area = QStringLiteral("stock");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("inv")}, 100, [](const ViewKey &key) { return stockBuilder(key.head); });
    // Production after the stock screens.
    screens.addRouter(area, {QStringLiteral("inv")}, 110,
                      [](const ViewKey &key) { return productionBuilder(key.head); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::stockForms());
    catalogue.addForms(area, forms::productionForms());
    catalogue.addSubmission(area, forms::submitStockForm);
    catalogue.addSubmission(area, forms::submitProductionForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("recipe:line:"), recipeLine);
    actions.addVerb(area, QStringLiteral("recipe:cost:"), recipeCost);
    actions.addVerb(area, QStringLiteral("stockreserve:release:"), reservationRelease);
    return true;
}();

} // namespace

} // namespace tolmo::views
