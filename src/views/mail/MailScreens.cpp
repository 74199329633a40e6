// What the mail adds to the window: its forms.
#include "views/forms/FormRegistry.h"
#include "views/mail/MailForms.h"

namespace tolmo::views {

namespace {

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool mailScreensRegistered = [] {
    const QString area = QStringLiteral("mail");
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::mailForms());
    catalogue.addSubmission(area, forms::submitMailForm);
    return true;
}();

} // namespace

} // namespace tolmo::views
