#pragma once

#include <QString>

namespace tolmo {

// One text cell of a semicolon-separated file the program writes, for
// spreadsheets and for RFC 4180 readers alike. A text a spreadsheet would
// take for a formula, one that starts with "=", "+", "-", "@", a tab or a
// carriage return and is not a signed number ("-12,50", "+359 2 123"), is
// written behind an apostrophe; a lone character is no formula. A cell with
// ";", a double quote, a line feed or a carriage return, and every
// neutralised one, is quoted, its double quotes doubled.
QString csvField(QString text);

} // namespace tolmo
