#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the taxes and their submission, registered by the area's screens.
namespace tolmo::forms {

// VAT deals, the special VAT regimes and company taxes.
const AreaForms &taxForms();

std::optional<QVariantMap> submitTaxForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
