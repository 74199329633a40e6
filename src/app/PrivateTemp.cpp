#include "PrivateTemp.h"

#include "services/admin/GdprService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

std::unique_ptr<QTemporaryDir> &folderOfProcess()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

QTemporaryDir *processFolder()
{
    // mkdtemp underneath: a new name nobody else can have prepared, mode 0700.
    std::unique_ptr<QTemporaryDir> &folder = folderOfProcess();
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Brinmark-XXXXXX"));
    return folder->isValid() ? folder.get() : nullptr;
}

// The copies an erasure takes away: what was handed to the desktop or to
// the mail, which may show a person. Licence texts stay.
void removeHandedCopies()
{
    const std::unique_ptr<QTemporaryDir> &folder = folderOfProcess();
    if (!folder || !folder->isValid())
        return;
    for (const char *name : {"attachments", "print", "letters", "payslips", "trade", "reports"}) {
        QDir handed(folder->filePath(QString::fromLatin1(name)));
        if (!QFileInfo(handed.path()).isSymLink() && handed.exists())
            handed.removeRecursively();
    }
}

const bool handedCopiesRemoverRegistered = [] {
    tolmo::GdprService::setHandedCopiesRemover(removeHandedCopies);
    return true;
}();

} // namespace

QString privateTempFolder(const QString &name)
{
    QTemporaryDir *root = processFolder();
    if (!root)
        return {};
    QFile::setPermissions(root->path(), ownerOnly);
    const QString path = root->filePath(name);
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return {};
    if (!info.exists() && !QDir().mkdir(path))
        return {};
    QFile::setPermissions(path, ownerOnly);
    return path;
}
