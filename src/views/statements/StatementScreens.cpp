// What the financial statements add to the window: their tab with the year end,
// their forms, the second book and the closing of the year.
#include "services/statements/BookService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/StatementForms.h"
#include "views/ActionRegistry.h"
#include "views/ScreenRegistry.h"
#include "views/forms/FormRegistry.h"
#include "views/statements/StatementViews.h"
#include "views/statements/StatementsForms.h"
#include "services/common/CountText.h"

namespace tolmo::views {

namespace {

ActionOutcome secondBook(const Context &ctx, const ActionKey &key)
{
    const BookService service(ctx.db, ctx.user);
    const QString operation = key.field(1);
    const QString number = key.rest(2);
    if (operation == QLatin1String("on"))
        return ActionOutcome::of(service.setKept(true),
                                 QStringLiteral("Втората книга по %1 е включена.").arg(service.secondBasis()));
    if (operation == QLatin1String("off"))
        return ActionOutcome::of(service.setKept(false), QStringLiteral("Втората книга е изключена."));
    if (operation == QLatin1String("close")) {
        const int year = ActionKey::intOf(number);
        return ActionOutcome::of(service.closeYear(year),
                                 QStringLiteral("%1 г. е приключена във втората книга.").arg(year));
    }
    if (operation == QLatin1String("reverse"))
        return ActionOutcome::of(service.reverse(ActionKey::idOf(number)), QStringLiteral("Корекцията е сторнирана."));
    return ActionOutcome::unknown();
}

ActionOutcome formsShort(const Context &ctx, const ActionKey &)
{
    const StatementForms forms(ctx.db, ctx.user);
    const bool wasShort = forms.shortForm();
    return ActionOutcome::of(forms.setShortForm(!wasShort),
                             wasShort ? QStringLiteral("Отчетите се показват в пълната си форма.")
                                      : QStringLiteral("Отчетите се показват по раздели и групи."));
}

ActionOutcome formMapRemove(const Context &ctx, const ActionKey &key)
{
    return ActionOutcome::of(StatementForms(ctx.db, ctx.user).removeMap(key.idFrom(2)),
                             QStringLiteral("Връзката е махната."));
}

// The year a "year:" key names in its third field ("year:carry:2026"),
// else the year of the current period.
int actionYear(const Context &ctx, const ActionKey &key)
{
    const int named = key.number(2);
    return named > 0 ? named : ctx.period.year();
}

// "year:close" closes the year of the current period; any other "year:"
// key carries it forward, finally once the year is closed.
ActionOutcome yearClose(const Context &ctx, const ActionKey &key)
{
    const int year = actionYear(ctx, key);
    return ActionOutcome::of(ClosingService(ctx.db, ctx.user).closeYear(year),
                             QStringLiteral("Приходите и разходите за %1 г. са приключени със сметка %2.")
                                 .arg(year)
                                 .arg(QStringLiteral("123")));
}

// "close:empty" closes the months before the first document together.
ActionOutcome emptyMonthsClose(const Context &ctx, const ActionKey &)
{
    const IdResult result = ClosingService(ctx.db, ctx.user).closeEmptyMonths();
    if (!result.ok())
        return ActionOutcome::failed(result.error);
    return ActionOutcome::done(QStringLiteral("Приключени и заключени са %1 без документи.")
                                   .arg(countText(int(result.id), QStringLiteral("месец"), QStringLiteral("месеца"))));
}

ActionOutcome yearCarry(const Context &ctx, const ActionKey &key)
{
    const int year = actionYear(ctx, key);
    const ClosingService service(ctx.db, ctx.user);
    const IdResult result = service.carryForward(year, !service.yearClosed(year));
    if (!result.ok())
        return ActionOutcome::failed(result.error);
    if (service.provisionalYear() == year + 1)
        return ActionOutcome::done(
            QStringLiteral("Записани са предварителни начални салда за %1 г. (%2): %3 г. не е "
                           "приключена и резултатът ѝ до момента е по сметка %4. Прехвърлете ги отново "
                           "след приключването.")
                .arg(year + 1)
                .arg(countText(result.id, QStringLiteral("ред"), QStringLiteral("реда")))
                .arg(year)
                .arg(QStringLiteral("123")));
    return ActionOutcome::done(
        QStringLiteral("Началните салда за %1 г. са записани (%2).")
            .arg(year + 1)
            .arg(countText(result.id, QStringLiteral("ред"), QStringLiteral("реда"))));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool statementScreensRegistered = [] {
    const QString area = QStringLiteral("statements");
    ScreenRegistry &screens = ScreenRegistry::instance();
    // The year end first on the tab, before the other areas' screens.
    screens.addRouter(area, {QStringLiteral("fs")}, 10, [](const ViewKey &key) { return yearEndBuilder(key.sub); });
    screens.addRouter(area, {QStringLiteral("fs")}, 100, [](const ViewKey &key) { return statementBuilder(key.sub); });
    forms::FormRegistry &catalogue = forms::FormRegistry::instance();
    catalogue.addForms(area, forms::statementsForms());
    catalogue.addSubmission(area, forms::submitStatementsForm);
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("book:"), secondBook);
    actions.addVerb(area, QStringLiteral("forms:short"), formsShort);
    actions.addVerb(area, QStringLiteral("fmap:remove:"), formMapRemove);
    actions.addVerb(area, QStringLiteral("close:empty"), emptyMonthsClose);
    actions.addVerb(area, QStringLiteral("year:close"), yearClose);
    actions.addVerb(area, QStringLiteral("year:close:"), yearClose);
    actions.addVerb(area, QStringLiteral("year:"), yearCarry);
    return true;
}();

} // namespace

} // namespace tolmo::views
