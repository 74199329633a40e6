#pragma once

// The partner and item tables chosen by the user go through the same import
// path: any text, UTF-8 or Windows-1251 as the table reader gives it, adds
// rows or names the bad one, never crashes, and a refused file keeps nothing.
#include "data/Database.h"
#include "services/exchange/ExchangeService.h"
#include "services/formats/TableFile.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// `import` runs the importer on the text, `added` reads how many rows the
// result says it added, `table` is where those rows land.
template <class Import, class Added>
int exchangeCsvInput(const tolmo::Database &db, const QString &table, const uint8_t *data, size_t size, Import import,
                     Added added)
{
    if (size > 65536)
        return 0;
    const tolmo::TableText text = tolmo::tableText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!text.error.isEmpty())
        return 0;
    const auto rows = [&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); };
    // Each input starts from the same company: whatever the import commits
    // is undone with the surrounding transaction.
    tolmo::Transaction outer(db);
    const qint64 before = rows();
    const qint64 audit = db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
    const tolmo::ExchangeImportResult result = import(tolmo::ExchangeService(db, QStringLiteral("Главна")), text.text);
    if (!result.error.isEmpty()) {
        if (added(result) != 0 || rows() != before ||
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong() != audit)
            __builtin_trap();
    } else if (rows() != before + added(result)) {
        __builtin_trap();
    }
    return 0;
}

} // namespace fuzz
