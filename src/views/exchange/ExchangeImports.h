#pragma once

#include <QString>

#include "views/forms/FormSubmit.h"

// Partners or goods and services from a table file, CSV (UTF-8 or
// Windows-1251) or XLSX, read through the program's table reader. Reports
// through a toast; a bad row keeps nothing.
namespace tolmo::views {

// `kind` "partners" or "items".
bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const QString &path);

} // namespace tolmo::views
