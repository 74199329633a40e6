#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The company files of the companies folder, the open one marked.
Table companiesView(const Context &ctx);
// The backups of the open company, newest first, with a restore per row for
// a user who may restore.
Table backupsView(const Context &ctx);

} // namespace tolmo::views
