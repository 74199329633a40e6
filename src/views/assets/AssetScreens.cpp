// What the fixed assets add to the window: their tab, the asset card's forms,
// the count and the monthly depreciation.
#include "services/assets/AssetLife.h"
#include "services/assets/AssetService.h"
#include "services/ledger/PeriodService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/assets/AssetForms.h"
#include "views/assets/AssetViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome assetCountMark(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(AssetLife(ctx.db, ctx.user).mark(key.id(2), key.id(3), key.on(4), QString()),
                             QStringLiteral("Отбелязано."));
}

ActionOutcome assetsAccrue(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    const AssetService assets(ctx.db, ctx.user);
    const QStringList unbooked = assets.unbookedDue(month.year, month.month, assets.dueIn(month.year, month.month));
    QString done = QStringLiteral("Амортизациите за %1 са начислени.").arg(periodLabel(month.year, month.month));
    if (!unbooked.isEmpty())
        done += QStringLiteral(" Стойността на %1 не е осчетоводена по сметката на актива: осчетоводете "
                               "придобиването или поправете регистъра.")
                    .arg(unbooked.join(QStringLiteral(", ")));
    return ActionOutcome::of(assets.accrue(month.year, month.month, true), done);
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool assetScreensRegistered = [] {
    const QString area = QStringLiteral("assets");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("fa")}, 100, [](const ViewKey &key) { return assetsBuilder(key.head); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::assetForms());
    catalogue.addSubmission(area, forms::submitAssetForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("assetcount:mark:"), assetCountMark);
    actions.addVerb(area, QStringLiteral("assets:accrue"), assetsAccrue);
    return true;
}();

} // namespace

} // namespace tolmo::views
