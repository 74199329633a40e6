// A company file of any content opened for work the way the window opens
// one (the one way in: open, migrate, read the company and the first
// figures), and the same
// bytes as a backup restored over a sound company. Either works or ends in
// a message; a refused restore leaves the company as it was.
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "services/ledger/Ledger.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Setup {
    QTemporaryDir dir;
    QByteArray company; // a sound company file, made once
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

const Setup &setup()
{
    static int argc = 1;
    static char name[] = "fuzz_company_open";
    static char *argv[] = {name, nullptr};
    // Both live until the process ends: destroying them from exit handlers,
    // after Qt's own globals are gone, would crash.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const Setup *const made = [] {
        auto *s = new Setup;
        const QString path = s->dir.filePath(QStringLiteral("template.bmk"));
        {
            auto db = tolmo::Database::open(path);
            tolmo::CompanyInfo info;
            info.name = QStringLiteral("Фъз");
            if (!tolmo::CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026,
                                                   QStringLiteral("Главна"))
                     .ok())
                __builtin_trap();
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        s->company = readAll(path);
        return s;
    }();
    return *made;
}

// What the window reads first from a company it has opened.
void openForWork(const QString &path)
{
    try {
        auto db = tolmo::companyfile::open(path, tolmo::companyfile::Use::Working).db;
        const tolmo::CompanyService company(*db);
        if (company.isInitialized())
            company.info();
        tolmo::Ledger(*db).periodTurnover(QDate(2026, 1, 1), QDate(2026, 1, 31));
        tolmo::Ledger(*db).openingDifference(2026);
    } catch (const tolmo::DbError &e) {
        if (e.message.isEmpty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Setup &s = setup();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QDir work(s.dir.filePath(QStringLiteral("work")));
    work.removeRecursively();
    if (!QDir().mkpath(work.filePath(QStringLiteral("backups"))))
        std::abort();

    // 1. The bytes as a company file opened for work.
    const QString input = work.filePath(QStringLiteral("input.bmk"));
    writeAll(input, bytes);
    openForWork(input);

    // 2. The bytes as a backup restored over a sound company.
    const QString company = work.filePath(QStringLiteral("firm.bmk"));
    writeAll(company, s.company);
    const QString backup = work.filePath(QStringLiteral("backups/firm-20260101-000000.bmk"));
    writeAll(backup, bytes);
    tolmo::IdResult restored;
    try {
        restored = tolmo::CompanyRegistry(work.path()).restore(tolmo::Database::open(company), QStringLiteral("Главна"), backup);
    } catch (const tolmo::DbError &) {
        std::abort(); // the sound company itself must open
    }
    if (!restored.ok() && restored.error.isEmpty())
        std::abort();
    if (readAll(backup) != bytes)
        std::abort(); // the backup is only read
    // Whatever came of it, the company file opens as a company.
    try {
        auto db = tolmo::Database::open(company);
        const tolmo::CompanyService service(*db);
        if (!service.isInitialized())
            std::abort();
        if (!restored.ok() && service.info().name != QStringLiteral("Фъз"))
            std::abort();
    } catch (const tolmo::DbError &) {
        std::abort();
    }
    return 0;
}
