#include "views/forms/FormCatalogue.h"

#include "views/forms/FormBuilders.h"
#include "views/forms/FormValues.h"

namespace tolmo::forms {

const QStringList &formKinds()
{
    static const QStringList kinds = QStringLiteral(
        "account partner unit object policy opening company legal napsubmitter role login access columns "
        "user security totp backup encbackup decbackup template correction note range series rule "
        "dimension dimvalue accmap maptransfer cashacc cashctl possettle budgetpay budgetacc "
        "docrule reminder stmtfolder task report reportdel repsched repsend anfeature "
        "project budgetline recognise allocrule fmap fmapreset bookadj saftset saftacc saftunit saftparty "
        "item itemstock warehouse stockissue stockin stockout stockback stockcosts "
        "stockmove stockdown stockcount stockreserve currency rate report2 fxaccounts fxrevalue fxpay "
        "deferral accrual loan loanrate loandraw loanpay att attlink attdestroy retention watch gdprreg gdprkeep gdprerase "
        "vatdeal vatcash vatcoef vatannual customs oss ossrate "
        "taxadj taxaccrue taxexpaccrue taxforecast taxexp withhold claim creditctl interest payapproval payterm "
        "pricelist pricelistitem tradeinvoice tradeadvance tradereceive "
        "asset assetcommission assetimprove assetrevalue assetsuspend assetdispose assetunits "
        "assetplace assetmove assetcount assetscan assetcountclose "
        "recipe recipeline recipecost prodorder prodissue prodcost proddone mailcfg mail payslipmail "
        "employee empfile agreement termination tzpb absence payentry payelement insprofile leaveprov "
        "empdecl declset etzcode inssplit paypaid taxrelief annualtax sicknote")
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return kinds;
}

namespace {

const AreaForms *areaOf(const QString &kind)
{
    static const AreaForms *const areas[] = {&ledgerSetupForms(), &salesForms(), &bankForms(), &taxForms(),
                                             &reportForms(), &mailForms(), &payrollForms(), &backupForms(), &privacyForms(), &adminForms(), &stockForms(), &assetForms(), &declarationForms(), &statementsForms(), &productionForms(), &saftForms(), &deferralForms(), &currencyForms(), &attachmentForms(), &automationForms()};
    for (const AreaForms *area : areas) {
        if (area->kinds.contains(kind))
            return area;
    }
    return nullptr;
}

} // namespace

bool formKindBuilt(const QString &kind)
{
    if (areaOf(kind))
        return true;
    static const QStringList built = {QStringLiteral("company"), QStringLiteral("legal"),
                                      QStringLiteral("napsubmitter"), QStringLiteral("role"),
                                      QStringLiteral("login"), QStringLiteral("access"),
                                      QStringLiteral("columns")};
    return built.contains(kind);
}

QVariantMap formFor(const FormContext &ctx, const QString &key)
{
    const FormKey split = FormKey::split(key);
    const QString &kind = split.kind;
    if (kind == QLatin1String("company"))
        return companyForm(ctx, split.argument);
    if (kind == QLatin1String("legal"))
        return legalForm(ctx, split.argument);
    if (kind == QLatin1String("napsubmitter"))
        return submitterForm(ctx);
    if (kind == QLatin1String("role"))
        return roleForm(ctx, split.argument);
    if (kind == QLatin1String("login"))
        return loginForm(ctx);
    if (kind == QLatin1String("access"))
        return accessForm(ctx);
    if (kind == QLatin1String("columns"))
        return columnsForm(ctx, split.argument);
    if (const AreaForms *area = areaOf(kind))
        return area->describe(ctx, split);
    return {};
}

} // namespace tolmo::forms
