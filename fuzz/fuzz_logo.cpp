// The logo file chosen for the company: any bytes are taken or refused with
// a sentence, never a crash. Taken are exactly the PNG and JPEG files (by
// their signature) of at most 512 KB whose header, where it gives one, says
// at most 2 000 × 2 000 pixels, and an empty file removes the logo;
// what is taken reads back byte for byte, a refusal keeps the logo as it was.
#include "FuzzCompany.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/company/LogoService.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1048576)
        return 0;
    const tolmo::Database &db = fuzz::company("fuzz_logo", QString());
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tolmo::Transaction outer(db);
    const tolmo::LogoService logos(db, tolmo::access::System);
    // Every run starts with a logo, so that a refusal has one to keep.
    const QByteArray before = QByteArray::fromHex("89504E470D0A1A0A") + "before";
    if (!logos.set(before).ok())
        __builtin_trap();
    const bool png = bytes.startsWith(QByteArray::fromHex("89504E470D0A1A0A"));
    const bool jpeg = bytes.startsWith(QByteArray::fromHex("FFD8FF"));
    const QSize pixels = tolmo::LogoService::pixelSize(bytes);
    if (pixels.isValid() && (pixels.width() <= 0 || pixels.height() <= 0))
        __builtin_trap();
    const bool tooLarge = pixels.isValid()
        && (pixels.width() > tolmo::LogoService::maxPixels || pixels.height() > tolmo::LogoService::maxPixels);
    const bool acceptable =
        bytes.isEmpty() || ((png || jpeg) && bytes.size() <= tolmo::LogoService::maxBytes && !tooLarge);
    const tolmo::IdResult r = logos.set(bytes);
    if (r.ok() != acceptable || (!r.ok() && r.error.isEmpty()))
        __builtin_trap();
    const tolmo::CompanyLogo now = logos.logo();
    if (!r.ok()) {
        if (now.data != before)
            __builtin_trap();
    } else if (now.data != bytes
               || (!bytes.isEmpty() && now.mime != (png ? QLatin1String("image/png") : QLatin1String("image/jpeg")))) {
        __builtin_trap();
    }
    return 0;
}
