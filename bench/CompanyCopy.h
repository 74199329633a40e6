#pragma once

#include <QFile>
#include <QString>

namespace tolmo::bench {

// A company file copied as it lies on disk, with its write-ahead log when it
// has one, so that figures that write change the copy and a run leaves its
// input as it found it. False when the copy could not be made.
inline bool copyCompanyFile(const QString &from, const QString &to)
{
    const QString wal = QStringLiteral("-wal");
    for (const QString &suffix : {QString(), wal, QStringLiteral("-shm")})
        QFile::remove(to + suffix);
    if (!QFile::copy(from, to))
        return false;
    return !QFile::exists(from + wal) || QFile::copy(from + wal, to + wal);
}

} // namespace tolmo::bench
