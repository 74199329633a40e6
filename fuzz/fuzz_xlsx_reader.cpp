// Workbooks chosen for import or attached: any bytes give a table or one of
// the reader's error texts, never a crash.
#include "services/formats/XlsxReader.h"
#include "services/formats/ZipReader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // A row can reach column XFD with a dozen bytes of XML, so a sheet of a
    // few megabytes can ask for gigabytes of cells: keep the parts small
    // enough that the fuzzer's memory limit measures the reader, not that.
    const tolmo::ZipReader zip(bytes);
    qint64 declared = 0;
    for (const tolmo::ZipReader::Entry &e : zip.entries())
        declared += e.size;
    if (declared > 16384)
        return 0;

    QString error;
    const tolmo::XlsxReader::Table table = tolmo::XlsxReader::read(bytes, &error);
    if (!table.isEmpty() && !error.isEmpty())
        std::abort();
    (void)tolmo::XlsxReader::toCsv(table);
    return 0;
}
