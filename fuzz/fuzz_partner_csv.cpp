// A partner table chosen by the user: any text, UTF-8 or Windows-1251 as the
// table reader gives it, adds rows or names the bad one, never crashes, and a
// refused file keeps nothing.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    return fuzz::company("fuzz_partner_csv", QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Стар ООД', '123456786', 'BG');\n"));
}

qint64 rows(const tolmo::Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toLongLong();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const tolmo::Database &db = company();
    const tolmo::TableText table =
        tolmo::tableText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!table.error.isEmpty())
        return 0;
    // Each input starts from the same company: whatever the import commits
    // is undone with the surrounding transaction.
    tolmo::Transaction outer(db);
    const qint64 before = rows(db);
    const qint64 audit = db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
    const tolmo::ExchangeImportResult result = tolmo::ExchangeService(db, QStringLiteral("Главна")).importPartners(table.text);
    if (!result.error.isEmpty()) {
        if (result.partners != 0 || rows(db) != before ||
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong() != audit)
            __builtin_trap();
    } else if (rows(db) != before + result.partners) {
        __builtin_trap();
    }
    return 0;
}
