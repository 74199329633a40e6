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

// "oss:filed:2026-1:1": the OSS return of a quarter filed, or ":0" not.
ActionOutcome ossFiled(const Context &ctx, const ActionKey &key)
{
    const ActionMonth quarter = ActionMonth::of(key.field(2));
    const bool filed = key.on(3);
    return ActionOutcome::of(OssService(ctx.db, ctx.user).setFiled(quarter.year, quarter.month, filed),
                             filed ? QStringLiteral("Справката по OSS е отбелязана като подадена. По-късните продажби и "
                                                    "известия за тримесечието влизат в следващата като корекции.")
                                   : QStringLiteral("Отбелязването е отменено."));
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
    actions.addVerb(area, QStringLiteral("oss:filed:"), ossFiled);
    return true;
}();

} // namespace

} // namespace tolmo::views
