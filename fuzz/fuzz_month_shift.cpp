// The basis of a template is free text typed by the user; moving its month
// references must take any text and any shift without a crash, and a shift
// of 0 must give the text back unchanged; any shift keeps the text's length.
#include "services/documents/TemplateService.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes are the shift in months, the rest the text.
    const int months = int(int16_t(uint16_t(data[0]) | uint16_t(data[1]) << 8));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    if (tolmo::TemplateService::shiftMonthReferences(text, 0) != text)
        std::abort();
    // A reference is replaced by one of the same form or left as it was:
    // the text never loses or gains a character.
    if (tolmo::TemplateService::shiftMonthReferences(text, months).size() != text.size())
        std::abort();
    return 0;
}
