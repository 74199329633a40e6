#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the deferrals and loans and their submission, registered by the area's screens.
namespace tolmo::forms {

// Deferrals, accruals, loans, leases and deposits with their documents.
const AreaForms &deferralForms();

std::optional<QVariantMap> submitDeferralForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
