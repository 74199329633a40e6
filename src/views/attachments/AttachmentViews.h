#pragma once

#include "views/Table.h"

namespace tolmo::views {

// The reports tab's screens of attached files, by the sub-key ("att",
// "ret"); an empty function for any other.
Builder attachmentBuilder(const QString &sub);

// Every attached file, the inbox ("inbox"), the files of one record
// ("document:12") or the versions of one file ("hist:7").
Table attachmentsView(const Context &ctx);
// The retention categories and the files whose keeping period has ended.
Table retentionView(const Context &ctx);

} // namespace tolmo::views
