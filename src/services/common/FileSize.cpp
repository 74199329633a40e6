#include "FileSize.h"

namespace tolmo {

QString fileSizeText(qint64 bytes)
{
    if (bytes <= 1023)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg((bytes + 512) / 1024);
    return QStringLiteral("%1,%2 MB").arg(bytes / 1048576).arg((bytes % 1048576) * 10 / 1048576);
}

} // namespace tolmo
