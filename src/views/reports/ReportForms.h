#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the reports and their submission, registered by the area's screens.
namespace tolmo::forms {

// Report definitions, schedules, projects, allocation.
const AreaForms &reportForms();

std::optional<QVariantMap> submitReportForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
