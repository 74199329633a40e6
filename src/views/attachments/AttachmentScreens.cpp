// What the attached files add to the window: their screens among the reports,
// their forms and their destruction.
#include "services/attachments/AttachmentService.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/attachments/AttachmentForms.h"
#include "views/attachments/AttachmentViews.h"
#include "views/forms/FormRegistry.h"

namespace tolmo::views {

namespace {

// "att:destroy:7": the content goes, the record and its audit stay.
ActionOutcome attachmentDestroy(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(AttachmentService(ctx.db, ctx.user).destroy(key.idFrom(2), ctx.today),
                             QStringLiteral("Файлът е унищожен. Записът за него остава."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool attachmentScreensRegistered = [] {
    const QString area = QStringLiteral("attachments");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // The attached files and their keeping periods, before the reports' own.
    screens.addRouter(area, {QStringLiteral("rep")}, 40, [](const ViewKey &key) { return attachmentBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::attachmentForms());
    catalogue.addSubmission(area, forms::submitAttachmentForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("att:destroy:"), attachmentDestroy);
    return true;
}();

} // namespace

} // namespace tolmo::views
