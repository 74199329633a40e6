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
    // The reader bounds what a workbook may cost (cells, text, the size of a
    // part), and the hostile files are the ones that declare large parts: a
    // shared string of hundreds of megabytes in a few kilobytes. Only what
    // is past any bound of the reader is left out.
    const tolmo::ZipReader zip(bytes);
    qint64 declared = 0;
    for (const tolmo::ZipReader::Entry &e : zip.entries())
        declared += e.size;
    if (declared > 512 * 1024 * 1024)
        return 0;

    QString error;
    const tolmo::XlsxReader::Table table = tolmo::XlsxReader::read(bytes, &error);
    if (!table.isEmpty() && !error.isEmpty())
        std::abort();
    (void)tolmo::XlsxReader::toCsv(table);
    // The text for the importers refuses what the table refuses.
    QString csvError;
    qsizetype rows = 0;
    (void)tolmo::XlsxReader::readCsv(bytes, &csvError, nullptr, &rows);
    if (rows > 0 && !csvError.isEmpty())
        std::abort();
    return 0;
}
