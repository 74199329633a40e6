#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {

// The bytes of a plain file that is not a link, for the folders the program
// empties by itself (the watch folder of attachments, the folder of bank
// statements): the file is opened so that a link put in its place after the
// folder was listed is refused too, and only then is it looked at. Empty
// optional when it is not a plain file, cannot be read, or, with a `limit`
// of 0 or more, holds more bytes than that.
std::optional<QByteArray> readPlainFile(const QString &path, qint64 limit = -1);

} // namespace tolmo
