// Names of files in the backups folder, put there by the program, by hand or
// by another program: the listing of a company's backups takes any name
// without a crash, lists only files of that company with a time read from
// the name, newest first.
#include "services/company/CompanyRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir &folder()
{
    static int argc = 1;
    static char name[] = "fuzz_backup_names";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const QTemporaryDir *const dir = new QTemporaryDir();
    return *dir;
}

// What a file system takes as one name: no separators, no NUL, not too long.
QString fileName(const QByteArray &bytes)
{
    QString name = QString::fromUtf8(bytes);
    name.remove(QLatin1Char('/'));
    name.remove(QChar(0));
    while (name.toUtf8().size() > 200)
        name.chop(1);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QTemporaryDir &dir = folder();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Lines: the company's base name, then names of files in its backups folder.
    const QList<QByteArray> lines = bytes.split('\n');
    const QString company = fileName(lines.value(0));
    if (company.isEmpty() || company == QLatin1String(".") || company == QLatin1String(".."))
        return 0;

    QDir backups(dir.filePath(QStringLiteral("backups")));
    backups.removeRecursively();
    if (!QDir().mkpath(backups.path()))
        std::abort();
    for (qsizetype i = 1; i < lines.size() && i < 16; ++i) {
        const QString name = fileName(lines.at(i));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QFile file(backups.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }

    const tolmo::CompanyRegistry registry(dir.path());
    const QList<tolmo::BackupInfo> list = registry.backups(dir.path() + QLatin1Char('/') + company + QStringLiteral(".bmk"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const tolmo::BackupInfo &info = list.at(i);
        if (!info.time.isValid() || !QFileInfo::exists(info.path) || info.schemaVersion < 0)
            std::abort();
        if (QFileInfo(info.path).absolutePath() != QFileInfo(backups.path()).absoluteFilePath())
            std::abort();
        if (i > 0 && list.at(i - 1).time < info.time)
            std::abort();
    }
    // The name of a new backup stays in the folder whatever the company's name.
    const QString next = tolmo::backupPath(backups.path(), company);
    if (QFileInfo(next).absolutePath() != QFileInfo(backups.path()).absoluteFilePath())
        std::abort();
    return 0;
}
