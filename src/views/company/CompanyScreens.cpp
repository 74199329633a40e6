// What the company adds to the window: the forms of the company, its legal
// parameters, the submitter and the roles, and the actions on the legal
// parameters.
#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "views/ActionRegistry.h"
#include "views/company/CompanyForms.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome legalApplyBundled(const Context &ctx, const ActionKey &)
{
    const IdResult result = LegalParamService(ctx.db, ctx.user).apply(LegalParamService::bundledPackage());
    return ActionOutcome::of(result, QStringLiteral("Приложени са %1 стойности от пакета.").arg(result.id));
}

// "delete:legal:" key "@" ISO date: the key is the text before the first "@".
ActionOutcome legalDelete(const Context &ctx, const ActionKey &key)
{
    const QString text = key.rest(2);
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const QString parameter = at < 0 ? text : text.left(at);
    const QDate validFrom = at < 0 ? QDate() : fromIsoDate(text.mid(at + 1));
    return ActionOutcome::of(LegalParamService(ctx.db, ctx.user).remove(parameter, validFrom),
                             QStringLiteral("Стойността е изтрита."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool companyScreensRegistered = [] {
    const QString area = QStringLiteral("company");
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::companyForms());
    catalogue.addSubmission(area, forms::submitCompanyForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("legal:applyBundled"), legalApplyBundled);
    actions.addVerb(area, QStringLiteral("delete:legal:"), legalDelete);
    return true;
}();

} // namespace

} // namespace tolmo::views
