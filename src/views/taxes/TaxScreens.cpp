// What the taxes add to the window: the profit tax, its advances, the tax on
// expenses and the tax withheld on the statements tab, the tax forms (VAT deals
// among them) and actions.
#include "services/taxes/ProfitTaxService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/taxes/TaxForms.h"
#include "views/taxes/TaxViews.h"

namespace tolmo::views {

namespace {

ActionOutcome taxAdjustmentDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(ProfitTaxService(ctx.db, ctx.user).removeAdjustment(key.idFrom(2)),
                             QStringLiteral("Преобразуването е изтрито."));
}

ActionOutcome taxExpenseRemove(const Context &ctx, const ActionKey &key)
{
    const QString account = key.rest(2);
    return ActionOutcome::of(ProfitTaxService(ctx.db, ctx.user).setExpenseAccount(account, QString()),
                             QStringLiteral("Сметка %1 вече не се облага с данък върху разходите.").arg(account));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool taxScreensRegistered = [] {
    const QString area = QStringLiteral("taxes");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // The taxes of the year with the statements.
    screens.addScreen(area, QStringLiteral("fs.tx"), profitTaxView);
    screens.addScreen(area, QStringLiteral("fs.ta"), taxAdvancesView);
    screens.addScreen(area, QStringLiteral("fs.te"), expenseTaxView);
    screens.addScreen(area, QStringLiteral("fs.wh"), withholdingView);
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::taxForms());
    catalogue.addSubmission(area, forms::submitTaxForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("taxadj:delete:"), taxAdjustmentDelete);
    actions.addVerb(area, QStringLiteral("taxexp:remove:"), taxExpenseRemove);
    return true;
}();

} // namespace

} // namespace tolmo::views
