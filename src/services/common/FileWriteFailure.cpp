#include "FileWriteFailure.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

namespace tolmo {

namespace {

// The reason of a system error number, for the errors a write meets.
QString writeErrnoReason(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папката не съществува");
    case EISDIR:
        return QStringLiteral("на това място има папка със същото име");
    case EACCES:
    case EPERM:
        return QStringLiteral("няма право за запис");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
        return QStringLiteral("няма достатъчно място на диска");
    case EROFS:
        return QStringLiteral("дискът е само за четене");
    case ENAMETOOLONG:
        return QStringLiteral("името на файла е твърде дълго");
    case EIO:
        return QStringLiteral("дискът отказа записа (грешка при запис)");
    default:
        return QString();
    }
}

// Qt hands the system's error over only as its English text: the number is
// found again by the text the system gives for it. 0 when none matches.
int writeDeviceErrno(const QFileDevice &device)
{
    if (device.error() == QFileDevice::ResourceError)
        return ENOSPC;
    const QString text = device.errorString();
    if (text.isEmpty())
        return 0;
    static const int codes[] = {ENOSPC, EFBIG, EROFS, ENAMETOOLONG, EIO, ENOENT, ENOTDIR, EISDIR, EACCES, EPERM
#ifdef EDQUOT
                                , EDQUOT
#endif
    };
    for (int code : codes) {
        if (text.contains(qt_error_string(code), Qt::CaseInsensitive))
            return code;
    }
    return 0;
}

// Errors of the disk rather than of the place: the path may look sound.
bool writeErrnoOfDisk(int code)
{
    return code == ENOSPC || code == EFBIG || code == EROFS || code == ENAMETOOLONG || code == EIO
#ifdef EDQUOT
           || code == EDQUOT
#endif
        ;
}

// What the place says: the first of the path's folders that is missing or
// not a folder, a folder under the file's name, no right to write.
QString writePlaceReason(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("не е избран файл");
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("на това място има папка със същото име");
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("папката не съществува");
    if (!folder.isDir())
        return QStringLiteral("„%1“ не е папка").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("файлът е само за четене");
    // The file is written aside and renamed into place: the folder itself
    // must take new files.
    if (!folder.isWritable())
        return QStringLiteral("няма право за запис в папката");
    return QString();
}

} // namespace

QString fileWriteReason(const QString &path, const QFileDevice *device)
{
    int code = device ? writeDeviceErrno(*device) : 0;
    if (code == 0 && !path.isEmpty() && writePlaceReason(path).isEmpty()) {
        // The writer's device is gone: a try of our own, never committed,
        // meets the same refusal and names it.
        QSaveFile probe(path);
        if (!probe.open(QIODevice::WriteOnly) || probe.write("%", 1) != 1 || !probe.flush())
            code = writeDeviceErrno(probe);
        probe.cancelWriting();
    }
    if (writeErrnoOfDisk(code))
        return writeErrnoReason(code);
    QString reason = writePlaceReason(path);
    if (reason.isEmpty())
        reason = writeErrnoReason(code);
    return reason.isEmpty() ? QStringLiteral("системата отказа записа") : reason;
}

QString fileWriteFailure(const QString &path, const QFileDevice *device)
{
    return QStringLiteral("Файлът „%1“ не може да бъде записан: %2.")
        .arg(QDir::toNativeSeparators(path), fileWriteReason(path, device));
}

QString chosenFilePath(const QUrl &file)
{
    if (!file.host().isEmpty())
        return QString();
    if (file.isLocalFile())
        return file.toLocalFile();
    if (!file.scheme().isEmpty())
        return QString();
    // The dialog joined its folder and the typed name into a URL, which
    // read a "#" or "?" of the name as the start of a fragment or a query.
    QString path = file.path(QUrl::FullyDecoded);
    if (file.hasQuery())
        path += QLatin1Char('?') + file.query(QUrl::FullyDecoded);
    if (file.hasFragment())
        path += QLatin1Char('#') + file.fragment(QUrl::FullyDecoded);
    return QDir::isAbsolutePath(path) ? path : QString();
}

QString userFilesFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace tolmo
