#include "services/exchange/ExchangeReader.h"

#include <QLocale>

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cstring>
#include <utility>

namespace tolmo {

namespace {

// The shortest text that reads back as the number, which is the file's own
// for any amount of cents; zero has no sign, whichever way it was written.
QString exchangeNumberText(double value)
{
    return QString::number(value == 0 ? 0.0 : value, 'g', QLocale::FloatingPointShortest);
}


// Deeper files go to Qt's parser, which has a limit of its own.
constexpr int exchangePlainDepth = 64;
// Longer numbers go to Qt's parser too: it refuses one that overflows.
constexpr qsizetype exchangePlainNumber = 18;

// Plain JSON at `p`: each reader moves past what it took and says whether
// it was there and plain. Nothing is allocated unless a text is asked for.
struct ExchangePlainJson {
    const char *p;
    const char *end;

    void space()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool take(char c)
    {
        space();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }
    bool at(char c) const { return p < end && *p == c; }

    static bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

    // One UTF-8 sequence of two to four bytes at p, as RFC 3629 allows it:
    // no overlong forms, no surrogates, nothing beyond U+10FFFF.
    bool multibyte()
    {
        const auto c = static_cast<unsigned char>(*p);
        const qsizetype left = end - p;
        const auto b = [this](int i) { return static_cast<unsigned char>(p[i]); };
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !continuation(b(1)))
                return false;
            p += 2;
            return true;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !continuation(b(1)) || !continuation(b(2)))
                return false;
            if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F))
                return false;
            p += 3;
            return true;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !continuation(b(1)) || !continuation(b(2)) || !continuation(b(3)))
                return false;
            if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F))
                return false;
            p += 4;
            return true;
        }
        return false;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The text of a string whose escapes were checked, in UTF-16 units as
    // Qt's parser gives them: a \u escape is one unit, paired or not.
    static QString unescape(const char *from, const char *to)
    {
        QString out;
        out.reserve(to - from);
        while (from < to) {
            const char *stop = static_cast<const char *>(std::memchr(from, '\\', size_t(to - from)));
            if (!stop)
                stop = to;
            if (stop > from)
                out += QString::fromUtf8(from, stop - from);
            if (stop == to)
                break;
            const char e = stop[1];
            from = stop + 2;
            switch (e) {
            case 'b': out += QChar(u'\b'); break;
            case 'f': out += QChar(u'\f'); break;
            case 'n': out += QChar(u'\n'); break;
            case 'r': out += QChar(u'\r'); break;
            case 't': out += QChar(u'\t'); break;
            case 'u': {
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = char16_t(unit * 16 + hexDigit(from[i]));
                out += QChar(unit);
                from += 4;
                break;
            }
            default: out += QChar(char16_t(e)); break; // " \ /
            }
        }
        return out;
    }

    // A string at p; its text into *out unless out is null, whether it had
    // an escape into *escaped unless that is null.
    bool string(QString *out, bool *escaped = nullptr)
    {
        if (!at('"'))
            return false;
        const char *start = ++p;
        bool anyEscape = false;
        for (;;) {
            while (p < end) {
                const auto c = static_cast<unsigned char>(*p);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                    break;
                ++p;
            }
            if (p == end)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                anyEscape = true;
                if (end - p < 2)
                    return false;
                const char e = p[1];
                if (e == 'u') {
                    if (end - p < 6)
                        return false;
                    for (int i = 2; i < 6; ++i) {
                        if (hexDigit(p[i]) < 0)
                            return false;
                    }
                    p += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r'
                           || e == 't') {
                    p += 2;
                } else {
                    return false;
                }
                continue;
            }
            if (!multibyte())
                return false;
        }
        const char *stop = p++;
        if (out)
            *out = anyEscape ? unescape(start, stop) : QString::fromUtf8(start, stop - start);
        if (escaped)
            *escaped = anyEscape;
        return true;
    }

    // A member's name without escapes and its colon.
    bool name(QByteArrayView *out)
    {
        space();
        const char *start = p + 1;
        bool escaped = false;
        if (!string(nullptr, &escaped) || escaped)
            return false;
        *out = QByteArrayView(start, p - 1 - start);
        return take(':');
    }

    bool number()
    {
        const char *start = p;
        if (at('-'))
            ++p;
        const auto digit = [this] { return p < end && *p >= '0' && *p <= '9'; };
        if (at('0')) {
            ++p;
        } else {
            if (!digit())
                return false;
            while (digit())
                ++p;
        }
        if (at('.')) {
            ++p;
            if (!digit())
                return false;
            while (digit())
                ++p;
        }
        if (at('e') || at('E'))
            return false;
        return p - start <= exchangePlainNumber;
    }

    bool word(const char *text)
    {
        const auto size = qsizetype(std::strlen(text));
        if (end - p < size || std::memcmp(p, text, size_t(size)) != 0)
            return false;
        p += size;
        return true;
    }

    // Any value at p (after blanks), skipped.
    bool value(int depth)
    {
        space();
        if (p == end)
            return false;
        switch (*p) {
        case '"':
            return string(nullptr);
        case '{': {
            if (depth >= exchangePlainDepth)
                return false;
            ++p;
            if (take('}'))
                return true;
            for (;;) {
                QByteArrayView member;
                if (!name(&member) || !value(depth + 1))
                    return false;
                if (take('}'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case '[': {
            if (depth >= exchangePlainDepth)
                return false;
            ++p;
            if (take(']'))
                return true;
            for (;;) {
                if (!value(depth + 1))
                    return false;
                if (take(']'))
                    return true;
                if (!take(','))
                    return false;
            }
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    // A member that the import reads as a text: a string, or null for
    // anything else; with `numeric`, a number gives its own text.
    bool text(QString *out, int depth, bool numeric = false)
    {
        space();
        if (at('"'))
            return string(out);
        *out = QString();
        const char *start = p;
        if (!value(depth))
            return false;
        // As Qt's parser reads it, so that both ways give the same text.
        if (numeric && start < p && (*start == '-' || (*start >= '0' && *start <= '9')))
            *out = exchangeNumberText(QByteArray(start, p - start).toDouble());
        return true;
    }

    // The members of an object at p into `fields`, in the order of `names`;
    // `other` takes any other member's value (its name and depth).
    template<typename Other>
    bool members(const char *const *names, QString *const *fields, int count, int depth, Other &&other,
                 unsigned numericFields = 0)
    {
        ++p;
        if (take('}'))
            return true;
        for (;;) {
            QByteArrayView member;
            if (!name(&member))
                return false;
            int found = -1;
            for (int i = 0; i < count && found < 0; ++i) {
                if (member == QByteArrayView(names[i]))
                    found = i;
            }
            if (!(found >= 0 ? text(fields[found], depth + 1, (numericFields >> found) & 1u) : other(member, depth + 1)))
                return false;
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool line(ExchangeFileLine &l, int depth)
    {
        l = ExchangeFileLine();
        space();
        if (!at('{'))
            return value(depth);
        static const char *const names[] = {"amount",  "debit",       "credit",      "note",    "partner",
                                            "partner_eik", "partner_vat", "currency", "currency_amount"};
        QString *const fields[] = {&l.amount,     &l.debit,      &l.credit,   &l.note,          &l.partner,
                                   &l.partnerEik, &l.partnerVat, &l.currency, &l.currencyAmount};
        // The amounts (first and last) take a number too.
        return members(names, fields, 9, depth, [this](QByteArrayView, int d) { return value(d); }, 0x101u);
    }

    bool document(ExchangeFileDocument &d, int depth)
    {
        d.type = d.number = d.date = d.due = d.basis = d.partner = d.partnerEik = d.partnerVat = QString();
        d.lines.clear();
        space();
        if (!at('{'))
            return value(depth);
        static const char *const names[] = {"type", "number", "date", "due", "basis", "partner", "partner_eik",
                                            "partner_vat"};
        QString *const fields[] = {&d.type,    &d.number,  &d.date,       &d.due,
                                   &d.basis,   &d.partner, &d.partnerEik, &d.partnerVat};
        return members(names, fields, 8, depth, [this, &d](QByteArrayView member, int inner) {
            if (member != QByteArrayView("lines"))
                return value(inner);
            // The last "lines" counts; one that is not an array is none.
            d.lines.clear();
            space();
            if (!at('['))
                return value(inner);
            ++p;
            if (take(']'))
                return true;
            for (;;) {
                d.lines.append(ExchangeFileLine());
                if (!line(d.lines.last(), inner + 1))
                    return false;
                if (take(']'))
                    return true;
                if (!take(','))
                    return false;
            }
        });
    }
};

} // namespace

QString exchangeString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString exchangeAmountText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return v.isString() ? v.toString() : QString();
    // Qt's parser keeps a number as a double: the shortest text that reads
    // back as it, which is the file's own for any amount of cents.
    return exchangeNumberText(v.toDouble());
}

ExchangeFileReader::ExchangeFileReader(const QByteArray &fileBytes, Reading reading) : bytes(fileBytes)
{
    if (reading == Reading::Whole) {
        readWhole();
        return;
    }
    // Checked whole before anything is read: a broken end refuses the file
    // before its first document counts.
    const char *data = bytes.constData();
    ExchangePlainJson json{data, data + bytes.size()};
    QList<std::pair<qsizetype, qsizetype>> emptied; // every top "documents" array
    qsizetype last = -1;                            // the last one, when it is an array
    json.space();
    bool ok = json.at('{');
    if (ok) {
        ++json.p;
        if (!json.take('}')) {
            for (;;) {
                QByteArrayView member;
                if (!json.name(&member)) {
                    ok = false;
                    break;
                }
                json.space();
                const qsizetype start = json.p - data;
                if (!json.value(1)) {
                    ok = false;
                    break;
                }
                if (member == QByteArrayView("documents")) {
                    last = data[start] == '[' ? start : -1;
                    if (last >= 0)
                        emptied.append({start, json.p - data});
                }
                if (json.take('}'))
                    break;
                if (!json.take(',')) {
                    ok = false;
                    break;
                }
            }
        }
        json.space();
        ok = ok && json.p == json.end;
    }
    if (!ok) {
        readWhole();
        return;
    }
    // The top object without the documents, through Qt's parser: what the
    // import reads of it is what it always read.
    QByteArray rest;
    qsizetype from = 0;
    for (const auto &[start, stop] : std::as_const(emptied)) {
        rest.append(data + from, start + 1 - from);
        from = stop - 1;
    }
    rest.append(data + from, bytes.size() - from);
    const QJsonDocument document = QJsonDocument::fromJson(rest);
    if (!document.isObject()) {
        readWhole();
        return;
    }
    object = true;
    plain = true;
    top = document.object();
    top.remove(QStringLiteral("documents"));
    at = last >= 0 ? last + 1 : -1;
}

namespace {

// Why the parser stopped, in the user's words, with the place in the file.
QString exchangeJsonError(const QJsonParseError &parseError)
{
    QString what;
    switch (parseError.error) {
    case QJsonParseError::NoError:
        return QStringLiteral("в него няма обект, а друга стойност");
    case QJsonParseError::UnterminatedObject:
        what = QStringLiteral("незатворен обект");
        break;
    case QJsonParseError::MissingNameSeparator:
        what = QStringLiteral("липсва „:“ след името");
        break;
    case QJsonParseError::UnterminatedArray:
        what = QStringLiteral("незатворен списък");
        break;
    case QJsonParseError::MissingValueSeparator:
        what = QStringLiteral("липсва „,“ между стойностите");
        break;
    case QJsonParseError::IllegalValue:
        what = QStringLiteral("неправилна стойност");
        break;
    case QJsonParseError::TerminationByNumber:
        what = QStringLiteral("файлът свършва с число");
        break;
    case QJsonParseError::IllegalNumber:
        what = QStringLiteral("неправилно число");
        break;
    case QJsonParseError::IllegalEscapeSequence:
        what = QStringLiteral("неправилна последователност с „\\“");
        break;
    case QJsonParseError::IllegalUTF8String:
        what = QStringLiteral("текст, който не е в UTF-8");
        break;
    case QJsonParseError::UnterminatedString:
        what = QStringLiteral("незатворен текст");
        break;
    case QJsonParseError::MissingObject:
        what = QStringLiteral("очаква се обект");
        break;
    case QJsonParseError::DeepNesting:
        what = QStringLiteral("обекти и списъци, вложени твърде дълбоко");
        break;
    case QJsonParseError::DocumentTooLarge:
        what = QStringLiteral("твърде голям документ");
        break;
    case QJsonParseError::GarbageAtEnd:
        what = QStringLiteral("излишни знаци след края");
        break;
    }
    return QStringLiteral("%1 (знак %2)").arg(what).arg(parseError.offset + 1);
}

} // namespace

void ExchangeFileReader::readWhole()
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    object = document.isObject();
    error = exchangeJsonError(parseError);
    if (!object)
        return;
    top = document.object();
    documents = top.value(QStringLiteral("documents")).toArray();
    top.remove(QStringLiteral("documents"));
}

bool ExchangeFileReader::next(ExchangeFileDocument &document)
{
    if (!plain) {
        if (index >= documents.size())
            return false;
        const QJsonObject o = documents.at(index++).toObject();
        document.type = exchangeString(o, "type");
        document.number = exchangeString(o, "number");
        document.date = exchangeString(o, "date");
        document.due = exchangeString(o, "due");
        document.basis = exchangeString(o, "basis");
        document.partner = exchangeString(o, "partner");
        document.partnerEik = exchangeString(o, "partner_eik");
        document.partnerVat = exchangeString(o, "partner_vat");
        document.lines.clear();
        const QJsonArray lines = o.value(QStringLiteral("lines")).toArray();
        for (const QJsonValue &v : lines) {
            const QJsonObject l = v.toObject();
            document.lines.append({exchangeAmountText(l, "amount"), exchangeString(l, "debit"),
                                   exchangeString(l, "credit"), exchangeString(l, "note"), exchangeString(l, "partner"),
                                   exchangeString(l, "partner_eik"), exchangeString(l, "partner_vat"),
                                   exchangeString(l, "currency"), exchangeAmountText(l, "currency_amount")});
        }
        return true;
    }
    if (at < 0)
        return false;
    const char *data = bytes.constData();
    ExchangePlainJson json{data + at, data + bytes.size()};
    if (json.take(']')) {
        at = -1;
        return false;
    }
    // Checked before: what was plain then reads the same now.
    if (!json.document(document, 2)) {
        at = -1;
        return false;
    }
    json.take(',');
    at = json.p - data;
    return true;
}

} // namespace tolmo
