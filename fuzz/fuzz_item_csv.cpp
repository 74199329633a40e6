// An item table chosen by the user, through the exchange import.
#include "FuzzCompany.h"
#include "FuzzExchangeCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::Database &db = fuzz::company(
        "fuzz_item_csv", QStringLiteral("INSERT INTO stock_items (code, name) VALUES ('С100', 'Стар стол');\n"));
    return fuzz::exchangeCsvInput(
        db, QStringLiteral("stock_items"), data, size,
        [](const tolmo::ExchangeService &service, const QString &text) { return service.importItems(text); },
        [](const tolmo::ExchangeImportResult &result) { return qint64(result.items); });
}
