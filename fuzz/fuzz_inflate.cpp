// Raw DEFLATE from PDF streams and ZIP entries: any bytes must end in a
// result or a refusal, never a crash, and the output limit must hold.
#include "services/formats/ZipReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    constexpr qint64 limit = 1 << 20;
    QByteArray out;
    const bool ok = tolmo::ZipReader::inflate(input, &out, limit);
    if (out.size() > limit)
        std::abort();
    if (!ok)
        return 0;
    // A stream that fits decodes the same with its exact size as the limit,
    // and is refused one byte short of it.
    QByteArray again;
    if (!tolmo::ZipReader::inflate(input, &again, out.size()) || again != out)
        std::abort();
    if (!out.isEmpty() && tolmo::ZipReader::inflate(input, &again, out.size() - 1))
        std::abort();
    return 0;
}
