#include "views/forms/FormCatalogue.h"

#include "data/DocumentRepository.h"
#include "services/vat/VatService.h"
#include "views/forms/FormBuilders.h"

namespace tolmo::forms {

namespace {

const QString combo = QStringLiteral("combo");

// The change of the VAT deal of a document with exactly one VAT entry; the
// empty descriptor for any other document. The options are the active
// deals of the entry's own ledger side, of any rate: a deal of another rate
// is refused on submission with the advice to reverse the document.
QVariantMap vatDealForm(const FormContext &ctx, const QString &argument)
{
    const qint64 documentId = idOf(argument);
    const VatService vat(ctx.db, ctx.user);
    const QList<VatEntry> list = vat.entries(documentId);
    if (list.size() != 1)
        return {};
    const std::optional<Document> document = DocumentRepository(ctx.db).load(documentId);
    if (!document)
        return {};
    const QString current = list.constFirst().dealCode;
    const std::optional<VatDeal> currentDeal = vat.deal(current);
    QVariantList options;
    if (currentDeal) {
        for (const VatDeal &deal : vat.deals(QString(), true)) {
            if (deal.side == currentDeal->side)
                options << makeOption(deal.code, deal.name + QStringLiteral(" · ") + deal.reporting);
        }
    }
    return makeForm(QStringLiteral("Вид сделка на %1").arg(document->reference()),
                    QStringLiteral("сменя колоните в дневниците по ЗДДС; сумите и контировката остават същите. "
                                   "Сделка с друга ставка се поправя със сторно и нов документ."),
                    QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("deal"), QStringLiteral("Вид сделка по ЗДДС"), current, combo, options)});
}

QVariantMap describe(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("vatdeal"))
        return vatDealForm(ctx, key.argument);
    return {};
}

} // namespace

const AreaForms &taxForms()
{
    static const AreaForms forms{QStringList{QStringLiteral("vatdeal")}, describe};
    return forms;
}

} // namespace tolmo::forms
