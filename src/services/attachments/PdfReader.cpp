#include "services/attachments/PdfReader.h"

#include "services/formats/ZipReader.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>

#include <cctype>

namespace tolmo {

namespace {

const PdfValue pdfNull;

bool pdfWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool pdfDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
}

void pdfSkipSpace(const QByteArray &data, qsizetype &pos)
{
    while (pos < data.size()) {
        const char c = data.at(pos);
        if (pdfWhite(c)) {
            ++pos;
        } else if (c == '%') {
            while (pos < data.size() && data.at(pos) != '\n' && data.at(pos) != '\r')
                ++pos;
        } else {
            return;
        }
    }
}

QByteArray pdfLiteralString(const QByteArray &data, qsizetype &pos)
{
    QByteArray out;
    int nesting = 1;
    ++pos; // "("
    while (pos < data.size()) {
        const char c = data.at(pos++);
        if (c == '\\' && pos < data.size()) {
            const char e = data.at(pos++);
            switch (e) {
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case '\r':
                if (pos < data.size() && data.at(pos) == '\n')
                    ++pos;
                break;
            case '\n': break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int i = 0; i < 2 && pos < data.size() && data.at(pos) >= '0' && data.at(pos) <= '7'; ++i)
                        value = value * 8 + (data.at(pos++) - '0');
                    out.append(char(value & 0xff));
                } else {
                    out.append(e);
                }
            }
        } else if (c == '(') {
            ++nesting;
            out.append(c);
        } else if (c == ')') {
            if (--nesting == 0)
                break;
            out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray pdfHexString(const QByteArray &data, qsizetype &pos)
{
    ++pos; // "<"
    QByteArray digits;
    while (pos < data.size() && data.at(pos) != '>') {
        const char c = data.at(pos++);
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.append(c);
    }
    ++pos;
    if (digits.size() % 2)
        digits.append('0');
    return QByteArray::fromHex(digits);
}

QByteArray pdfToken(const QByteArray &data, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < data.size() && !pdfWhite(data.at(pos)) && !pdfDelimiter(data.at(pos)))
        ++pos;
    return data.mid(start, pos - start);
}

bool pdfNumeric(const QByteArray &token)
{
    if (token.isEmpty())
        return false;
    for (char c : token)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
            return false;
    return true;
}

// The bytes of a FlateDecode stream (zlib: a two-byte header, then DEFLATE);
// what inflated before a truncation is kept.
QByteArray pdfInflate(const QByteArray &raw, qint64 limit, bool *ok)
{
    QByteArray out;
    *ok = raw.size() > 2 && ZipReader::inflate(raw.mid(2), &out, limit);
    if (!*ok && out.size() >= limit)
        return QByteArray();
    return out;
}

// ASCIIHexDecode: pairs of hex digits, white space between them ignored,
// ended by '>'; a last lone digit counts as if followed by 0.
QByteArray pdfAsciiHex(const QByteArray &raw, qint64 limit)
{
    QByteArray out;
    int high = -1;
    for (char c : raw) {
        if (c == '>' || out.size() >= limit)
            break;
        const int digit = QByteArray("0123456789abcdef").indexOf(char(std::tolower(static_cast<unsigned char>(c))));
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.append(char(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0 && out.size() < limit)
        out.append(char(high * 16));
    return out;
}

// ASCII85Decode: groups of five characters '!'..'u' for four bytes, 'z' for
// four zero bytes, ended by '~'; a last group of n characters gives n − 1
// bytes.
QByteArray pdfAscii85(const QByteArray &raw, qint64 limit)
{
    QByteArray out;
    quint64 value = 0;
    int count = 0;
    for (char c : raw) {
        if (c == '~' || out.size() >= limit)
            break;
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        value = value * 85 + quint64(c - '!');
        if (++count == 5) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.append(char((value >> shift) & 0xff));
            value = 0;
            count = 0;
        }
    }
    if (count > 1 && out.size() < limit) {
        for (int i = count; i < 5; ++i)
            value = value * 85 + 84;
        for (int i = 0, shift = 24; i < count - 1; ++i, shift -= 8)
            out.append(char((value >> shift) & 0xff));
    }
    return out;
}

// LZWDecode: codes of 9 to 12 bits, 256 clears the table, 257 ends; with
// early change (the default) the code grows one code sooner.
QByteArray pdfLzw(const QByteArray &raw, qint64 limit, bool earlyChange)
{
    QByteArray out;
    QList<QByteArray> table;
    const auto reset = [&table] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.append(QByteArray(1, char(i)));
        table.append(QByteArray()); // 256: clear
        table.append(QByteArray()); // 257: end
    };
    reset();
    int width = 9;
    quint32 buffer = 0;
    int bits = 0;
    QByteArray previous;
    for (char c : raw) {
        buffer = (buffer << 8) | uchar(c);
        bits += 8;
        while (bits >= width) {
            const int code = int((buffer >> (bits - width)) & ((1u << width) - 1));
            bits -= width;
            if (code == 256) {
                reset();
                width = 9;
                previous.clear();
                continue;
            }
            if (code == 257)
                return out;
            QByteArray entry;
            if (code < table.size())
                entry = table.at(code);
            else if (code == table.size() && !previous.isEmpty())
                entry = previous + previous.at(0);
            else
                return out; // a code the table cannot have yet: damaged
            if (out.size() + entry.size() > limit)
                return out.left(limit);
            out += entry;
            if (!previous.isEmpty() && table.size() < 4096)
                table.append(previous + entry.at(0));
            previous = entry;
            const int next = int(table.size()) + (earlyChange ? 1 : 0);
            if (next >= (1 << width) && width < 12)
                ++width;
        }
    }
    return out;
}

} // namespace

const PdfValue &PdfValue::get(const QByteArray &key) const
{
    const auto it = dict.constFind(key);
    return it == dict.constEnd() ? pdfNull : *it;
}

PdfValue PdfReader::parseValue(const QByteArray &data, qsizetype &pos, int depth)
{
    PdfValue v;
    pdfSkipSpace(data, pos);
    if (pos >= data.size() || depth > 64)
        return v;
    const char c = data.at(pos);
    if (c == '/') {
        ++pos;
        v.kind = PdfValue::Name;
        v.text = pdfToken(data, pos);
    } else if (c == '(') {
        v.kind = PdfValue::String;
        v.text = pdfLiteralString(data, pos);
    } else if (c == '<' && pos + 1 < data.size() && data.at(pos + 1) == '<') {
        pos += 2;
        v.kind = PdfValue::Dict;
        while (pos < data.size()) {
            pdfSkipSpace(data, pos);
            if (pos + 1 < data.size() && data.at(pos) == '>' && data.at(pos + 1) == '>') {
                pos += 2;
                break;
            }
            if (pos >= data.size() || data.at(pos) != '/') {
                // Not a key: step over it so that a damaged dictionary ends.
                const qsizetype before = pos;
                parseValue(data, pos, depth + 1);
                if (pos == before)
                    ++pos;
                continue;
            }
            ++pos;
            const QByteArray key = pdfToken(data, pos);
            v.dict.insert(key, parseValue(data, pos, depth + 1));
        }
    } else if (c == '<') {
        v.kind = PdfValue::String;
        v.text = pdfHexString(data, pos);
    } else if (c == '[') {
        ++pos;
        v.kind = PdfValue::Array;
        while (pos < data.size()) {
            pdfSkipSpace(data, pos);
            if (pos < data.size() && data.at(pos) == ']') {
                ++pos;
                break;
            }
            const qsizetype before = pos;
            v.items.append(parseValue(data, pos, depth + 1));
            if (pos == before)
                ++pos;
        }
    } else {
        const QByteArray token = pdfToken(data, pos);
        if (token.isEmpty()) {
            ++pos;
        } else if (pdfNumeric(token)) {
            v.kind = PdfValue::Number;
            v.number = token.toDouble();
            // "12 0 R": a reference.
            qsizetype look = pos;
            pdfSkipSpace(data, look);
            const QByteArray generation = pdfToken(data, look);
            if (!generation.isEmpty() && pdfNumeric(generation)) {
                pdfSkipSpace(data, look);
                if (look < data.size() && data.at(look) == 'R'
                    && (look + 1 >= data.size() || pdfWhite(data.at(look + 1)) || pdfDelimiter(data.at(look + 1)))) {
                    v.kind = PdfValue::Ref;
                    v.ref = int(v.number);
                    pos = look + 1;
                }
            }
        } else if (token == "true" || token == "false") {
            v.kind = PdfValue::Bool;
            v.number = token == "true" ? 1 : 0;
        }
    }
    return v;
}

struct PdfReader::State {
    QByteArray bytes;
    QHash<int, PdfValue> objects;
    QHash<int, qsizetype> streamStart; // where the stream's data begins
    mutable QHash<int, QByteArray> decoded;
    mutable qint64 decodedBytes = 0;
    QElapsedTimer clock;
    qint64 timeLimit = 5000;
};

PdfReader::PdfReader(const QByteArray &bytes, qint64 timeLimitMs) : d(std::make_unique<State>())
{
    d->bytes = bytes;
    d->timeLimit = timeLimitMs;
    d->clock.start();
    // Every "N G obj" in the file; a later one replaces an earlier one, as an
    // incremental update does.
    qsizetype at = 0;
    while ((at = bytes.indexOf(" obj", at)) >= 0 && !timeUp()) {
        qsizetype start = at;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(bytes.at(start - 1))) || bytes.at(start - 1) == ' '))
            --start;
        const QList<QByteArray> numbers = bytes.mid(start, at - start).simplified().split(' ');
        at += 4;
        if (numbers.size() < 2)
            continue;
        bool ok = false;
        const int number = numbers.at(numbers.size() - 2).toInt(&ok);
        if (!ok || number <= 0)
            continue;
        qsizetype pos = at;
        PdfValue value = parseValue(bytes, pos);
        pdfSkipSpace(bytes, pos);
        if (value.kind == PdfValue::Dict && bytes.mid(pos, 6) == "stream") {
            pos += 6;
            if (pos < bytes.size() && bytes.at(pos) == '\r')
                ++pos;
            if (pos < bytes.size() && bytes.at(pos) == '\n')
                ++pos;
            d->streamStart.insert(number, pos);
        }
        d->objects.insert(number, value);
    }
    // The objects inside object streams, unless the file holds them itself.
    const QList<int> numbers = d->objects.keys();
    for (int number : numbers) {
        const PdfValue &holder = d->objects.value(number);
        if (!holder.get("Type").isName("ObjStm") || timeUp())
            continue;
        const QByteArray data = stream(number);
        const int count = int(holder.get("N").number);
        const qsizetype first = qsizetype(holder.get("First").number);
        if (count <= 0 || first <= 0 || first > data.size())
            continue;
        qsizetype pos = 0;
        QList<QPair<int, qsizetype>> offsets;
        for (int i = 0; i < count && i < 1000000 && pos < first; ++i) {
            const PdfValue n = parseValue(data, pos);
            const PdfValue o = parseValue(data, pos);
            if (n.kind != PdfValue::Number || o.kind != PdfValue::Number)
                break;
            offsets.append({int(n.number), qsizetype(o.number)});
        }
        for (const auto &[inner, offset] : offsets) {
            if (d->objects.contains(inner) || first + offset >= data.size() || timeUp())
                continue;
            qsizetype pos2 = first + offset;
            d->objects.insert(inner, parseValue(data, pos2));
        }
    }
}

PdfReader::~PdfReader() = default;

bool PdfReader::timeUp() const
{
    return d->clock.elapsed() > d->timeLimit;
}

int PdfReader::objectCount() const
{
    return int(d->objects.size());
}

const PdfValue &PdfReader::object(int number) const
{
    const auto it = d->objects.constFind(number);
    return it == d->objects.constEnd() ? pdfNull : *it;
}

const PdfValue &PdfReader::resolve(const PdfValue &value) const
{
    const PdfValue *v = &value;
    for (int i = 0; i < 8 && v->kind == PdfValue::Ref; ++i)
        v = &object(v->ref);
    return v->kind == PdfValue::Ref ? pdfNull : *v;
}

QByteArray PdfReader::stream(int number) const
{
    const auto cached = d->decoded.constFind(number);
    if (cached != d->decoded.constEnd())
        return *cached;
    const auto start = d->streamStart.constFind(number);
    if (start == d->streamStart.constEnd())
        return QByteArray();
    const PdfValue &dict = object(number);
    qsizetype length = -1;
    const PdfValue &declared = resolve(dict.get("Length"));
    if (declared.kind == PdfValue::Number && declared.number >= 0 && *start + qsizetype(declared.number) <= d->bytes.size())
        length = qsizetype(declared.number);
    if (length < 0 || d->bytes.mid(*start + length, 30).indexOf("endstream") < 0) {
        const qsizetype end = d->bytes.indexOf("endstream", *start);
        length = (end < 0 ? d->bytes.size() : end) - *start;
    }
    const QByteArray raw = d->bytes.mid(*start, length);
    const PdfValue &filter = resolve(dict.get("Filter"));
    const PdfValue &parameters = resolve(dict.get("DecodeParms"));
    QList<PdfValue> filters;
    if (filter.kind == PdfValue::Array)
        filters = filter.items;
    else if (filter.kind != PdfValue::Null)
        filters.append(filter);
    QByteArray out = raw;
    const qint64 budget = maxDecodedBytes - d->decodedBytes;
    // The filters apply in their order, each within what is left of the
    // document's budget. Others (images mostly) carry no text worth reading.
    for (qsizetype i = 0; i < filters.size() && i < 8; ++i) {
        const PdfValue &name = resolve(filters.at(i));
        const PdfValue own = resolve(parameters.kind == PdfValue::Array ? parameters.items.value(i) : parameters);
        if (budget <= 0) {
            out.clear();
        } else if (name.isName("FlateDecode") || name.isName("Fl")) {
            bool ok = false;
            out = pdfInflate(out, budget, &ok);
        } else if (name.isName("ASCIIHexDecode") || name.isName("AHx")) {
            out = pdfAsciiHex(out, budget);
        } else if (name.isName("ASCII85Decode") || name.isName("A85")) {
            out = pdfAscii85(out, budget);
        } else if (name.isName("LZWDecode") || name.isName("LZW")) {
            const PdfValue &early = resolve(own.get("EarlyChange"));
            out = pdfLzw(out, budget, !(early.kind == PdfValue::Number && early.number == 0));
        } else {
            out.clear();
        }
        if (out.isEmpty())
            break;
    }
    d->decodedBytes += out.size();
    d->decoded.insert(number, out);
    return out;
}

QList<int> PdfReader::pages() const
{
    QList<int> result;
    QSet<int> seen;
    int root = 0;
    for (auto it = d->objects.constBegin(); it != d->objects.constEnd(); ++it)
        if (it->get("Type").isName("Catalog"))
            root = it.key();
    // The page tree from the catalogue, depth first.
    QList<PdfValue> todo;
    if (root)
        todo.append(object(root).get("Pages"));
    while (!todo.isEmpty() && result.size() < 100000 && !timeUp()) {
        const PdfValue ref = todo.takeFirst();
        if (ref.kind != PdfValue::Ref || seen.contains(ref.ref))
            continue;
        seen.insert(ref.ref);
        const PdfValue &node = object(ref.ref);
        if (node.get("Type").isName("Page")) {
            result.append(ref.ref);
            continue;
        }
        const PdfValue &kids = resolve(node.get("Kids"));
        for (qsizetype i = kids.items.size() - 1; i >= 0; --i)
            todo.prepend(kids.items.at(i));
    }
    if (result.isEmpty()) {
        for (auto it = d->objects.constBegin(); it != d->objects.constEnd(); ++it)
            if (it->get("Type").isName("Page"))
                result.append(it.key());
        std::sort(result.begin(), result.end());
    }
    return result;
}

} // namespace tolmo
