#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the bank and the cash desks and their submission, registered by the area's screens.
namespace tolmo::forms {

// Cash desks, bank accounts, budget payments, payment orders.
const AreaForms &bankForms();

std::optional<QVariantMap> submitBankForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
