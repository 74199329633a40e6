// Identifiers typed or imported by users (EIK, EGN, VAT number, IBAN) and
// the file-name slug made from a company name: any text is either accepted
// or refused with a message, never a crash, and the normal forms are stable.
#include "services/common/Identifiers.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int asciiDigits(const QString &text)
{
    int count = 0;
    for (QChar ch : text)
        count += ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString trimmed = text.trimmed();

    if (tolmo::ids::isValidEik(text)) {
        if (!tolmo::ids::eikError(text).isEmpty())
            std::abort();
        if (asciiDigits(trimmed) != trimmed.size() || (trimmed.size() != 9 && trimmed.size() != 13))
            std::abort();
    } else if (!trimmed.isEmpty() && tolmo::ids::eikError(text).isEmpty()) {
        std::abort();
    }

    if (tolmo::ids::isValidEgn(text) && (trimmed.size() != 10 || asciiDigits(trimmed) != 10))
        std::abort();

    const QString vat = tolmo::ids::normalizeVat(text);
    if (tolmo::ids::normalizeVat(vat) != vat)
        std::abort();
    if (tolmo::ids::isValidVatNumber(vat) != tolmo::ids::vatError(vat).isEmpty() && !vat.isEmpty())
        std::abort();

    const QString iban = tolmo::iban::normalize(text);
    if (tolmo::iban::normalize(iban) != iban)
        std::abort();
    if (tolmo::iban::isValid(text)) {
        if (iban.size() < 15 || iban.size() > 34)
            std::abort();
        if (tolmo::iban::normalize(tolmo::iban::format(text)) != iban)
            std::abort();
    }

    const QString slug = tolmo::ids::slug(text);
    if (slug.isEmpty() || slug.contains(QLatin1String("--")))
        std::abort();
    for (QChar ch : slug) {
        const bool allowed = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('-');
        if (!allowed)
            std::abort();
    }
    return 0;
}
