// What SAF-T and the data exchange add to the window: their pages of the
// backstage, the SAF-T forms and the review of the account mapping.
#include "services/exchange/SaftService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/exchange/ExchangeViews.h"
#include "views/exchange/SaftForms.h"
#include "views/exchange/SaftViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome saftReviewed(const Context &ctx, const ActionKey &)
{
    const SaftService service(ctx.db, ctx.user, QStringLiteral("Brinmark"), QStringLiteral("1"));
    return ActionOutcome::of(service.setAccountsReviewed(true),
                             QStringLiteral("Съответствието на сметките е отбелязано като прегледано."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool exchangeScreensRegistered = [] {
    const QString area = QStringLiteral("exchange");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // The SAF-T pages come first on the backstage,
    screens.addRouter(area, {QStringLiteral("file")}, 10, [](const ViewKey &key) { return saftBuilder(key.sub); });
    // the data exchange after the automation, before the administration.
    screens.addRouter(area, {QStringLiteral("file")}, 95, [](const ViewKey &key) { return exchangeBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::saftForms());
    catalogue.addSubmission(area, forms::submitSaftForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("saft:reviewed"), saftReviewed);
    return true;
}();

} // namespace

} // namespace tolmo::views
