// The text of Word documents attached by the user: a damaged or hostile
// archive gives some text or none, never a crash or an unbounded one.
#include "services/attachments/AttachmentService.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        tolmo::fileText(QStringLiteral("document.docx"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (text.size() > 16 * 1024 * 1024)
        std::abort();
    return 0;
}
