// A backup of any content offered for a restore: the restore answers with
// success or a refusal and never crashes; a refusal leaves the company file
// as it was and nothing new in the folders.
#include "data/Database.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Setup {
    QTemporaryDir dir;
    QString companies;
    QString templateFile; // a closed company in rollback mode, copied for every input
};

const Setup &setup()
{
    static int argc = 1;
    static char name[] = "fuzz_restore";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static Setup *const s = [] {
        auto *made = new Setup;
        made->companies = made->dir.filePath(QStringLiteral("companies"));
        tolmo::CompanyInfo info;
        info.name = QStringLiteral("Акме ООД");
        info.eik = QStringLiteral("123456786");
        const QString maker = made->dir.filePath(QStringLiteral("template"));
        if (!tolmo::CompanyRegistry(maker).create(info, 2026, QStringLiteral("Главна"), &made->templateFile).ok())
            std::abort();
        auto db = tolmo::Database::open(made->templateFile);
        db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        return made;
    }();
    return *s;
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
    const Setup &s = setup();
    QDir(s.companies).removeRecursively();
    const tolmo::CompanyRegistry registry(s.companies);
    QDir().mkpath(registry.backupsFolder());
    const QString company = QDir(s.companies).filePath(QStringLiteral("acme.bmk"));
    if (!QFile::copy(s.templateFile, company))
        std::abort();
    const QString backup = QDir(registry.backupsFolder()).filePath(QStringLiteral("acme-20260101-120000.bmk"));
    {
        QFile file(backup);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    auto db = tolmo::Database::open(company);
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QByteArray before = digest(company);
    const QStringList backupsBefore = QDir(registry.backupsFolder()).entryList(QDir::Files | QDir::Hidden);

    const tolmo::IdResult result = registry.restore(std::move(db), QStringLiteral("Главна"), backup);
    if (!result.ok()) {
        const QStringList backupsAfter = QDir(registry.backupsFolder()).entryList(QDir::Files | QDir::Hidden);
        if (result.error.isEmpty() || digest(company) != before || backupsAfter != backupsBefore) {
            std::fprintf(stderr, "refusal \"%s\" changed the files: %s\n", qUtf8Printable(result.error),
                         qUtf8Printable(backupsAfter.join(QLatin1Char(' '))));
            std::abort();
        }
    }
    return 0;
}
