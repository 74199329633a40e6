// The dates typed into the document form: any text gives a date or an
// invalid one, never a crash; a date read back from either way the form
// shows it is the same date, and spaces around the text change nothing.
#include "services/common/TypedDate.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDate date = tolmo::typedDate(text);
    if (tolmo::typedDate(QStringLiteral(" ") + text + QStringLiteral("\t")) != date)
        __builtin_trap();
    if (!date.isValid())
        return 0;
    if (tolmo::typedDate(date.toString(QStringLiteral("dd.MM.yyyy"))) != date
        || tolmo::typedDate(date.toString(QStringLiteral("d.M.yyyy"))) != date)
        __builtin_trap();
    return 0;
}
