// The folder the installer of a new version is downloaded into, which
// outlives the program: the installer is opened as the program quits and
// reads its own file after that.
#include "services/updates/UpdateService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Update {

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString sharedFolderPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Brinmark-update"));
}

// The user's own place for the installer, where the name in the shared
// temporary folder is somebody else's: another user of the computer who
// downloaded an update first, or one who put a link there. Nobody but the
// user can make or remove a name in it, so it is never somebody's.
QString ownFolderPath()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : QDir(cache).filePath(QStringLiteral("Brinmark-update"));
}

QString notOursText(const QString &folder)
{
    return QStringLiteral("Папката за обновления %1 не е на този потребител и не се използва. Изтрийте я и "
                          "опитайте отново.")
        .arg(QDir::toNativeSeparators(folder));
}

// The folder is this user's own and nobody else's way in: a real folder,
// no link, owned by the user and entered by nobody else. The system's
// temporary folder is shared, and a name there is anybody's to take first.
bool isOurs(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return false;
    return true;
#else
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink();
#endif
}

} // namespace

QString downloadLockName()
{
    return QStringLiteral(".download.lock");
}

namespace {

// The folder, made with the user's rights alone from its first moment, or
// found as the user's own; empty with *made false when it cannot be made.
QString usableFolder(const QString &folder, bool *made)
{
    *made = true;
    if (folder.isEmpty())
        return {};
    const bool there = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
    if (!there && !QDir().mkpath(QFileInfo(folder).absolutePath())) {
        *made = false;
        return {};
    }
    if (!there && !QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir()) {
        *made = false;
        return {};
    }
    return isOurs(folder) ? folder : QString();
}

} // namespace

QString downloadFolder(QString *problem)
{
    bool made = true;
    if (const QString shared = usableFolder(sharedFolderPath(), &made); !shared.isEmpty())
        return shared;
    if (!made) {
        if (problem)
            *problem = QStringLiteral("Файлът не може да се запише: ") + QDir::toNativeSeparators(sharedFolderPath());
        return {};
    }
    if (const QString own = usableFolder(ownFolderPath(), &made); !own.isEmpty())
        return own;
    if (problem)
        *problem = made ? notOursText(ownFolderPath())
                        : QStringLiteral("Файлът не може да се запише: ") + QDir::toNativeSeparators(ownFolderPath());
    return {};
}

void settleDownloads()
{
    for (const QString &folder : {sharedFolderPath(), ownFolderPath()}) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir() || !isOurs(folder))
            continue;
        // Another program of the user's that downloads now holds the lock.
        QLockFile lock(QDir(folder).filePath(downloadLockName()));
        if (!lock.tryLock(0))
            continue;
        // What a past run left: the installer it opened, which has had its
        // run, and a half download a kill cut off.
        const QFileInfoList left =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &file : left) {
            if (file.fileName() != downloadLockName())
                QFile::remove(file.absoluteFilePath());
        }
    }
}

} // namespace Update
