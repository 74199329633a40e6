#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the fixed assets and their submission, registered by the area's screens.
namespace tolmo::forms {

// The register card of a fixed asset and its moves.
const AreaForms &assetForms();

std::optional<QVariantMap> submitAssetForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
