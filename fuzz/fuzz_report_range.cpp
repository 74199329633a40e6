// The two dates a user types for a table's own range: any text is a range
// within one year or a refusal with its message, never a crash.
#include "services/reports/ReportRange.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Up to the first NUL byte the start, after it the end.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString from = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString to = split < 0 ? from : QString::fromUtf8(bytes.mid(split + 1));

    QString error;
    const tolmo::ReportRange range = tolmo::ReportRange::fromTexts(from, to, &error);
    if (error.isEmpty()) {
        if (!range.from.isValid() || !range.to.isValid() || range.to < range.from
            || range.from.year() != range.to.year())
            std::abort();
        if (range.label().isEmpty())
            std::abort();
    } else if (range.from.isValid() || range.to.isValid()) {
        std::abort();
    }
    return 0;
}
