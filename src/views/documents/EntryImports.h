#pragma once

#include <QString>

#include "views/forms/FormSubmit.h"

namespace tolmo {
struct TableText;
}

namespace tolmo::views {

// The entries of a table file, CSV or XLSX, as draft documents; the id of the
// first draft, 0 when a row failed and nothing was kept. `bgn`: the amounts
// are in leva and are converted. Reports through a toast; a failed read
// throws.
qint64 importEntries(const forms::SubmitContext &ctx, const QString &path, bool bgn);
// The same from a table already read (beside the window).
qint64 importEntries(const forms::SubmitContext &ctx, const TableText &table, bool bgn);

} // namespace tolmo::views
