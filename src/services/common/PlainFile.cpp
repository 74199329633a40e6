#include "services/common/PlainFile.h"

#include <QFile>
#include <QFileInfo>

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
    // A file that grows while it is read is cut at the limit and refused.
    QByteArray bytes = limit >= 0 ? in.read(limit + 1) : in.readAll();
    if (in.error() != QFileDevice::NoError || (limit >= 0 && bytes.size() > limit))
        return std::nullopt;
    return bytes;
}

} // namespace tolmo
