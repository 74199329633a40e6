#include "PrivateTemp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QTemporaryDir *processFolder()
{
    // mkdtemp underneath: a new name nobody else can have prepared, mode 0700.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Brinmark-XXXXXX"));
    return folder->isValid() ? folder.get() : nullptr;
}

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
