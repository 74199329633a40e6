// What the deferrals add to the window: loans on the bank tab, deferrals and
// accruals with the statements, their forms and actions.
#include "services/deferrals/DeferralService.h"
#include "services/deferrals/LoanService.h"
#include "services/ledger/PeriodService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/deferrals/DeferralForms.h"
#include "views/deferrals/DeferralViews.h"
#include "views/deferrals/LoanViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome deferralsRun(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    return ActionOutcome::of(DeferralService(ctx.db, ctx.user).run(month.year, month.month, true),
                             QStringLiteral("Разсрочените разходи и приходи за %1 са признати с мемориален ордер.")
                                 .arg(periodLabel(month.year, month.month)));
}

IdResult removeLoan(const Context &ctx, qint64 id)
{
    return LoanService(ctx.db, ctx.user).remove(id);
}

IdResult removeDeferral(const Context &ctx, qint64 id)
{
    return DeferralService(ctx.db, ctx.user).remove(id);
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool deferralScreensRegistered = [] {
    const QString area = QStringLiteral("deferrals");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // Loans before the bank's own screens.
    screens.addRouter(area, {QStringLiteral("bank")}, 50, [](const ViewKey &key) { return loanBuilder(key.sub); });
    // Deferrals and accruals after the year end, before the statements' own.
    screens.addRouter(area, {QStringLiteral("fs")}, 50, [](const ViewKey &key) { return deferralBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::deferralForms());
    catalogue.addSubmission(area, forms::submitDeferralForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("deferrals:run"), deferralsRun);
    actions.addDeletion(area, QStringLiteral("loan"), removeLoan);
    actions.addDeletion(area, QStringLiteral("deferral"), removeDeferral);
    return true;
}();

} // namespace

} // namespace tolmo::views
