#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the automation and their submission, registered by the area's screens.
namespace tolmo::forms {

// Document rules and reminders.
const AreaForms &automationForms();

std::optional<QVariantMap> submitAutomationForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
