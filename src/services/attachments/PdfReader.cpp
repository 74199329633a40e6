#include "services/attachments/PdfReader.h"

#include "services/common/WholeNumber.h"
#include "services/formats/ZipReader.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <climits>
#include <limits>
#include <optional>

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
    while (pos >= 0 && pos < data.size()) {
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

// What one parse may still make: values (every value, array item and
// dictionary entry counts one) and bytes copied out of the data (names,
// keys, strings and the numbers read). A parse that runs out of values, or
// would copy more bytes than are left, stops where it stands.
struct PdfBudget {
    qsizetype values = 0;
    qint64 bytes = 0; // below 0: a copy was refused

    bool spent() const { return values <= 0 || bytes < 0; }
    // Takes `size` bytes; false, and the budget spent, when fewer are left.
    bool take(qint64 size)
    {
        if (size > bytes) {
            bytes = -1;
            return false;
        }
        bytes -= size;
        return true;
    }
};

// Where the token at `pos` ends: the next white space or delimiter.
qsizetype pdfTokenEnd(const QByteArray &data, qsizetype pos)
{
    while (pos < data.size() && !pdfWhite(data.at(pos)) && !pdfDelimiter(data.at(pos)))
        ++pos;
    return pos;
}

// A copy, never a view: the objects of a file are parsed from views of it.
// None, with the budget spent, when it would copy more than the budget has.
std::optional<QByteArray> pdfToken(const QByteArray &data, qsizetype &pos, PdfBudget &budget)
{
    const qsizetype start = pos;
    pos = pdfTokenEnd(data, pos);
    if (!budget.take(pos - start))
        return std::nullopt;
    return QByteArray(data.constData() + start, pos - start);
}

bool pdfNumeric(QByteArrayView token)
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

PdfValue pdfParse(const QByteArray &data, qsizetype &pos, int depth, PdfBudget &budget)
{
    PdfValue v;
    if (pos < 0)
        pos = data.size();
    pdfSkipSpace(data, pos);
    if (pos >= data.size() || depth > 64 || budget.spent())
        return v;
    --budget.values;
    const char c = data.at(pos);
    if (c == '/') {
        ++pos;
        if (std::optional<QByteArray> name = pdfToken(data, pos, budget)) {
            v.kind = PdfValue::Name;
            v.text = std::move(*name);
        }
    } else if (c == '(' || (c == '<' && (pos + 1 >= data.size() || data.at(pos + 1) != '<'))) {
        // A string is copied before its length is known; it counts once
        // read, and is dropped when it takes more than the budget has.
        v.text = c == '(' ? pdfLiteralString(data, pos) : pdfHexString(data, pos);
        if (budget.take(v.text.size()))
            v.kind = PdfValue::String;
        else
            v.text.clear();
    } else if (c == '<') {
        pos += 2;
        v.kind = PdfValue::Dict;
        while (pos < data.size() && !budget.spent()) {
            pdfSkipSpace(data, pos);
            if (pos + 1 < data.size() && data.at(pos) == '>' && data.at(pos + 1) == '>') {
                pos += 2;
                break;
            }
            if (pos >= data.size() || data.at(pos) != '/') {
                // Not a key: step over it so that a damaged dictionary ends.
                const qsizetype before = pos;
                pdfParse(data, pos, depth + 1, budget);
                if (pos == before)
                    ++pos;
                continue;
            }
            ++pos;
            const std::optional<QByteArray> key = pdfToken(data, pos, budget);
            if (!key)
                break;
            v.dict.insert(*key, pdfParse(data, pos, depth + 1, budget));
        }
    } else if (c == '[') {
        ++pos;
        v.kind = PdfValue::Array;
        while (pos < data.size() && !budget.spent()) {
            pdfSkipSpace(data, pos);
            if (pos >= data.size())
                break;
            if (data.at(pos) == ']') {
                ++pos;
                break;
            }
            const qsizetype before = pos;
            v.items.append(pdfParse(data, pos, depth + 1, budget));
            if (pos == before)
                ++pos;
        }
    } else {
        const qsizetype start = pos;
        const qsizetype end = pdfTokenEnd(data, pos);
        const QByteArrayView token(data.constData() + start, end - start);
        if (token.isEmpty()) {
            ++pos;
        } else if (pdfNumeric(token)) {
            const std::optional<QByteArray> number = pdfToken(data, pos, budget);
            if (!number)
                return v;
            v.kind = PdfValue::Number;
            v.number = number->toDouble();
            // "12 0 R": a reference, when 12 can name an object at all.
            qsizetype look = pos;
            pdfSkipSpace(data, look);
            const qsizetype generationEnd = pdfTokenEnd(data, look);
            const QByteArrayView generation(data.constData() + look, generationEnd - look);
            look = generationEnd;
            const qint64 object = wholeNumber(v.number, 1, INT_MAX, 0);
            if (object > 0 && pdfNumeric(generation)) {
                pdfSkipSpace(data, look);
                if (look < data.size() && data.at(look) == 'R'
                    && (look + 1 >= data.size() || pdfWhite(data.at(look + 1)) || pdfDelimiter(data.at(look + 1)))) {
                    v.kind = PdfValue::Ref;
                    v.ref = int(object);
                    pos = look + 1;
                }
            }
        } else {
            // A keyword: only true and false are values.
            pos = end;
            if (token == "true" || token == "false") {
                v.kind = PdfValue::Bool;
                v.number = token == "true" ? 1 : 0;
            }
        }
    }
    return v;
}

// Where an object header "N G obj" stands: its number's first byte, the
// first byte behind "obj", and the number; start -1 when there is none.
struct PdfHeader {
    qsizetype start = -1;
    qsizetype after = -1;
    int number = 0;
};

// The next header whose " obj" lies at or behind `from`: digits, white
// space, digits, one space, "obj".
PdfHeader pdfNextHeader(const QByteArray &bytes, qsizetype from)
{
    qsizetype at = from;
    while ((at = bytes.indexOf(" obj", at)) >= 0) {
        const qsizetype obj = at;
        at += 4;
        qsizetype generation = obj;
        while (generation > 0 && std::isdigit(static_cast<unsigned char>(bytes.at(generation - 1))))
            --generation;
        qsizetype gap = generation;
        while (gap > 0 && pdfWhite(bytes.at(gap - 1)))
            --gap;
        qsizetype start = gap;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(bytes.at(start - 1))))
            --start;
        if (generation == obj || gap == generation || start == gap)
            continue;
        bool ok = false;
        const int number = bytes.mid(start, gap - start).toInt(&ok);
        if (!ok || number <= 0)
            continue;
        return {start, at, number};
    }
    return {};
}

} // namespace

const PdfValue &PdfValue::get(const QByteArray &key) const
{
    const auto it = dict.constFind(key);
    return it == dict.constEnd() ? pdfNull : *it;
}

PdfValue PdfReader::parseValue(const QByteArray &data, qsizetype &pos, qsizetype &budget)
{
    // The data is a stream already counted when it was handed out; a parse
    // copies each of its bytes at most once.
    PdfBudget own{budget, std::numeric_limits<qint64>::max()};
    PdfValue value = pdfParse(data, pos, 0, own);
    budget = own.values;
    return value;
}

struct PdfReader::State {
    QByteArray bytes;
    QHash<int, PdfValue> objects;
    QHash<int, qsizetype> streamStart; // where the stream's data begins
    mutable QHash<int, QByteArray> decoded;
    mutable qint64 handedOut = 0;
    QElapsedTimer clock;
    qint64 timeLimit = 5000;
    qsizetype valuesLeft = maxValuesPerDocument;

    // One value read from `view` at `pos`, within what is left of the
    // document's values. The file's own bytes are parsed once each, in
    // parts that do not overlap; what a parse of decoded bytes copies counts
    // with the decoded bytes themselves.
    PdfValue parse(const QByteArray &view, qsizetype &pos, bool decodedView)
    {
        const qsizetype values = std::min(maxValuesPerParse, valuesLeft);
        PdfBudget budget = decodedView ? bytesBudget(values) : PdfBudget{values, std::numeric_limits<qint64>::max()};
        PdfValue value = pdfParse(view, pos, 0, budget);
        valuesLeft -= values - budget.values;
        if (decodedView)
            charge(budget);
        return value;
    }

    // A budget of these values and the bytes the document has left.
    PdfBudget bytesBudget(qsizetype values) const
    {
        return {values, std::max<qint64>(0, maxDecodedBytes - handedOut)};
    }

    // Counts what a parse copied; a copy refused spends the rest.
    void charge(const PdfBudget &budget) const
    {
        handedOut = budget.bytes < 0 ? maxDecodedBytes : maxDecodedBytes - budget.bytes;
    }

    // The stream's bytes through its filters, at most `limit` of them.
    QByteArray decode(const PdfReader &reader, int number, qint64 limit) const;
};

PdfReader::PdfReader(const QByteArray &bytes, qint64 timeLimitMs) : d(std::make_unique<State>())
{
    d->bytes = bytes;
    d->timeLimit = timeLimitMs;
    d->clock.start();
    // Every "N G obj" in the file; a later one replaces an earlier one, as an
    // incremental update does. Each is read once, up to where the next one
    // starts, so that an unclosed array never runs on through the rest of
    // the file; headers inside a stream's data are the data's, not objects.
    PdfHeader header = pdfNextHeader(bytes, 0);
    qsizetype skipUntil = 0;
    while (header.start >= 0 && !timeUp()) {
        const PdfHeader following = pdfNextHeader(bytes, header.after);
        if (header.start < skipUntil) {
            header = following;
            continue;
        }
        const qsizetype end = following.start >= 0 ? following.start : bytes.size();
        const QByteArray own = QByteArray::fromRawData(bytes.constData() + header.after, end - header.after);
        qsizetype pos = 0;
        PdfValue value = d->parse(own, pos, false);
        pdfSkipSpace(own, pos);
        d->streamStart.remove(header.number);
        if (value.kind == PdfValue::Dict && own.mid(pos, 6) == "stream") {
            qsizetype data = header.after + pos + 6;
            if (data < bytes.size() && bytes.at(data) == '\r')
                ++data;
            if (data < bytes.size() && bytes.at(data) == '\n')
                ++data;
            d->streamStart.insert(header.number, data);
            const qsizetype endstream = bytes.indexOf("endstream", data);
            if (endstream > 0)
                skipUntil = endstream;
        }
        d->objects.insert(header.number, value);
        header = following;
    }
    // The objects inside object streams, unless the file holds them itself.
    const QList<int> numbers = d->objects.keys();
    for (int number : numbers) {
        if (timeUp())
            break;
        const PdfValue holder = d->objects.value(number);
        if (!holder.get("Type").isName("ObjStm"))
            continue;
        const QByteArray data = stream(number);
        const PdfValue &n = holder.get("N");
        const PdfValue &f = holder.get("First");
        const qint64 count = n.kind == PdfValue::Number ? wholeNumber(n.number, 1, 1 << 20, 0) : 0;
        const qint64 first = f.kind == PdfValue::Number ? wholeNumber(f.number, 1, data.size(), 0) : 0;
        if (count == 0 || first == 0)
            continue;
        // The header: pairs of object number and offset from `first`. The
        // offsets rise, so that the objects share no byte and the stream is
        // parsed once; an object that starts at or before the one ahead of it
        // is left out.
        const QByteArray header = QByteArray::fromRawData(data.constData(), first);
        qsizetype pos = 0;
        PdfBudget budget = d->bytesBudget(2 * count);
        QList<QPair<int, qsizetype>> starts;
        while (starts.size() < count && pos < header.size() && !budget.spent() && !timeUp()) {
            const PdfValue inner = pdfParse(header, pos, 0, budget);
            const PdfValue offset = pdfParse(header, pos, 0, budget);
            if (inner.kind != PdfValue::Number || offset.kind != PdfValue::Number)
                break;
            const qint64 objectNumber = wholeNumber(inner.number, 1, INT_MAX, 0);
            const qint64 at = wholeNumber(offset.number, 0, data.size() - first - 1, -1);
            if (objectNumber > 0 && at >= 0 && (starts.isEmpty() || first + at > starts.last().second))
                starts.append({int(objectNumber), first + at});
        }
        d->charge(budget);
        for (qsizetype i = 0; i < starts.size() && !timeUp(); ++i) {
            const auto &[inner, start] = starts.at(i);
            if (d->objects.contains(inner))
                continue;
            // Up to where the next object of the stream starts.
            const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1).second : data.size();
            qsizetype pos = 0;
            d->objects.insert(inner,
                              d->parse(QByteArray::fromRawData(data.constData() + start, end - start), pos, true));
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
    const qint64 left = maxDecodedBytes - d->handedOut;
    if (left <= 0)
        return QByteArray();
    QByteArray out;
    const auto cached = d->decoded.constFind(number);
    if (cached != d->decoded.constEnd()) {
        out = *cached;
    } else {
        out = d->decode(*this, number, left);
        d->decoded.insert(number, out);
    }
    // Every use counts: the cache saves the decoding, not the budget.
    if (out.size() > left) {
        d->handedOut = maxDecodedBytes;
        return QByteArray();
    }
    d->handedOut += out.size();
    return out;
}

QByteArray PdfReader::State::decode(const PdfReader &reader, int number, qint64 limit) const
{
    const auto start = streamStart.constFind(number);
    if (start == streamStart.constEnd())
        return QByteArray();
    const PdfValue &dict = reader.object(number);
    const PdfValue &declared = reader.resolve(dict.get("Length"));
    qsizetype length = declared.kind == PdfValue::Number
                           ? wholeNumber(declared.number, 0, bytes.size() - *start, -1)
                           : -1;
    if (length < 0 || bytes.mid(*start + length, 30).indexOf("endstream") < 0) {
        const qsizetype end = bytes.indexOf("endstream", *start);
        length = (end < 0 ? bytes.size() : end) - *start;
    }
    const QByteArray raw = bytes.mid(*start, length);
    const PdfValue &filter = reader.resolve(dict.get("Filter"));
    const PdfValue &parameters = reader.resolve(dict.get("DecodeParms"));
    QList<PdfValue> filters;
    if (filter.kind == PdfValue::Array)
        filters = filter.items;
    else if (filter.kind != PdfValue::Null)
        filters.append(filter);
    QByteArray out = raw;
    // The filters apply in their order, each within the limit. Others
    // (images mostly) carry no text worth reading.
    for (qsizetype i = 0; i < filters.size() && i < 8; ++i) {
        const PdfValue &name = reader.resolve(filters.at(i));
        const PdfValue own = reader.resolve(parameters.kind == PdfValue::Array ? parameters.items.value(i) : parameters);
        if (name.isName("FlateDecode") || name.isName("Fl")) {
            bool ok = false;
            out = pdfInflate(out, limit, &ok);
        } else if (name.isName("ASCIIHexDecode") || name.isName("AHx")) {
            out = pdfAsciiHex(out, limit);
        } else if (name.isName("ASCII85Decode") || name.isName("A85")) {
            out = pdfAscii85(out, limit);
        } else if (name.isName("LZWDecode") || name.isName("LZW")) {
            const PdfValue &early = reader.resolve(own.get("EarlyChange"));
            out = pdfLzw(out, limit, !(early.kind == PdfValue::Number && early.number == 0));
        } else {
            out.clear();
        }
        if (out.isEmpty())
            break;
    }
    return out.size() > limit ? QByteArray() : out;
}

QList<int> PdfReader::pages() const
{
    QList<int> result;
    QSet<int> seen;
    int root = 0;
    for (auto it = d->objects.constBegin(); it != d->objects.constEnd(); ++it)
        if (it->get("Type").isName("Catalog"))
            root = it.key();
    // The page tree from the catalogue, depth first; the nodes waiting are
    // at most as many as one parse may make.
    QList<int> todo;
    const PdfValue &top = object(root).get("Pages");
    if (root && top.kind == PdfValue::Ref)
        todo.append(top.ref);
    while (!todo.isEmpty() && result.size() < 100000 && !timeUp()) {
        const int number = todo.takeLast();
        if (seen.contains(number))
            continue;
        seen.insert(number);
        const PdfValue &node = object(number);
        if (node.get("Type").isName("Page")) {
            result.append(number);
            continue;
        }
        // Kids go on the stack last first, so that the first comes next.
        const PdfValue &kids = resolve(node.get("Kids"));
        const qsizetype taken = std::min(kids.items.size(), std::max<qsizetype>(0, maxValuesPerParse - todo.size()));
        for (qsizetype i = taken - 1; i >= 0; --i) {
            if (kids.items.at(i).kind == PdfValue::Ref)
                todo.append(kids.items.at(i).ref);
        }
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
