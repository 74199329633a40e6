// The exchange file read a document at a time from its bytes: any bytes read
// exactly as Qt's parser reads them whole (the same refusal, the same top
// object, the same documents to the null texts), and nothing runs past the
// end of the bytes.
#include "services/exchange/ExchangeReader.h"

#include <cstddef>
#include <cstdint>

namespace {

struct ExchangeFuzzReading {
    bool object = false;
    QString error;
    QJsonObject root;
    QList<tolmo::ExchangeFileDocument> documents;
};

ExchangeFuzzReading exchangeFuzzRead(const QByteArray &bytes, tolmo::ExchangeFileReader::Reading how)
{
    tolmo::ExchangeFileReader reader(bytes, how);
    ExchangeFuzzReading out;
    out.object = reader.isObject();
    out.error = out.object ? QString() : reader.parseError();
    if (out.object) {
        out.root = reader.root();
        tolmo::ExchangeFileDocument document;
        while (reader.next(document))
            out.documents.append(document);
    }
    return out;
}

// Equal, and null where the other is null.
bool exchangeFuzzSame(const QString &a, const QString &b)
{
    return a == b && a.isNull() == b.isNull();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // A copy of just the input's size: a read past its end is the
    // sanitizer's to find.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ExchangeFuzzReading quick = exchangeFuzzRead(bytes, tolmo::ExchangeFileReader::Reading::AsItComes);
    const ExchangeFuzzReading whole = exchangeFuzzRead(bytes, tolmo::ExchangeFileReader::Reading::Whole);
    if (quick.object != whole.object || quick.error != whole.error || quick.root != whole.root
        || quick.documents.size() != whole.documents.size())
        __builtin_trap();
    for (qsizetype i = 0; i < quick.documents.size(); ++i) {
        const tolmo::ExchangeFileDocument &a = quick.documents.at(i);
        const tolmo::ExchangeFileDocument &b = whole.documents.at(i);
        if (!exchangeFuzzSame(a.type, b.type) || !exchangeFuzzSame(a.number, b.number) || !exchangeFuzzSame(a.date, b.date)
            || !exchangeFuzzSame(a.due, b.due) || !exchangeFuzzSame(a.basis, b.basis)
            || !exchangeFuzzSame(a.partner, b.partner) || !exchangeFuzzSame(a.partnerEik, b.partnerEik)
            || !exchangeFuzzSame(a.partnerVat, b.partnerVat) || a.lines.size() != b.lines.size())
            __builtin_trap();
        for (qsizetype l = 0; l < a.lines.size(); ++l) {
            const tolmo::ExchangeFileLine &x = a.lines.at(l);
            const tolmo::ExchangeFileLine &y = b.lines.at(l);
            if (!exchangeFuzzSame(x.amount, y.amount) || !exchangeFuzzSame(x.debit, y.debit)
                || !exchangeFuzzSame(x.credit, y.credit) || !exchangeFuzzSame(x.note, y.note)
                || !exchangeFuzzSame(x.partner, y.partner) || !exchangeFuzzSame(x.partnerEik, y.partnerEik)
                || !exchangeFuzzSame(x.partnerVat, y.partnerVat) || !exchangeFuzzSame(x.currency, y.currency)
                || !exchangeFuzzSame(x.currencyAmount, y.currencyAmount))
                __builtin_trap();
        }
    }
    return 0;
}
