// What the documents add to the window's actions: posting, the periods,
// recurring templates, numbering, the account map and the deletion of rules,
// templates and opening balances. Their screens (journal, preview) are the
// window's own.
#include "data/DocumentRepository.h"
#include "services/documents/AccountMapService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/NumberingService.h"
#include "services/documents/PostingRuleService.h"
#include "services/documents/TemplateService.h"
#include "services/ledger/OpeningBalanceService.h"
#include "services/ledger/PeriodService.h"
#include "services/vat/OssService.h"
#include "views/ActionRegistry.h"

namespace tolmo::views {

namespace {

ActionOutcome rangeActive(const Context &ctx, const ActionKey &key)
{
    const bool on = key.on(3);
    return ActionOutcome::of(NumberingService(ctx.db, ctx.user).setRangeActive(key.id(2), on),
                             on ? QStringLiteral("Серията е включена.") : QStringLiteral("Серията е изключена."));
}

ActionOutcome accountMapDelete(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(AccountMapService(ctx.db, ctx.user).removeMap(key.id(2)),
                             QStringLiteral("Съответствието е изтрито."));
}

ActionOutcome postDocument(const Context &ctx, const ActionKey &key)
{
    const qint64 id = key.idFrom(1);
    DocumentService service(ctx.db, ctx.user, PostingAccounts::standard());
    const IdResult result = service.post(id);
    if (!result.ok())
        return ActionOutcome::failed(result.error);
    const std::optional<Document> posted = service.repository.load(id);
    if (!posted)
        return ActionOutcome::done(QStringLiteral("Документът е осчетоводен."));
    // A back-dated sale may put later sales past the threshold of distance
    // sales: the accountant learns which and what to do.
    const QString notice = OssService(ctx.db, ctx.user).displacedNotice(id);
    return ActionOutcome::done(QStringLiteral("Осчетоводен %1").arg(posted->reference())
                               + (notice.isEmpty() ? QString() : QStringLiteral(". ") + notice));
}

ActionOutcome closePeriod(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    return ActionOutcome::of(
        PeriodService(ctx.db, ctx.user).close(month.year, month.month),
        QStringLiteral("Приключен и заключен период %1").arg(periodLabel(month.year, month.month)));
}

// "reopen:" and a month reopens that month; any other key that starts with
// "reopen" reopens the current period.
ActionOutcome reopenPeriod(const Context &ctx, const ActionKey &key)
{
    const ActionMonth month =
        key.text.startsWith(QLatin1String("reopen:")) ? ActionMonth::of(key.rest(1)) : ActionMonth::period(ctx);
    return ActionOutcome::of(PeriodService(ctx.db, ctx.user).reopen(month.year, month.month),
                             QStringLiteral("Отключен период %1").arg(periodLabel(month.year, month.month)));
}

ActionOutcome recurringTemplates(const Context &ctx, const ActionKey &)
{
    const ActionMonth month = ActionMonth::period(ctx);
    QString error;
    const QList<qint64> created = TemplateService(ctx.db, ctx.user).runRecurring(month.year, month.month, &error);
    if (!created.isEmpty())
        return ActionOutcome::done(QStringLiteral("Създадени %1 чернови от периодични шаблони.%2")
                                       .arg(QString::number(created.size()),
                                            error.isEmpty() ? QString() : QStringLiteral(" Грешка: ") + error));
    if (error.isEmpty())
        return ActionOutcome::done(QStringLiteral("Всички периодични операции за месеца са създадени."));
    return ActionOutcome::failed(error);
}

IdResult removeRule(const Context &ctx, qint64 id)
{
    return PostingRuleService(ctx.db, ctx.user).remove(id);
}

IdResult removeOpening(const Context &ctx, qint64 id)
{
    return OpeningBalanceService(ctx.db, ctx.user).remove(id);
}

IdResult removeTemplate(const Context &ctx, qint64 id)
{
    return TemplateService(ctx.db, ctx.user).remove(id);
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool documentScreensRegistered = [] {
    const QString area = QStringLiteral("documents");
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("range:active:"), rangeActive);
    actions.addVerb(area, QStringLiteral("accmap:delete:"), accountMapDelete);
    actions.addVerb(area, QStringLiteral("post:"), postDocument);
    actions.addVerb(area, QStringLiteral("close"), closePeriod);
    actions.addVerb(area, QStringLiteral("reopen"), reopenPeriod);
    actions.addVerb(area, QStringLiteral("templates:recurring"), recurringTemplates);
    actions.addDeletion(area, QStringLiteral("rule"), removeRule);
    actions.addDeletion(area, QStringLiteral("opening"), removeOpening);
    actions.addDeletion(area, QStringLiteral("template"), removeTemplate);
    return true;
}();

} // namespace

} // namespace tolmo::views
