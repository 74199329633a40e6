// Typed quantities of stock: the parser must refuse or accept any text
// without crashing, and every quantity it accepts must read back the same
// from its display form.
#include "services/stock/StockService.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<qint64> qty = tolmo::StockService::parseQty(text)) {
        const QString shown = tolmo::StockService::formatQty(*qty);
        if (tolmo::StockService::parseQty(shown) != qty)
            std::abort();
    }
    return 0;
}
