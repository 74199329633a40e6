#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the currencies and their submission, registered by the area's screens.
namespace tolmo::forms {

// Currencies, rates, the second report currency and the difference
// accounts.
const AreaForms &currencyForms();

std::optional<QVariantMap> submitCurrencyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
