#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the attached files and their submission, registered by the area's screens.
namespace tolmo::forms {

// Attached files, retention categories and the watched folder.
const AreaForms &attachmentForms();

std::optional<QVariantMap> submitAttachmentForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
