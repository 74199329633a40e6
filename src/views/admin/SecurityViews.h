#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The protection of the company file and of the personal data it holds.
Table securityView(const Context &ctx);
// The persons whose data the file holds, with the state of their retention.
Table personalDataView(const Context &ctx);
// The register of processing activities.
Table processingRegisterView(const Context &ctx);
// The integrity check of the company database with its repairs.
Table integrityView(const Context &ctx);

// The builder of one of these screens for a sub-key of "file" ("sec",
// "gdpr", "gdr", "chk"); empty for any other.
Builder securityBuilder(const QString &sub);

} // namespace tolmo::views
