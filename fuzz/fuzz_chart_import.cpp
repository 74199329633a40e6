// A chart of accounts file chosen by the user: any text gives counts or
// messages, never a crash, and a refused file leaves the chart as it was.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/ledger/ChartService.h"

#include <cstddef>
#include <cstdint>

namespace {

const tolmo::Database &company()
{
    // An account with a movement, so that the guards of stored accounts come up.
    return fuzz::company("fuzz_chart_import",
                         QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, amount_cents) "
                                        "VALUES ('411', 2026, 100);\n"));
}

qint64 accountCount(const tolmo::Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")).toLongLong();
}

QString chartDigest(const tolmo::Database &db)
{
    return db
        .scalar(QStringLiteral("SELECT group_concat(code || name || kind || COALESCE(parent_code, '') || "
                               "COALESCE(analytics, '') || active, '/') FROM (SELECT * FROM accounts ORDER BY code)"))
        .toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const tolmo::Database &db = company();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Each input starts from the same chart: whatever the import commits is
    // undone with the surrounding transaction.
    tolmo::Transaction outer(db);
    const qint64 before = accountCount(db);
    const QString digest = chartDigest(db);
    const tolmo::ChartImportResult result = tolmo::ChartService(db, QStringLiteral("Главна")).importCsv(text);
    if (!result.errors.isEmpty()) {
        if (result.added != 0 || result.updated != 0)
            __builtin_trap();
        if (chartDigest(db) != digest)
            __builtin_trap(); // a refused file keeps nothing
    } else if (accountCount(db) != before + result.added) {
        __builtin_trap();
    }
    return 0;
}
