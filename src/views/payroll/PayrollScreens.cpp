// What the personnel and the payroll add to the window: their tab with the
// declarations, their forms and actions.
#include "services/payroll/DeclarationService.h"
#include "services/payroll/HrService.h"
#include "services/payroll/PayrollService.h"
#include "views/ActionRegistry.h"
#include "views/Actions.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/payroll/DeclarationViews.h"
#include "views/payroll/PayrollForms.h"
#include "views/payroll/PayrollViews.h"
#include "services/common/CountText.h"

namespace tolmo::views {

namespace {

ActionOutcome declarationPayments(const Context &ctx, const ActionKey &key)
{
    const ActionMonth month = ActionMonth::of(key.rest(1));
    const IdResult result = DeclarationService(ctx.db, ctx.user).orderPayments(month.year, month.month);
    return ActionOutcome::of(
        result, forCount(result.id, QStringLiteral("Наредено е 1 плащане към бюджета. То влиза в следващия SEPA файл за банката."),
                         QStringLiteral("Наредени са %1 плащания към бюджета. Те влизат в следващия SEPA файл за банката.")
                             .arg(result.id)));
}

ActionOutcome employmentUnsend(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(DeclarationService(ctx.db, ctx.user).unmarkSent(key.id(2), key.number(3), key.id(4)),
                             QStringLiteral("Записът отново чака подаване."));
}

// "absence:delete:7" and "payentry:delete:7": at once, without a question;
// the month of a posted payroll keeps them.
ActionOutcome absenceDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(HrService(ctx.db, ctx.user).removeAbsence(key.idFrom(2)),
                             QStringLiteral("Записът е изтрит."));
}

ActionOutcome payEntryDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(HrService(ctx.db, ctx.user).removeEntry(key.idFrom(2)),
                             QStringLiteral("Записът е изтрит."));
}

ActionOutcome incomeElsewhereDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(HrService(ctx.db, ctx.user).removeIncomeElsewhere(key.idFrom(2)), QStringLiteral("Записът е изтрит."));
}

ActionOutcome payrollPost(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    const Payroll payroll = PayrollService(ctx.db, ctx.user).payroll(month.year, month.month);
    if (payroll.documentId < 1)
        return ActionOutcome::failed(QStringLiteral("Първо изчислете ведомостта."));
    if (payroll.posted)
        return ActionOutcome::failed(QStringLiteral("Ведомостта вече е осчетоводена."));
    // Posted as any document is, with the same sentence.
    bool posted = false;
    const QString text = runAction(ctx, QStringLiteral("post:%1").arg(payroll.documentId), &posted);
    return ActionOutcome{text, posted};
}

ActionOutcome payrollPrepare(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    return ActionOutcome::of(PayrollService(ctx.db, ctx.user).prepare(month.year, month.month),
                             QStringLiteral("Ведомостта е изчислена като чернова. Проверете я и я осчетоводете."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool payrollScreensRegistered = [] {
    const QString area = QStringLiteral("payroll");
    ScreenRegistry &screens = ScreenRegistry::instance();
    screens.addRouter(area, {QStringLiteral("hr")}, 100, [](const ViewKey &key) { return payrollBuilder(key.head); });
    // The declarations after the personnel and payroll screens.
    screens.addRouter(area, {QStringLiteral("hr")}, 110,
                      [](const ViewKey &key) { return declarationBuilder(key.head); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::payrollForms());
    catalogue.addForms(area, forms::declarationForms());
    catalogue.addSubmission(area, forms::submitPayrollForm);
    catalogue.addSubmission(area, forms::submitDeclarationForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("declpay:"), declarationPayments);
    actions.addVerb(area, QStringLiteral("etz:unsend:"), employmentUnsend);
    actions.addVerb(area, QStringLiteral("absence:delete:"), absenceDelete);
    actions.addVerb(area, QStringLiteral("payentry:delete:"), payEntryDelete);
    actions.addVerb(area, QStringLiteral("elsewhere:delete:"), incomeElsewhereDelete);
    actions.addVerb(area, QStringLiteral("payroll:post"), payrollPost);
    actions.addVerb(area, QStringLiteral("payroll:prepare"), payrollPrepare);
    return true;
}();

} // namespace

} // namespace tolmo::views
