#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the SAF-T file and their submission, registered by the area's screens.
namespace tolmo::forms {

// The SAF-T settings, account and unit mappings, related parties.
const AreaForms &saftForms();

std::optional<QVariantMap> submitSaftForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
