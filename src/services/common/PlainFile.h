#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

#include <optional>

namespace tolmo {

// The bytes of a plain file that is not a link, for the folders the program
// empties by itself (the watch folder of attachments, the folder of bank
// statements): the file is opened so that a link put in its place after the
// folder was listed is refused too, and only then is it looked at. Empty
// optional when it is not a plain file, cannot be read, or, with a `limit`
// of 0 or more, holds more bytes than that.
std::optional<QByteArray> readPlainFile(const QString &path, qint64 limit = -1);
// The rest of an open file when it holds at most `limit` bytes, also when it
// grows while it is read; empty optional when it holds more or cannot be
// read. Memory is taken for what it holds, never for the limit alone.
std::optional<QByteArray> readWithin(QFile &in, qint64 limit);

// Why the file the user chose to import at `path` could not be opened, as a
// sentence that names it by its file name: it is not there, it is a folder,
// or it may not be read.
QString unopenedImportFile(const QString &path);
// An import refused for what the file holds, naming the file first:
// "Файлът „x.xml“ не е внесен. <reason>".
QString fileNotImported(const QString &path, const QString &reason);

} // namespace tolmo
