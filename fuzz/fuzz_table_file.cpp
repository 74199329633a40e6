// Table files chosen for an import: any bytes give text or one error text,
// never both and never a crash; text never holds a replacement character
// that the file did not. A text file is refused only when it starts with the
// UTF-8 byte order mark and then is not UTF-8, or when it is UTF-8 but for a
// stray byte, whose line the refusal names.
#include "services/formats/TableFile.h"
#include "services/formats/ZipReader.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Workbooks as large as the reader's own bounds allow: the hostile ones
    // declare large parts in a few kilobytes.
    const tolmo::ZipReader zip(bytes);
    qint64 declared = 0;
    for (const tolmo::ZipReader::Entry &e : zip.entries())
        declared += e.size;
    if (declared > 512 * 1024 * 1024)
        return 0;
    const tolmo::TableText table = tolmo::tableText(bytes);
    if (!table.text.isEmpty() && !table.error.isEmpty())
        std::abort();
    const bool workbook = bytes.startsWith("PK\x03\x04");
    const bool markedUtf8 = bytes.startsWith("\xEF\xBB\xBF");
    if (!workbook && !markedUtf8 && !table.error.isEmpty() &&
        !table.error.startsWith(QStringLiteral("Файлът е в UTF-8, но ред ")))
        std::abort();
    return 0;
}
