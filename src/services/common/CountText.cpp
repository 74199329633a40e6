#include "services/common/CountText.h"

namespace tolmo {

QString forCount(qint64 n, const QString &one, const QString &many)
{
    return n == 1 ? one : many;
}

QString countText(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(forCount(n, one, many));
}

QString yearsText(qint64 n)
{
    return countText(n, QStringLiteral("година"), QStringLiteral("години"));
}

} // namespace tolmo
