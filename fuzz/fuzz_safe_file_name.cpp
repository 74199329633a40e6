// A file name made from a document number or a name: whatever the text, the
// name holds no separator, reserved or control character, is never empty,
// "." or "..", stays within its length, and its path stays in its folder.
#include "services/common/SafeFileName.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString safe = tolmo::safeFileName(name, QStringLiteral("document.pdf"));
    if (safe.isEmpty() || safe.size() > 121 || safe.startsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char('.'))
        || safe.trimmed() != safe)
        __builtin_trap();
    for (const QChar c : safe) {
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            __builtin_trap();
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/fuzz-safe-names");
    const QString path = tolmo::safeFilePath(folder, name);
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(QDir(folder).absolutePath()))
        __builtin_trap();
    return 0;
}
