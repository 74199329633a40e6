#pragma once

#include <QDate>
#include <QString>

namespace tolmo {

// A date as the user types it into a form: "05.03.2026" or "5.3.2026",
// spaces around it allowed; anything else is an invalid date.
QDate typedDate(const QString &text);

} // namespace tolmo
