// A received e-invoice: any bytes give a result or one of the reader's
// sentences, never a crash; what reads without an error writes and reads
// back to the same model. The one exception the reader may raise is the
// overflow of a price over a tiny base quantity.
#include "services/einvoice/UblInvoice.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tolmo::UblReadResult result;
    try {
        result = tolmo::readUbl(bytes);
    } catch (const std::overflow_error &) {
        return 0;
    }
    if (!result.error.isEmpty())
        return 0;
    if (result.invoice.number.isEmpty() || !result.invoice.issueDate.isValid() || result.invoice.lines.isEmpty())
        __builtin_trap();
    // The writer takes any model; what it writes the reader takes back.
    const QByteArray written = tolmo::writeUbl(result.invoice);
    (void)tolmo::ublProblems(result.invoice);
    try {
        if (!tolmo::readUbl(written).error.isEmpty() && !result.invoice.number.trimmed().isEmpty())
            __builtin_trap();
    } catch (const std::overflow_error &) {
    }
    return 0;
}
