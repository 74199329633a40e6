// What the reports add to the window: their tab, projects and cost allocation
// on the nomenclatures tab, their forms and actions.
#include "services/reports/AllocationService.h"
#include "services/reports/ProjectService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/reports/ProjectViews.h"
#include "views/reports/ReportForms.h"
#include "views/reports/ReportViews.h"

namespace tolmo::views {

namespace {

ActionOutcome budgetLineDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(ProjectService(ctx.db, ctx.user).removeBudgetLine(key.idFrom(2)),
                             QStringLiteral("Бюджетното перо е изтрито."));
}

ActionOutcome allocationRuleDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(AllocationService(ctx.db, ctx.user).remove(key.idFrom(2)),
                             QStringLiteral("Правилото е изтрито."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool reportScreensRegistered = [] {
    const QString area = QStringLiteral("reports");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // Projects and cost allocation on the nomenclatures tab.
    screens.addScreen(area, QStringLiteral("nom.prj"), projectsView);
    screens.addScreen(area, QStringLiteral("nom.alc"), allocationRulesView);
    screens.addRouter(area, {QStringLiteral("rep")}, 100, [](const ViewKey &key) { return reportBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::reportForms());
    catalogue.addSubmission(area, forms::submitReportForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("budgetline:delete:"), budgetLineDelete);
    actions.addVerb(area, QStringLiteral("allocrule:delete:"), allocationRuleDelete);
    return true;
}();

} // namespace

} // namespace tolmo::views
