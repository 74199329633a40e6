// Typed and imported amounts and numbers: the parsers must refuse or accept
// any text without crashing, and what they accept must come back unchanged
// through the program's own display and file forms.
#include "data/Money.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<tolmo::Money> m = tolmo::Money::parse(text)) {
        if (tolmo::Money::parse(m->toString()) != m)
            std::abort();
        if (tolmo::Money::parse(m->toPlainString()) != m)
            std::abort();
        // The same amount as percentage and conversions: only an overflow
        // error may come out, never a wrapped value or a crash.
        (void)tolmo::eurFromBgn(*m);
        (void)m->percent(tolmo::Decimal{20000000});
        if (tolmo::percentOf(*m, tolmo::Decimal{20000000}) != m->percent(tolmo::Decimal{20000000}))
            std::abort();
        try {
            (void)tolmo::toBgn(*m);
        } catch (const std::overflow_error &) {
        }
        // Sums and differences near the ends of the range: the exact result
        // or an overflow error, and the error only when the result does not
        // fit.
        const qint64 top = std::numeric_limits<qint64>::max();
        for (const qint64 other : {top - 5, -(top - 5), qint64(1), qint64(-1)}) {
            __extension__ typedef __int128 Wide;
            for (const bool subtract : {false, true}) {
                const Wide exact = subtract ? Wide(m->cents) - other : Wide(m->cents) + other;
                const bool fits = exact >= Wide(std::numeric_limits<qint64>::min()) && exact <= Wide(top);
                try {
                    const tolmo::Money result = subtract ? *m - tolmo::Money{other} : *m + tolmo::Money{other};
                    if (!fits || Wide(result.cents) != exact)
                        std::abort();
                } catch (const std::overflow_error &) {
                    if (fits)
                        std::abort();
                }
            }
        }
    }

    if (const std::optional<tolmo::Decimal> d = tolmo::Decimal::parse(text)) {
        if (tolmo::Decimal::parse(d->toString()) != d)
            std::abort();
        // A parsed rate must not crash the conversions: they either give a
        // result or report an overflow.
        try {
            (void)tolmo::eurFromCurrency(tolmo::Money{123456}, *d);
            (void)tolmo::currencyFromEur(tolmo::Money{123456}, *d);
            (void)(tolmo::Money{123456} * *d);
        } catch (const std::overflow_error &) {
        }
    }
    return 0;
}
