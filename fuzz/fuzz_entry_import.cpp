// A table of journal entries chosen by the user: any text gives drafts or a
// message, never a crash, and a refused table leaves no document behind.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/documents/EntryImport.h"

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    return fuzz::company("fuzz_entry_import", QStringLiteral(
        "INSERT INTO partners (name, eik, country) VALUES ('Алфа ООД', '123456786', 'BG');\n"
        "INSERT INTO partners (name, eik, country) VALUES ('Бета', 'ATU1', 'AT');\n"
        "UPDATE accounts SET active = 0 WHERE code = '603';\n"));
}

qint64 countOf(const tolmo::Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const tolmo::Database &db = company();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool leva : {false, true}) {
        // The surrounding transaction undoes whatever the import commits, so
        // every run starts from the same company.
        tolmo::Transaction outer(db);
        const qint64 documents = countOf(db, "documents");
        const qint64 entries = countOf(db, "entries");
        const qint64 audits = countOf(db, "audit_log");
        const tolmo::EntryImportResult r = tolmo::EntryImport(db, QStringLiteral("Главна")).importCsv(text, leva);
        if (!r.ok()) {
            if (r.documents != 0 || r.entries != 0 || !r.documentIds.isEmpty() || countOf(db, "documents") != documents
                || countOf(db, "entries") != entries || countOf(db, "audit_log") != audits)
                __builtin_trap(); // a refused table keeps nothing
        } else {
            if (r.documents < 1 || r.documentIds.size() != r.documents || r.entries < r.documents
                || countOf(db, "documents") != documents + r.documents || countOf(db, "entries") != entries + r.entries)
                __builtin_trap();
            // Every draft stays a draft without a number, every line positive.
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE status <> 'draft' OR number IS NOT NULL"))
                    .toLongLong()
                != 0)
                __builtin_trap();
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM entries WHERE amount_cents <= 0")).toLongLong() != 0)
                __builtin_trap();
        }
    }
    return 0;
}
