#include "FormSubmit.h"

#include "data/Database.h"
#include "services/vat/VatService.h"

using namespace tolmo;
using namespace tolmo::forms;

namespace {

QVariantMap submitVatDeal(AppController &app, Database &db, const QString &user, const QString &argument,
                          const QVariantMap &values)
{
    const IdResult changed =
        VatService(db, user).reclassify(idOf(argument), formValue(values, QStringLiteral("deal")), user);
    return finishResult(app, changed, QStringLiteral("Видът на сделката е сменен."));
}

} // namespace

std::optional<QVariantMap> submitTaxForm(AppController &app, Database &db, const QString &user, const FormKey &key,
                                         const QVariantMap &values)
{
    if (key.kind == QLatin1String("vatdeal"))
        return submitVatDeal(app, db, user, key.argument, values);
    return std::nullopt;
}
