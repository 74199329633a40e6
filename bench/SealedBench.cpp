#include "SealedBench.h"

#include "data/Database.h"
#include "services/admin/SecurityService.h"
#include "services/common/Access.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolmo::bench {

std::vector<Figure> sealedFigures(const QString &folder)
{
    const QString companies = QDir(folder).filePath(QStringLiteral("sealed-companies"));
    QDir(companies).removeRecursively();
    QDir().mkpath(companies);
    CompanyInfo info;
    info.name = QStringLiteral("Архивна ООД");
    info.eik = QStringLiteral("123456786");
    QString path;
    const CompanyRegistry registry(companies);
    const QString chief = QStringLiteral("Главна");
    if (!registry.create(info, 2026, chief, &path).ok())
        return {{QStringLiteral("sealed backup"), 0, QString(), QStringLiteral("FAILED: no company")}};
    auto db = Database::open(path);
    // About 200 MB of stored files: bytes that do not compress, as scans and
    // PDFs do not.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
                            "INSERT INTO company_files (key, mime, data) "
                            "SELECT 'bench-' || i, 'application/octet-stream', randomblob(262144) FROM n"));
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const double megabytes = double(QFileInfo(path).size()) / 1048576.0;

    const QString out = QDir(folder).filePath(QStringLiteral("sealed-out"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const QString password = QStringLiteral("Бенчмарк на архива 2026");
    QString sealedPath;
    QString problem;
    const Timed seal = bestOfMs(
        2,
        [&] {
            const IdResult r = SecurityService(*db, chief).sealedBackup(out, password, &sealedPath);
            if (!r.ok())
                problem = r.error;
        },
        [&] {
            const IdResult r = registry.autoBackup(*db, chief, 1);
            if (!r.ok())
                problem = r.error;
        });
    std::vector<Figure> figures = ratioFigures(
        QStringLiteral("sealed backup"), QStringLiteral("plain verified backup"), seal,
        QStringLiteral("best of 2; copy, check, Argon2id, XChaCha20-Poly1305, read back and open back; %1 MB%2")
            .arg(megabytes, 0, 'f', 0)
            .arg(problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem),
        2.0);

    const QString opened = QDir(companies).filePath(QStringLiteral("opened.bmk"));
    const Timed open = bestOfMs(
        2,
        [&] {
            QFile::remove(opened);
            IdResult r = SecurityService::openBackup(sealedPath, password, opened);
            if (r.ok())
                r = CompanyRegistry::verifyBackup(opened, nullptr);
            if (!r.ok())
                problem = r.error;
        },
        [&] {
            const IdResult r = registry.autoBackup(*db, chief, 1);
            if (!r.ok())
                problem = r.error;
        });
    const std::vector<Figure> more = ratioFigures(
        QStringLiteral("opening the sealed backup"), QStringLiteral("plain verified backup"), open,
        QStringLiteral("best of 2; decrypt to a private copy, checked like a restore, then checked as a company%1")
            .arg(problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem),
        2.0);
    figures.insert(figures.end(), more.begin(), more.end());
    db.reset();
    QDir(out).removeRecursively();
    QDir(companies).removeRecursively();
    return figures;
}

} // namespace tolmo::bench
