#pragma once

#include <QString>

// Small text rules shared by the importers of delimited files.
namespace tolmo::importtext {

// Whether the text begins with a decimal digit of any script, also one
// outside the basic plane: a data line, as opposed to a heading.
bool startsWithDigit(const QString &text);

// A field trimmed, with its quotation marks dropped.
QString cleanField(const QString &field);

} // namespace tolmo::importtext
