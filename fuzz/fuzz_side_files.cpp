// Any bytes as the journal or the log SQLite finds beside a sound company
// file (the first byte says which), opened for work the one way in. The
// open either takes the file with it or sets it aside with a sentence, and
// either way the company opens sound and is still itself; nothing of the
// check's copy stays beside it.
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct SideSetup {
    QTemporaryDir dir;
    QByteArray company; // a sound company file in rollback mode, made once
};

QByteArray sideReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void sideWriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

const SideSetup &sideSetup()
{
    static int argc = 1;
    static char name[] = "fuzz_side_files";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const SideSetup *const made = [] {
        auto *s = new SideSetup;
        const QString path = s->dir.filePath(QStringLiteral("template.bmk"));
        {
            auto db = tolmo::Database::open(path);
            db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Фъз', '123456786')"));
            for (int i = 0; i < 50; ++i)
                db->exec(QStringLiteral("INSERT INTO partners (name) VALUES (?)"), {QStringLiteral("Партньор %1").arg(i)});
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        s->company = sideReadAll(path);
        return s;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const SideSetup &s = sideSetup();
    QDir work(s.dir.filePath(QStringLiteral("work")));
    work.removeRecursively();
    if (!QDir().mkpath(work.path()))
        std::abort();
    const QString path = work.filePath(QStringLiteral("klient.bmk"));
    sideWriteAll(path, s.company);
    const char *suffix = (data[0] & 1) ? "-wal" : "-journal";
    sideWriteAll(path + QLatin1String(suffix), QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
    try {
        tolmo::companyfile::Opened opened = tolmo::companyfile::open(path, tolmo::companyfile::Use::Working);
        if (opened.db->scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok"))
            std::abort();
        if (tolmo::CompanyService(*opened.db).info().name != QStringLiteral("Фъз"))
            std::abort();
    } catch (const tolmo::DbError &e) {
        // Refused only with a sentence, and never for the sound file itself
        // with whatever lies beside it set aside or taken.
        if (e.message.isEmpty())
            std::abort();
    }
    if (!work.entryList({QStringLiteral(".klient.bmk.check*")}, QDir::Files | QDir::Hidden).isEmpty())
        std::abort();
    return 0;
}
