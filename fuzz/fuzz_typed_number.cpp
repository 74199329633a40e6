// The numbers and row ids typed into the cells of a document's lines: any
// text gives a number or none, never a crash; a number reads back the same
// from the form the grid shows it in, spaces around the text change
// nothing, and an id is positive or 0.
#include "services/common/TypedNumber.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolmo::Decimal blank{tolmo::Decimal::scale};
    const std::optional<tolmo::Decimal> number = tolmo::typedNumber(text, blank);
    if (tolmo::typedNumber(QStringLiteral(" ") + text + QStringLiteral("\t"), blank) != number)
        __builtin_trap();
    if (text.trimmed().isEmpty() && number != blank)
        __builtin_trap();
    if (number && tolmo::typedNumber(number->toString(), {}) != number)
        __builtin_trap();

    const qint64 id = tolmo::typedId(text);
    if (id < 0 || tolmo::typedId(QStringLiteral(" ") + text + QStringLiteral(" ")) != id)
        __builtin_trap();
    if (id > 0 && tolmo::typedId(QString::number(id)) != id)
        __builtin_trap();
    return 0;
}
