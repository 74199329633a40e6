// A partner table chosen by the user, through the exchange import.
#include "FuzzCompany.h"
#include "FuzzExchangeCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::Database &db = fuzz::company(
        "fuzz_partner_csv",
        QStringLiteral("INSERT INTO partners (name, eik, country) VALUES ('Стар ООД', '123456786', 'BG');\n"));
    return fuzz::exchangeCsvInput(
        db, QStringLiteral("partners"), data, size,
        [](const tolmo::ExchangeService &service, const QString &text) { return service.importPartners(text); },
        [](const tolmo::ExchangeImportResult &result) { return qint64(result.partners); });
}
