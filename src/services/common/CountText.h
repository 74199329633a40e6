#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {

// The word that goes with a count: `one` for exactly 1 ("документ",
// "е добавен"), `many` for every other count, 0 among them ("документа",
// "са добавени").
QString forCount(qint64 n, const QString &one, const QString &many);

// The count with its noun: "1 документ", "0 документа", "12 документа".
QString countText(qint64 n, const QString &one, const QString &many);

// A number of years as every screen, message and audit entry writes it:
// "1 година", "10 години".
QString yearsText(qint64 n);

} // namespace tolmo
