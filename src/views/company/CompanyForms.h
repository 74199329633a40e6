#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The forms of the company, its legal parameters, the submitter of the
// declarations and the roles, with their submission, registered by the
// area's screens.
namespace tolmo::forms {

const AreaForms &companyForms();

QVariantMap companyForm(const FormContext &ctx, const QString &argument);
QVariantMap legalForm(const FormContext &ctx, const QString &argument);
QVariantMap submitterForm(const FormContext &ctx);
QVariantMap roleForm(const FormContext &ctx, const QString &argument);

std::optional<QVariantMap> submitCompanyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
