#include "services/common/TypedNumber.h"

namespace tolmo {

std::optional<Decimal> typedNumber(const QString &text, Decimal blank)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return blank;
    return Decimal::parse(trimmed);
}

qint64 typedId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok, 10);
    return ok && id > 0 ? id : 0;
}

} // namespace tolmo
