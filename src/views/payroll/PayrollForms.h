#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the personnel and the payroll and their submissions, registered by the area's screens.
namespace tolmo::forms {

// Employees, personnel files, agreements, absences, pay elements and
// entries, kinds of insured persons, the accident-insurance rate
// (PayrollForms.cpp).
const AreaForms &payrollForms();
// The data of the payroll declarations and the annual tax
// (DeclarationForms.cpp).
const AreaForms &declarationForms();

std::optional<QVariantMap> submitPayrollForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitDeclarationForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
