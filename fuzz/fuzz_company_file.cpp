// A company file or backup of any content: the listing of the companies
// folder and the check of a backup answer with an entry or a problem text and
// never crash, and neither changes the file.
#include "services/company/CompanyRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir &folder()
{
    static int argc = 1;
    static char name[] = "fuzz_company_file";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const QTemporaryDir *const dir = new QTemporaryDir();
    return *dir;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QTemporaryDir &dir = folder();
    const QString path = dir.filePath(QStringLiteral("input.bmk"));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QByteArray before = digest(path);

    const tolmo::IdResult check = tolmo::CompanyRegistry::verifyBackup(path, nullptr);
    const QList<tolmo::CompanyEntry> list = tolmo::CompanyRegistry(dir.path()).companies();
    if (list.size() != 1 || list.first().name.isEmpty())
        std::abort();
    // A file that fails the check cannot pass as a sound company.
    if (!check.ok() && check.error.isEmpty())
        std::abort();
    if (digest(path) != before)
        std::abort();
    return 0;
}
