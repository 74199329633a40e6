// An exchange file chosen by the user: any bytes add what they name or are
// refused with one sentence, never crash, and a refused file keeps nothing,
// not even an audit entry.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    return fuzz::company("fuzz_exchange_json",
                         QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Стар ООД', '123456786', 'BG');\n"
                                        "INSERT INTO stock_items (code, name) VALUES ('С1', 'Стол');\n"));
}

QString exchangeFuzzCounts(const tolmo::Database &db)
{
    return db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM accounts) || ' ' || (SELECT COUNT(*) FROM partners) "
                                    "|| ' ' || (SELECT COUNT(*) FROM stock_items) || ' ' || (SELECT COUNT(*) FROM documents) "
                                    "|| ' ' || (SELECT COUNT(*) FROM entries) || ' ' || (SELECT COUNT(*) FROM audit_log)"))
        .toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const tolmo::Database &db = company();
    // Each input starts from the same company: whatever the import commits
    // is undone with the surrounding transaction.
    tolmo::Transaction outer(db);
    const QString before = exchangeFuzzCounts(db);
    const tolmo::ExchangeImportResult result = tolmo::ExchangeService(db, QStringLiteral("Главна"))
                                                   .importJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!result.error.isEmpty()) {
        if (result.accounts + result.partners + result.items + result.documents != 0 || exchangeFuzzCounts(db) != before)
            __builtin_trap();
    } else if (result.accounts < 0 || result.documents < 0 || exchangeFuzzCounts(db) == before) {
        // A success always leaves its audit entry.
        __builtin_trap();
    } else {
        // Every draft it entered can be totalled: a sum beyond range would
        // break each turnover that counts the draft.
        try {
            db.scalar(QStringLiteral("SELECT MAX(total) FROM (SELECT SUM(amount_cents) AS total FROM entries "
                                     "GROUP BY document_id)"));
        } catch (const tolmo::DbError &) {
            __builtin_trap();
        }
    }
    return 0;
}
