// The ECB's daily rates file, or whatever stands in its place on the wire:
// any bytes give dated rates above zero or one sentence, never a crash.
#include "services/currency/RateService.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QList<tolmo::ExchangeRate> rates = tolmo::RateService::parseEcb(bytes, &error);
    if (rates.isEmpty() == error.isEmpty())
        __builtin_trap();
    for (const tolmo::ExchangeRate &rate : rates) {
        if (!rate.date.isValid() || rate.rate.value <= 0 || rate.currency.size() != 3)
            __builtin_trap();
    }
    return 0;
}
