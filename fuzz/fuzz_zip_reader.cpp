// ZIP archives chosen by the user (workbooks, documents): a forged
// directory or entry must give an invalid reader or an empty entry, never a
// read outside the bytes; an entry that reads is exactly what its directory
// record announced.
#include "services/formats/ZipReader.h"
#include "services/formats/ZipWriter.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tolmo::ZipReader zip(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!zip.valid) {
        if (!zip.entries().isEmpty())
            std::abort();
        return 0;
    }
    int decoded = 0;
    for (auto it = zip.entries().cbegin(); it != zip.entries().cend() && decoded < 64; ++it, ++decoded) {
        bool ok = false;
        const QByteArray bytes = zip.file(it.key(), &ok);
        if (!ok) {
            if (!bytes.isEmpty())
                std::abort();
            continue;
        }
        if (bytes.size() != qsizetype(it.value().size) || tolmo::ZipWriter::crc32(bytes) != it.value().crc)
            std::abort();
    }
    return 0;
}
