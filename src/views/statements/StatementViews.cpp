#include "views/statements/StatementViews.h"


namespace tolmo::views {

Builder formsBuilder(const QString &sub)
{
    if (sub == QLatin1String("b"))
        return [](const Context &ctx) { return balanceSheetView(ctx, false); };
    if (sub == QLatin1String("pl"))
        return [](const Context &ctx) { return incomeStatementView(ctx, false); };
    if (sub == QLatin1String("bkb"))
        return [](const Context &ctx) { return balanceSheetView(ctx, true); };
    if (sub == QLatin1String("bkp"))
        return [](const Context &ctx) { return incomeStatementView(ctx, true); };
    if (sub == QLatin1String("cf"))
        return cashFlowView;
    if (sub == QLatin1String("eq"))
        return equityView;
    if (sub == QLatin1String("nca"))
        return assetScheduleView;
    if (sub == QLatin1String("rat"))
        return ratiosView;
    if (sub == QLatin1String("map"))
        return formMapView;
    if (sub == QLatin1String("nt"))
        return notesView;
    return {};
}

// Year-end closing and financial statements.
Builder statementBuilder(const QString &sub)
{
    if (Builder b = formsBuilder(sub))
        return b;
    return Builder();
}

} // namespace tolmo::views
