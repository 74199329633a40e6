#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the sales and their submission, registered by the area's screens.
namespace tolmo::forms {

// Trade documents, price lists, payment terms, interest, approvals.
const AreaForms &salesForms();

std::optional<QVariantMap> submitSalesForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
