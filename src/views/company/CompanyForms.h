#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The forms of the company, its legal parameters, the submitter of the
// declarations and the roles, with their submission, registered by the
// area's screens.
namespace tolmo::forms {

const AreaForms &companyForms();

QVariantMap companyForm(const FormContext &ctx, const QString &argument);
// The form of a new company ("new" or "new:<basis>"); it needs no company
// open, so the window offers it when none is.
QVariantMap newCompanyForm(int year, const QString &argument);
QVariantMap legalForm(const FormContext &ctx, const QString &argument);
QVariantMap submitterForm(const FormContext &ctx);
QVariantMap roleForm(const FormContext &ctx, const QString &argument);

// Creates the company of the new-company form in the companies folder and
// opens it; no company need be open.
QVariantMap submitNewCompany(const QString &companiesDir, const QVariantMap &values,
                             const std::function<bool(const QString &path)> &openCompany);

std::optional<QVariantMap> submitCompanyForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
