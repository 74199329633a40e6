// The text of PDF files attached by the user: never more than the limit of
// stored search text, whatever the file holds.
#include "services/attachments/PdfReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = tolmo::pdfText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (text.size() > 2097152)
        std::abort();
    return 0;
}
