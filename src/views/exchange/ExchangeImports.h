#pragma once

#include <QString>

#include "views/forms/FormSubmit.h"

// Partners or goods and services from a table file, CSV (UTF-8 or
// Windows-1251) or XLSX, read through the program's table reader. Reports
// through a toast; a bad row keeps nothing.
namespace tolmo {
struct ExchangeImportResult;
struct TableText;
}

namespace tolmo::views {

// `kind` "partners" or "items".
bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const QString &path);
// The same from a table already read (beside the window).
bool importExchangeTable(const forms::SubmitContext &ctx, const QString &kind, const TableText &table);

// What an exchange file added, and what it left out, in one sentence.
QString exchangeImportMessage(const ExchangeImportResult &result);
// An exchange file (JSON) read into the company as drafts; a refusal keeps
// nothing and says so.
bool importExchangeFile(const forms::SubmitContext &ctx, const QString &path);

} // namespace tolmo::views
