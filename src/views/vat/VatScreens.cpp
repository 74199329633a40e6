// What VAT adds to the window: its tab and the actions of the filed periods,
// cash accounting and OSS.
#include "services/vat/CashVatService.h"
#include "services/vat/OssService.h"
#include "services/vat/VatService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/vat/VatViews.h"

namespace tolmo::views {

namespace {

ActionOutcome vatFiled(const Context &ctx, const ActionKey &key)
{
    const ActionMonth month = ActionMonth::of(key.field(2));
    const bool filed = key.on(3);
    const VatService service(ctx.db);
    return ActionOutcome::of(
        service.setFiled(month.year, month.month, filed, ctx.user),
        filed ? QStringLiteral("Периодът е отбелязан като подаден. Записите му по ДДС вече не се променят.")
              : QStringLiteral("Отбелязването е отменено."));
}

ActionOutcome cashVatProtocols(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    QStringList skipped;
    const IdResult result = CashVatService(ctx.db, ctx.user).issueProtocols(month.year, month.month, &skipped);
    QString text = QStringLiteral("Издадени са %1 протокола по касова отчетност.").arg(result.id);
    if (!skipped.isEmpty())
        text += QStringLiteral(" Пропуснати са плащанията в подадени данъчни периоди: %1.")
                    .arg(skipped.join(QStringLiteral(", ")));
    return ActionOutcome::of(result, text);
}

ActionOutcome ossRateDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(OssService(ctx.db, ctx.user).removeRate(key.field(2), key.id(3)),
                             QStringLiteral("Ставката е изтрита."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool vatScreensRegistered = [] {
    const QString area = QStringLiteral("vat");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("vat")}, 100, [](const ViewKey &key) { return vatBuilder(key.sub); });
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("vat:filed:"), vatFiled);
    actions.addVerb(area, QStringLiteral("cashvat:protocols"), cashVatProtocols);
    actions.addVerb(area, QStringLiteral("ossrate:delete:"), ossRateDelete);
    return true;
}();

} // namespace

} // namespace tolmo::views
