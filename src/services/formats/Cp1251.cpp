/*
 * Encodes UTF-16 text one code unit at a time: ASCII and the main Cyrillic run by arithmetic, the
 * rest through a switch.
 */
#include "services/formats/Cp1251.h"

namespace tolmo {

namespace {

char byteOf(char16_t unit)
{
    if (unit < 0x80)
        return char(unit);
    // А to я keep their order in both encodings, so one offset serves: 0x0410 gives 0xC0, 0x044F
    // gives 0xFF.
    if (unit >= 0x0410 && unit <= 0x044F)
        return char(unit - 0x350);
    switch (unit) {
    case 0x0401: return char(0xA8); // Ё
    case 0x0451: return char(0xB8); // ё
    case 0x00A0: return char(0xA0); // no-break space
    case 0x00A7: return char(0xA7); // §
    case 0x00AB: return char(0xAB); // «
    case 0x00B7: return char(0xB7); // ·
    case 0x00BB: return char(0xBB); // »
    case 0x2013: return char(0x96); // en dash
    case 0x2014: return char(0x97); // em dash
    case 0x201C: return char(0x93); // “
    case 0x201D: return char(0x94); // ”
    case 0x201E: return char(0x84); // „
    case 0x20AC: return char(0x88); // €
    case 0x2116: return char(0xB9); // №
    case 0x2212: return '-';        // minus sign: the files know only the hyphen
    default: return '?';
    }
}

} // namespace

QByteArray toCp1251(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // A surrogate pair is two units and gives two question marks, so the result is always
    // text.size() bytes long.
    for (const QChar c : text)
        bytes.append(byteOf(c.unicode()));
    return bytes;
}

} // namespace tolmo
