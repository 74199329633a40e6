#pragma once

#include "data/Money.h"

#include <QString>

#include <optional>

namespace tolmo {

// A number typed into a cell of a document's lines: a blank cell reads as
// `blank`, text that is not a number as nothing (see Decimal::parse for the
// separators taken).
std::optional<Decimal> typedNumber(const QString &text, Decimal blank);

// A row's id typed or picked into a cell: decimal digits, spaces around them
// allowed; 0 for anything else, so that no text names a row by accident.
qint64 typedId(const QString &text);

} // namespace tolmo
