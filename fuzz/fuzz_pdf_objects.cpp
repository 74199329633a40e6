// PDF files attached by the user, read for their objects: any bytes give a
// reader whose objects and streams stay within the file's budget.
#include "services/attachments/PdfReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolmo::PdfReader reader(bytes, 2000);
    qint64 decoded = 0;
    int read = 0;
    for (int page : reader.pages()) {
        const tolmo::PdfValue &contents = reader.object(page).get("Contents");
        if (contents.kind == tolmo::PdfValue::Ref)
            decoded += reader.stream(contents.ref).size();
        if (++read > 64)
            break;
    }
    if (decoded > tolmo::PdfReader::maxDecodedBytes * 64)
        std::abort();
    return 0;
}
