#include "services/common/PlainFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolmo {

std::optional<QByteArray> readPlainFile(const QString &path, qint64 limit)
{
    QFile in;
#ifdef Q_OS_UNIX
    // O_NONBLOCK: a pipe named like a statement must not hold the reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (limit >= 0 && info.st_size > limit)) {
        ::close(fd);
        return std::nullopt;
    }
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    if (QFileInfo(path).isSymLink())
        return std::nullopt;
    in.setFileName(path);
    if (!in.open(QIODevice::ReadOnly) || (limit >= 0 && in.size() > limit))
        return std::nullopt;
#endif
    if (limit >= 0)
        return readWithin(in, limit);
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readWithin(QFile &in, qint64 limit)
{
    // Room for what the file holds now, not for the limit: most files are
    // small. It is read in pieces up to one byte past the limit, so that one
    // that grows while it is read, or says it holds nothing as the files of
    // /proc do, is refused there.
    QByteArray bytes;
    bytes.reserve(std::clamp<qint64>(in.size(), 0, limit) + 1);
    while (bytes.size() <= limit && in.error() == QFileDevice::NoError) {
        const QByteArray more = in.read(std::min<qint64>(limit + 1 - bytes.size(), 1 << 20));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (in.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

QString unopenedImportFile(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    if (!info.exists())
        return QStringLiteral("Файлът „%1“ не е намерен.").arg(name);
    if (info.isDir())
        return QStringLiteral("„%1“ е папка, а не файл.").arg(name);
    return QStringLiteral("Файлът „%1“ не може да бъде прочетен.").arg(name);
}

QString fileNotImported(const QString &path, const QString &reason)
{
    const QFileInfo info(path);
    return QStringLiteral("Файлът „%1“ не е внесен. %2").arg(info.fileName().isEmpty() ? path : info.fileName(), reason);
}

} // namespace tolmo
