// An opening balances file chosen by the user: any text gives a count or a
// message, never a crash, and a refused file leaves the year as it was.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/ledger/OpeningBalanceService.h"

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    // Partners by name and EIK, two of them sharing a key.
    return fuzz::company("fuzz_opening_import", QStringLiteral(
        "INSERT INTO partners (name, eik, country) VALUES ('Алфа ООД', '123456786', 'BG');\n"
        "INSERT INTO partners (name, eik, country) VALUES ('Бета', '831642181', 'BG');\n"
        "INSERT INTO partners (name, eik, country) VALUES ('БЕТА', 'ATU1', 'AT');\n"
        "INSERT INTO partners (name, eik, country) VALUES ('Делта', 'ATU1', 'DE');\n"
        "INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('501', 2026, 999);\n"
        "INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) VALUES ('501', 2025, 111);\n"));
}

QString balancesDigest(const tolmo::Database &db)
{
    return db
        .scalar(QStringLiteral("SELECT group_concat(account_code || '/' || fiscal_year || '/' || "
                               "COALESCE(partner_id, 0) || '/' || amount_cents || '/' || COALESCE(currency, '') || '/' || "
                               "COALESCE(fx_amount_cents, 0), ';') FROM "
                               "(SELECT * FROM opening_balances ORDER BY rowid)"))
        .toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const tolmo::Database &db = company();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolmo::OpeningBalanceService service(db, QStringLiteral("Главна"));
    for (const bool fromLeva : {false, true}) {
        // Each run starts from the same balances: the surrounding
        // transaction undoes whatever the import commits.
        tolmo::Transaction outer(db);
        const QString digest = balancesDigest(db);
        const tolmo::IdResult result = service.importCsv(2026, text, fromLeva);
        if (!result.ok()) {
            if (result.id != 0 || balancesDigest(db) != digest)
                __builtin_trap(); // a refused file keeps nothing
        } else {
            if (result.id < 1)
                __builtin_trap();
            // Other years are never touched.
            if (db.scalar(QStringLiteral("SELECT amount_cents FROM opening_balances WHERE fiscal_year = 2025"))
                    .toLongLong()
                != 111)
                __builtin_trap();
            (void)service.difference(2026);
            (void)service.balances(2026);
        }
    }
    return 0;
}
