// What the currencies add to the window: currencies and rates on the
// nomenclatures tab, the currency positions among the reports, and their forms.
#include "views/ScreenRegistry.h"
#include "views/currency/CurrencyForms.h"
#include "views/currency/CurrencyViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool currencyScreensRegistered = [] {
    const QString area = QStringLiteral("currency");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // Currencies and rates before the nomenclatures' own screens.
    screens.addRouter(area, {QStringLiteral("nom")}, 50, [](const ViewKey &key) { return currencyBuilder(key.sub); });
    // The currency positions after the attached files, before the reports' own.
    screens.addRouter(area, {QStringLiteral("rep")}, 60,
                      [](const ViewKey &key) { return currencyReportBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::currencyForms());
    catalogue.addSubmission(area, forms::submitCurrencyForm);
    return true;
}();

} // namespace

} // namespace tolmo::views
