#include "views/Routing.h"

#include "services/common/Access.h"
#include "views/assets/AssetViews.h"
#include "views/attachments/AttachmentViews.h"
#include "views/bank/BankViews.h"
#include "views/currency/CurrencyViews.h"
#include "views/deferrals/DeferralViews.h"
#include "views/deferrals/LoanViews.h"
#include "views/admin/FileViews.h"
#include "views/HelpViews.h"
#include "views/automation/AutomationViews.h"
#include "views/masterdata/NomenclatureViews.h"
#include "views/payroll/DeclarationViews.h"
#include "views/payroll/PayrollViews.h"
#include "views/exchange/ExchangeViews.h"
#include "views/exchange/SaftViews.h"
#include "views/reports/ProjectViews.h"
#include "views/reports/ReportViews.h"
#include "views/sales/SalesViews.h"
#include "views/statements/StatementViews.h"
#include "views/stock/ProductionViews.h"
#include "views/stock/StockViews.h"
#include "views/taxes/TaxViews.h"
#include "views/vat/VatViews.h"

namespace tolmo::views {

ViewKey ViewKey::parse(const QString &key)
{
    ViewKey parts;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    parts.head = colon < 0 ? key : key.left(colon);
    parts.arg = colon < 0 ? QString() : key.mid(colon + 1);
    const qsizetype dot = parts.head.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        parts.module = parts.head;
        return parts;
    }
    parts.module = parts.head.left(dot);
    const qsizetype second = parts.head.indexOf(QLatin1Char('.'), dot + 1);
    parts.sub = second < 0 ? parts.head.mid(dot + 1) : parts.head.mid(dot + 1, second - dot - 1);
    return parts;
}

namespace {

// Screens that one area builds for a tab of another: the tab's router
// leaves them to the areas' own builders.
struct SharedScreen {
    const char *head;
    Table (*view)(const Context &);
};

const SharedScreen sharedScreens[] = {
    {"hr.ao", accountableView},     // accountable persons are receivables
    {"fs.tx", profitTaxView},       // the taxes of the year
    {"fs.ta", taxAdvancesView},
    {"fs.te", expenseTaxView},
    {"fs.wh", withholdingView},
    {"nom.prj", projectsView},      // projects and cost allocation
    {"nom.alc", allocationRulesView},
    {"nom.pt", paymentTermsView},   // payment terms are the sales area's
};

} // namespace

Builder builderFor(const QString &key)
{
    const ViewKey parts = ViewKey::parse(key);
    const QString &module = parts.module;
    const QString shared = parts.sub.isEmpty() ? parts.module : parts.module + QLatin1Char('.') + parts.sub;
    for (const SharedScreen &screen : sharedScreens) {
        if (shared == QLatin1String(screen.head))
            return Builder(screen.view);
    }
    // The sales and operations routers serve two or three tabs each and
    // tell them apart by the module, so they receive the whole head.
    if (module == QLatin1String("sales") || module == QLatin1String("buy"))
        return salesBuilder(parts.head);
    if (module == QLatin1String("hr")) { if (Builder b = payrollBuilder(parts.head)) return b; }
    if (module == QLatin1String("inv")) { if (Builder b = stockBuilder(parts.head)) return b; }
    if (module == QLatin1String("fa")) { if (Builder b = assetsBuilder(parts.head)) return b; }
    if (module == QLatin1String("hr")) { if (Builder b = declarationBuilder(parts.head)) return b; }
    if (module == QLatin1String("fs")) { if (Builder b = yearEndBuilder(parts.sub)) return b; }
    if (module == QLatin1String("inv")) { if (Builder b = productionBuilder(parts.head)) return b; }
    if (module == QLatin1String("file")) { if (Builder b = saftBuilder(parts.sub)) return b; }
    if (module == QLatin1String("bank")) { if (Builder b = loanBuilder(parts.sub)) return b; }
    if (module == QLatin1String("fs")) { if (Builder b = deferralBuilder(parts.sub)) return b; }
    if (module == QLatin1String("nom")) { if (Builder b = currencyBuilder(parts.sub)) return b; }
    if (module == QLatin1String("rep")) { if (Builder b = attachmentBuilder(parts.sub)) return b; }
    if (module == QLatin1String("nom") || module == QLatin1String("file")) { if (Builder b = automationBuilder(parts.head)) return b; }
    if (module == QLatin1String("rep")) { if (Builder b = currencyReportBuilder(parts.sub)) return b; }
    if (module == QLatin1String("fs") || module == QLatin1String("rep")) { if (Builder b = automationBuilder(parts.head)) return b; }
    if (module == QLatin1String("vat"))
        return vatBuilder(parts.sub);
    if (module == QLatin1String("rep"))
        return reportBuilder(parts.sub);
    if (module == QLatin1String("fs"))
        return statementBuilder(parts.sub);
    if (module == QLatin1String("bank"))
        return bankBuilder(parts.sub);
    if (module == QLatin1String("file")) { if (Builder b = exchangeBuilder(parts.sub)) return b; }
    if (module == QLatin1String("file"))
        return fileBuilder(parts.sub);
    if (module == QLatin1String("nom"))
        return nomenclatureBuilder(parts.sub);
    if (module == QLatin1String("help"))
        return helpBuilder(parts.sub);
    // "ops" has no table screens: its one screen is the journal.
    return Builder();
}

QString viewRight(const QString &key)
{
    const ViewKey parts = ViewKey::parse(key);
    if (parts.module.isEmpty() || parts.module == QLatin1String("help"))
        return QString();
    if (parts.module == QLatin1String("file")) {
        if (parts.sub == QLatin1String("open"))
            return QString();
        if (parts.sub == QLatin1String("audit") || parts.sub == QLatin1String("signins"))
            return QStringLiteral("admin.audit");
        return QStringLiteral("admin.view");
    }
    return parts.module + QStringLiteral(".view");
}

Table refusalTable(const QString &right)
{
    Table table;
    table.title = QStringLiteral("Няма достъп");
    table.emptyText = QStringLiteral("Нямате право да преглеждате този раздел (%1).").arg(access::rightTitle(right));
    return table;
}

std::optional<Table> buildView(const Context &ctx, const QString &key)
{
    const Builder builder = builderFor(key);
    if (!builder)
        return std::nullopt;
    const QString right = viewRight(key);
    if (!right.isEmpty() && !access::can(ctx.db, ctx.user, right))
        return refusalTable(right);
    return builder(ctx);
}

} // namespace tolmo::views
