// A received e-invoice taken in as a purchase draft: any bytes give a draft
// or a sentence, never a crash, and a refused file keeps nothing.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/einvoice/EInvoiceService.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    return fuzz::company("fuzz_ubl_import", QStringLiteral(
        "INSERT INTO partners (name, eik, vat_number, country) VALUES ('Алфа ООД', '123456786', '123456786', 'BG');\n"
        "INSERT INTO partners (name, vat_number, country) VALUES ('Без номер', '', 'BG');\n"
        "INSERT INTO partners (name, vat_number, country) VALUES ('Бета', 'DE123456789', 'DE');\n"));
}

qint64 countOf(const tolmo::Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Large enough for the hostile files of a few hundred kilobytes (deep
    // nesting) that once held the window; small enough for the fuzzer's pace.
    if (size > 1048576)
        return 0;
    const tolmo::Database &db = company();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The surrounding transaction undoes what the import commits, so every
    // run starts from the same company.
    tolmo::Transaction outer(db);
    const qint64 documents = countOf(db, "documents");
    const qint64 partners = countOf(db, "partners");
    const qint64 links = countOf(db, "attachment_links");
    const qint64 audits = countOf(db, "audit_log");
    const tolmo::EInvoiceImportResult r = tolmo::EInvoiceService(db, QStringLiteral("Главна")).import(bytes, QStringLiteral("f.xml"));
    if (!r.error.isEmpty()) {
        if (r.id != 0 || countOf(db, "documents") != documents || countOf(db, "partners") != partners
            || countOf(db, "attachment_links") != links || countOf(db, "audit_log") != audits)
            __builtin_trap(); // a refused file keeps nothing
    } else {
        if (r.id <= 0 || countOf(db, "documents") != documents + 1)
            __builtin_trap();
        // Never posted: the user checks the draft first.
        if (db.scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {r.id}).toString()
            != QLatin1String("draft"))
            __builtin_trap();
    }
    return 0;
}
