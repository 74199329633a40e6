#pragma once

#include "views/Table.h"

#include <QString>

namespace tolmo::views {

// The document rules ("nom.dr").
Table docRulesView(const Context &ctx);
// The notices of today and the reminders beyond them ("file.nt").
Table noticesView(const Context &ctx);

// The month-end procedures of the current month ("fs.me").
Table monthEndView(const Context &ctx);
// Documents worth a second look in the range ("rep.ad").
Table anomaliesView(const Context &ctx);
// The planned tasks and the other automatic actions ("file.tk").
Table tasksView(const Context &ctx);

// The builder of an automation screen for a whole view head ("nom.dr",
// "file.nt"), or an empty one for a head the area does not build.
Builder automationBuilder(const QString &head);

} // namespace tolmo::views
