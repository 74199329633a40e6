// Keys and codes typed by users: a key of any text either decodes or is
// refused, a decoded key encodes back to its canonical form, and a typed code
// of any text matches at most a step of the window.
#include "services/admin/Totp.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray key = tolmo::totp::base32Decode(text);
    if (!key.isEmpty()) {
        const QString canonical = tolmo::totp::base32Encode(key);
        if (tolmo::totp::base32Decode(canonical) != key)
            std::abort();
        if (tolmo::totp::base32Decode(tolmo::totp::grouped(canonical)) != key)
            std::abort();
        if (tolmo::totp::code(text, 1767225615).size() != 6)
            std::abort();
    }

    static const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    const qint64 now = 1767225615;
    const qint64 step = tolmo::totp::matchingStep(secret, text, now, 1);
    if (step != -1 && (step < now / 30 - 1 || step > now / 30 + 1))
        std::abort();
    // The typed text as a key with itself as the code.
    (void)tolmo::totp::matchingStep(text, text, now, 1);
    return 0;
}
