// What the administration adds to the window: the backstage pages of the file
// tab, the forms of users, roles, security, backups and personal data, and
// their actions.
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"
#include "services/admin/SecurityService.h"
#include "services/admin/UserService.h"
#include "services/common/Access.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/admin/AdminForms.h"
#include "views/admin/FileViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

// ---- the verbs ----

ActionOutcome setRight(const Context &ctx, const ActionKey &key)
{
    const QString role = key.field(1);
    const QString right = key.field(2);
    const bool allowed = key.on(3);
    return ActionOutcome::of(
        RoleService(ctx.db, ctx.user).setRight(role, right, allowed),
        QStringLiteral("%1: %2").arg(access::rightTitle(right),
                                     allowed ? QStringLiteral("разрешено") : QStringLiteral("забранено")));
}

ActionOutcome gdprDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(GdprService(ctx.db, ctx.user).removeActivity(key.idFrom(2)),
                             QStringLiteral("Дейността е изтрита от регистъра."));
}

ActionOutcome diskNotice(const Context &ctx, const ActionKey &key)
{
    const bool on = key.text.endsWith(QLatin1String(":1"));
    return ActionOutcome::of(SecurityService(ctx.db, ctx.user).setDiskNotice(on),
                             on ? QStringLiteral("Напомнянето е включено.")
                                : QStringLiteral("Напомнянето е изключено."));
}

// The reload that follows a success runs every check again.
ActionOutcome integrityRepair(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(IntegrityService(ctx.db).repair(key.rest(1), ctx.user),
                             QStringLiteral("Поправено. Проверката е пусната отново."));
}

ActionOutcome userUnlock(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(UserService(ctx.db, ctx.user).unlock(key.idFrom(2)),
                             QStringLiteral("Профилът е отключен."));
}

ActionOutcome roleDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(RoleService(ctx.db, ctx.user).remove(key.rest(2)), QStringLiteral("Ролята е изтрита."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool adminScreensRegistered = [] {
    const QString area = QStringLiteral("admin");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // The file tab is the administration's own.
    screens.addRouter(area, {QStringLiteral("file")}, 100, [](const ViewKey &key) { return fileBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::backupForms());
    catalogue.addForms(area, forms::privacyForms());
    catalogue.addForms(area, forms::adminForms());
    catalogue.addSubmission(area, forms::submitBackupForm);
    catalogue.addSubmission(area, forms::submitPrivacyForm);
    catalogue.addSubmission(area, forms::submitAdminForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("right:"), setRight);
    actions.addVerb(area, QStringLiteral("gdprreg:delete:"), gdprDelete);
    actions.addVerb(area, QStringLiteral("security:diskNotice:"), diskNotice);
    actions.addVerb(area, QStringLiteral("repair:"), integrityRepair);
    actions.addVerb(area, QStringLiteral("user:unlock:"), userUnlock);
    actions.addVerb(area, QStringLiteral("delete:role:"), roleDelete);
    return true;
}();

} // namespace

} // namespace tolmo::views
