#pragma once

#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QVariantMap>

#include <optional>

// The forms of the statements and their submission, registered by the area's screens.
namespace tolmo::forms {

// The key of the field of a line of the income statement in the form of the
// year before the program's first year ("line15130").
QString priorIncomeField(const QString &lineCode);

// The correction of the second book and the year end.
const AreaForms &statementsForms();

std::optional<QVariantMap> submitStatementsForm(const SubmitContext &ctx, const FormKey &key, const QVariantMap &values);

} // namespace tolmo::forms
