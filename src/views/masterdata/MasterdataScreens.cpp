// What the nomenclatures add to the window: their tab and its forms.
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/masterdata/LedgerSetupForms.h"
#include "views/masterdata/NomenclatureViews.h"

namespace tolmo::views {

namespace {

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool masterdataScreensRegistered = [] {
    const QString area = QStringLiteral("masterdata");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("nom")}, 100,
                      [](const ViewKey &key) { return nomenclatureBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::ledgerSetupForms());
    catalogue.addSubmission(area, forms::submitLedgerSetupForm);
    return true;
}();

} // namespace

} // namespace tolmo::views
