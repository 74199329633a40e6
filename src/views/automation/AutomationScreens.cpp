// What the automation adds to the window: rules, notices, planned tasks, the
// month end and the anomalies on four tabs, with their forms and actions.
#include "services/automation/AnomalyService.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/MonthEndService.h"
#include "services/automation/NotificationService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/automation/AutomationForms.h"
#include "views/automation/AutomationViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

// "monthend:run:2026-3" makes drafts, "monthend:post:2026-3" posts.
ActionOutcome monthEndRun(const Context &ctx, const ActionKey &key)
{
    const QString mode = key.field(1);
    if (mode != QLatin1String("run") && mode != QLatin1String("post"))
        return ActionOutcome::unknown();
    const ActionMonth month = ActionMonth::of(key.rest(2));
    QStringList lines;
    const IdResult result =
        MonthEndService(ctx.db, ctx.user).run(month.year, month.month, mode == QLatin1String("post"), &lines);
    return result.ok() ? ActionOutcome::done(lines.join(QStringLiteral(" · "))) : ActionOutcome::failed(result.error);
}

ActionOutcome anomalyAck(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(AnomalyService(ctx.db, ctx.user).acknowledge(key.field(2), key.rest(3)),
                             QStringLiteral("Отбелязана като прегледана."));
}

ActionOutcome anomalyReset(const Context &ctx, const ActionKey &)
{
    return ActionOutcome::of(AnomalyService(ctx.db, ctx.user).forgetAcknowledged(),
                             QStringLiteral("Прегледаните аномалии се показват отново."));
}

// Reminders are the company's shared note list: no right, no audit.
ActionOutcome reminderDone(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(NotificationService(ctx.db, ctx.user).setDone(key.idFrom(2), true),
                             QStringLiteral("Напомнянето е отбелязано."));
}

ActionOutcome reminderDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(NotificationService(ctx.db, ctx.user).removeReminder(key.idFrom(2)),
                             QStringLiteral("Напомнянето е изтрито."));
}

ActionOutcome docRuleDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(DocRuleService(ctx.db, ctx.user).remove(key.idFrom(2)),
                             QStringLiteral("Правилото е изтрито."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool automationScreensRegistered = [] {
    const QString area = QStringLiteral("automation");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // Before the tabs' own routers, after the other areas that add screens.
    screens.addRouter(area,
                      {QStringLiteral("nom"), QStringLiteral("file"), QStringLiteral("fs"), QStringLiteral("rep")}, 90,
                      [](const ViewKey &key) { return automationBuilder(key.head); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::automationForms());
    catalogue.addSubmission(area, forms::submitAutomationForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("monthend:"), monthEndRun);
    actions.addVerb(area, QStringLiteral("anomaly:ack:"), anomalyAck);
    actions.addVerb(area, QStringLiteral("anomaly:reset"), anomalyReset);
    actions.addVerb(area, QStringLiteral("reminder:done:"), reminderDone);
    actions.addVerb(area, QStringLiteral("reminder:delete:"), reminderDelete);
    actions.addVerb(area, QStringLiteral("docrule:delete:"), docRuleDelete);
    return true;
}();

} // namespace

} // namespace tolmo::views
