#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the mail and their submission, registered by the area's screens.
namespace tolmo::forms {

// The outgoing-mail settings and a document sent by mail.
const AreaForms &mailForms();

// Why no payslip of the month is mailed while its payroll is a draft.
QString payslipsFromDraft(const QString &monthLabel);

std::optional<QVariantMap> submitMailForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
