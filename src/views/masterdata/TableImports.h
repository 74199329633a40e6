#pragma once

#include <QString>

#include "views/forms/FormSubmit.h"

// The chart of accounts and the opening balances from a table file, CSV or
// XLSX. Each reports through a toast and keeps nothing when a row fails; a
// failed read throws.
namespace tolmo {
struct TableText;
}

namespace tolmo::views {

bool importChart(const forms::SubmitContext &ctx, const QString &path);
// The same from a table already read (beside the window).
bool importChart(const forms::SubmitContext &ctx, const TableText &table);
// The opening balances of the year of the context's period; `bgn`: the
// amounts are in leva and are converted.
bool importOpeningBalances(const forms::SubmitContext &ctx, const QString &path, bool bgn);
bool importOpeningBalances(const forms::SubmitContext &ctx, const TableText &table, bool bgn);

} // namespace tolmo::views
