/*
 * Keeps the company logo as the one company_files row with the key 'logo', and reads an image's
 * dimensions from its header without decoding the picture. set() checks the permission, the
 * signature, the byte size and the pixel size in turn, and only then opens the transaction that
 * changes the row and writes the audit entry. The stored mime type comes from the bytes
 * themselves, so logo() returns what imageType() found when the logo was set.
 */
#include "services/company/LogoService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// The type is told by the file's own signature, never by its name: a file
// renamed to .png is still refused.
QString imageType(const QByteArray &bytes)
{
    static const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A");
    // The two bytes of the JPEG start of image, plus the 0xFF that opens the next marker.
    static const QByteArray jpeg = QByteArray::fromHex("FFD8FF");
    if (bytes.startsWith(png))
        return QStringLiteral("image/png");
    if (bytes.startsWith(jpeg))
        return QStringLiteral("image/jpeg");
    // Empty bytes end up here as well, so set() has to tell a removal from an unsupported file by
    // itself.
    return {};
}

// Joins width bytes, most significant first: 01 2C gives 0x012C, or 300. The caller must make sure
// that at + width lies within the bytes, and width may be at most 4 to fit the result. The cast to
// quint8 keeps a byte of 0x80 or more from being sign-extended where char is signed.
quint32 logoBigEndian(const QByteArray &bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

} // namespace

QSize LogoService::pixelSize(const QByteArray &bytes)
{
    if (imageType(bytes) == QLatin1String("image/png")) {
        // The signature, then the IHDR chunk: its length, its type, width and height.
        if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
            return {};
        const quint32 width = logoBigEndian(bytes, 16, 4);
        const quint32 height = logoBigEndian(bytes, 20, 4);
        // The upper bound is the largest int, so the casts below cannot turn a huge width or
        // height negative.
        if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
            return {};
        return QSize(int(width), int(height));
    }
    if (imageType(bytes) != QLatin1String("image/jpeg"))
        return {};
    // The markers after the start of image, each with its length, up to the
    // frame header (SOF0 to SOF15, save DHT, JPG and DAC), which holds the
    // height and the width.
    qsizetype at = 2;
    // Four bytes are needed for each step: two for the marker and two for its length.
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes.at(at)) != 0xFF)
            return {};
        const quint8 marker = quint8(bytes.at(at + 1));
        // A marker may be preceded by extra 0xFF fill bytes. Moving on by one lets the last of
        // them serve as the marker's first byte.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length after them, so only their own two bytes are
        // skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The image's end or the start of its scan data: a frame header would have come earlier,
        // so the search stops.
        if (marker == 0xD9 || marker == 0xDA)
            return {};
        // The length counts its own two bytes but not the marker, so a value below 2 cannot be
        // right.
        const quint32 length = logoBigEndian(bytes, at + 2, 2);
        if (length < 2)
            return {};
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Seven bytes cover the length (2), the sample precision (1), the height (2) and the
            // width (2). With the marker's two bytes the last one read is at + 8.
            if (length < 7 || at + 9 > bytes.size())
                return {};
            const int height = int(logoBigEndian(bytes, at + 5, 2));
            const int width = int(logoBigEndian(bytes, at + 7, 2));
            return width > 0 && height > 0 ? QSize(width, height) : QSize();
        }
        // Skips the marker and its segment: from position 2, a length of 16 leads to position 20.
        // A length past the end of the data ends the loop, and the size is then invalid.
        at += 2 + qsizetype(length);
    }
    return {};
}

LogoService::LogoService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

CompanyLogo LogoService::logo() const
{
    CompanyLogo result;
    QSqlQuery q = db.exec(QStringLiteral("SELECT data, mime FROM company_files WHERE key = 'logo'"));
    // Without a row both fields stay empty, which callers read as no logo.
    if (q.next()) {
        result.data = q.value(0).toByteArray();
        result.mime = q.value(1).toString();
    }
    return result;
}

IdResult LogoService::set(const QByteArray &bytes) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.company"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString mime = imageType(bytes);
        if (!bytes.isEmpty() && mime.isEmpty())
            return IdResult::failure(QStringLiteral("Логото трябва да е PNG или JPEG файл."));
        // The limit is inclusive: exactly 524,288 bytes are accepted.
        if (bytes.size() > maxBytes)
            return IdResult::failure(QStringLiteral("Логото е по-голямо от 512 KB. Намалете изображението."));
        // Each side may be exactly maxPixels. Empty bytes have no valid size, so a removal passes
        // through this test.
        if (const QSize pixels = pixelSize(bytes);
            pixels.isValid() && (pixels.width() > maxPixels || pixels.height() > maxPixels))
            return IdResult::failure(QStringLiteral("Логото е %1 × %2 пиксела, а се допускат до %3 × %3: на документите "
                                                    "се печата високо 56 пиксела. Намалете изображението.")
                                         .arg(pixels.width())
                                         .arg(pixels.height())
                                         .arg(maxPixels));

        Transaction tx(db);
        if (!bytes.isEmpty()) {
            // The key holds one logo, so a second one replaces the image and its type in place and
            // renews updated_at.
            db.exec(QStringLiteral("INSERT INTO company_files (key, mime, data) VALUES ('logo', ?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET mime = excluded.mime, data = excluded.data, "
                                   "updated_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"),
                    {mime, bytes});
            // The size is rounded up to whole KB: 1 byte is logged as 1 KB and 1,025 bytes as 2
            // KB.
            writeAudit(db, user,
                       QStringLiteral("Зададено лого на фирмата (%1 KB)").arg((bytes.size() + 1023) / 1024),
                       QStringLiteral("company"), 1);
        } else {
            db.exec(QStringLiteral("DELETE FROM company_files WHERE key = 'logo'"));
            writeAudit(db, user, QStringLiteral("Премахнато лого на фирмата"), QStringLiteral("company"), 1);
        }
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
