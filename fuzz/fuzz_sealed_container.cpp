// Sealed backups come from outside (a stick, a mail): any bytes are either
// refused with one of the reader's sentences or opened, never a crash, an
// allocation the header asks for beyond reason, or plain bytes of a
// container that is not whole. What is sealed opens back to itself.
#include "services/admin/SealedContainer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The cheapest password hash: the reader takes the cost from the header,
    // so a seed sealed this way reaches the stream.
    static const bool cheap = [] {
        tolmo::cryptobox::setSealingCostForTests({1, 8192});
        return true;
    }();
    (void)cheap;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QString password = QStringLiteral("fuzz password 12");

    QString error;
    const std::optional<QByteArray> opened = tolmo::cryptobox::open(bytes, password, &error);
    if (opened ? !error.isEmpty() : error.isEmpty())
        std::abort();
    static const QStringList known = {
        QStringLiteral("Файлът не е шифрован архив на „Brinmark“."), QStringLiteral("Файлът е повреден."),
        QStringLiteral("Паролата е грешна или файлът е повреден."), QStringLiteral("Паметта не стига за ключа на архива.")};
    if (!opened && !known.contains(error))
        std::abort();
    if (!tolmo::cryptobox::isSealed(bytes) && opened)
        std::abort();

    // Small inputs also go the other way round.
    if (size <= 4096) {
        const QByteArray sealed = tolmo::cryptobox::seal(bytes, password);
        const std::optional<QByteArray> back = tolmo::cryptobox::open(sealed, password);
        if (!back || *back != bytes)
            std::abort();
    }
    return 0;
}
