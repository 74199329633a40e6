#pragma once

#include <QString>

class QFileDevice;
class QUrl;

namespace tolmo {

// Why the user's file at `path` could not be written, in Bulgarian and in
// lower case, for a message after the failure: read from the place itself
// (the folder is missing, the path names a folder, the folder or the file
// may not be written) and else from the device's error, when the writer
// still has it (a full disk, a disk mounted read-only, a name too long).
QString fileWriteReason(const QString &path, const QFileDevice *device = nullptr);

// The whole sentence: "Файлът „/път/x.pdf“ не може да бъде записан: папката
// не съществува." with the path as the system writes it.
QString fileWriteFailure(const QString &path, const QFileDevice *device = nullptr);

// The local path of the file a user chose in a file dialog: the path of a
// "file:" URL on this computer, and the path itself where the dialog gives
// a bare path, as Qt's own dialog does for a name typed into its field
// ("/home/ana/r2.pdf", a "#" or "%" in the name meant literally). Empty
// for anything else (another scheme, another host, a relative path).
QString chosenFilePath(const QUrl &file);

// The folder a file dialog starts in and a proposed file goes to: the
// user's documents folder when it exists, else the home folder. A proposal
// in a folder that is not there would fail only when the file is written.
QString userFilesFolder();

} // namespace tolmo
