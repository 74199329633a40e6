// The monthly SAF-T file, written in one pass straight into UTF-8 blocks
// that go to the device a megabyte at a time, so that a large month goes to
// disk without being held whole in memory.
#include "services/exchange/SaftService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace tolmo {

namespace {

using namespace std::string_view_literals;

// The first `length` characters of a text, never ending in half of a pair.
QStringView saftCut(QStringView text, qsizetype length)
{
    // Lengths here count UTF-16 units, not characters. If the cut would fall between the two
    // halves of a pair, it moves back by one: a limit of 70 with a pair on units 70 and 71 gives
    // 69 units. The result is a view into the argument, so the argument's text must outlive it.
    if (text.size() <= length)
        return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// The one XML writer this file needs: elements and text only, one element a
// line indented by one blank a level, every text escaped for XML 1.0 and
// encoded as UTF-8 as it goes, into blocks that go to the device a megabyte
// at a time. A general writer's conversions and checks cost most of the
// time of a large month. Element names are literals, so their lengths are
// known where they are copied. Characters that XML 1.0 cannot carry are
// left out; the checks before the file name their records.
class SaftXml {
public:
    // The device is held by reference and is neither opened nor closed here; it must be open for
    // writing and outlive the writer.
    explicit SaftXml(QIODevice &device) : device(device), buffer(std::make_unique<char[]>(capacity)) {}

    // No line break follows, because each element starts with its own.
    void declaration() { put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"sv); }
    void root(std::string_view name, std::string_view space)
    {
        // open() leaves the start tag without its ">", which is what lets the namespace attribute
        // be appended here. The namespace goes out unescaped, so it must hold no quote, ampersand
        // or angle bracket.
        open(name);
        put(" xmlns=\""sv);
        put(space);
        put("\""sv);
    }
    // Starts an element but holds back its ">". The next content adds it through closeStart(),
    // while a close() straight after turns the tag into "<Name/>". The name is kept as a view
    // until close() writes it again, so it must point at text that lives that long, as a literal
    // does.
    void open(std::string_view name)
    {
        closeStart();
        char *p = indented(room(indentRoom + 1 + qsizetype(name.size())));
        *p++ = '<';
        p = std::copy(name.begin(), name.end(), p);
        advance(p);
        // Depth grows only after the indent is written, so an element stands at its parent's depth
        // and the root at zero. Nesting must stay within the sixteen places of tags, as nothing
        // here checks it.
        tags[size_t(depth++)] = name;
        inStart = true;
    }
    void close()
    {
        // Depth drops before the closing tag is indented, so that the tag lines up with its
        // opening one.
        const std::string_view name = tags[size_t(--depth)];
        if (inStart) {
            put("/>"sv);
            inStart = false;
        } else {
            char *p = indented(room(indentRoom + 3 + qsizetype(name.size())));
            *p++ = '<';
            *p++ = '/';
            p = std::copy(name.begin(), name.end(), p);
            *p++ = '>';
            advance(p);
        }
        // The usual place where a block goes out: between elements, once a megabyte is reached.
        // The room above the block size takes what is written until then.
        if (used >= block)
            flush();
    }
    // Writes an element with escaped text. The start tag is committed with advance() before
    // escaped() runs, since escaped() works from `used` and may flush; for the same reason the
    // closing tag asks for room again instead of keeping the old pointer. N counts the literal's
    // final null, so "</", the name and ">" take N + 2 bytes.
    template <size_t N>
    void text(const char (&name)[N], QStringView value)
    {
        advance(startTag(name));
        escaped(value);
        advance(endTag(name, room(N + 2)));
    }
    // Writes the value byte for byte without escaping, so it suits only text known to be ASCII and
    // free of markup characters. Text from the books goes through text().
    template <size_t N>
    void ascii(const char (&name)[N], std::string_view value)
    {
        char *p = startTag(name, qsizetype(value.size()));
        p = std::copy(value.begin(), value.end(), p);
        advance(endTag(name, p));
    }
    template <size_t N>
    void number(const char (&name)[N], qint64 value)
    {
        // A qint64 takes at most 20 bytes with its minus sign, so 24 are enough.
        char *p = startTag(name, 24);
        const quint64 magnitude = sign(p, value);
        p = digits(p, magnitude);
        advance(endTag(name, p));
    }
    // An entry's id and the side of its line: "57-D".
    template <size_t N>
    void record(const char (&name)[N], qint64 id, char side)
    {
        char *p = startTag(name, 26);
        const quint64 magnitude = sign(p, id);
        p = digits(p, magnitude);
        *p++ = '-';
        *p++ = side;
        advance(endTag(name, p));
    }
    // Writes cents as a decimal with exactly two places: 1234 gives "12.34" and -5 gives "-0.05".
    // The minus comes from the whole amount, since the part before the point is zero for amounts
    // under one unit.
    template <size_t N>
    void money(const char (&name)[N], qint64 cents)
    {
        char *p = startTag(name, 28);
        const quint64 absolute = sign(p, cents);
        p = digits(p, absolute / 100);
        const int fraction = int(absolute % 100);
        *p++ = '.';
        *p++ = char('0' + fraction / 10);
        *p++ = char('0' + fraction % 10);
        advance(endTag(name, p));
    }
    // Millionths with at most `places` decimals, cut rather than rounded and
    // without trailing zeros.
    template <size_t N>
    void decimal(const char (&name)[N], qint64 value, int places)
    {
        char *p = startTag(name, 32);
        const quint64 absolute = sign(p, value);
        p = digits(p, absolute / quint64(Decimal::scale));
        // The part below one, in millionths. When it is zero no decimal point is written, so
        // 20000000 becomes "20".
        quint64 fraction = absolute % quint64(Decimal::scale);
        if (fraction != 0) {
            char six[6];
            // Filled from the right so that leading zeros stay: a fraction of 50000 becomes
            // "050000" and ends up as ".05".
            for (int i = 5; i >= 0; --i, fraction /= 10)
                six[i] = char('0' + fraction % 10);
            // Digits beyond the limit are dropped first and trailing zeros after that. With two
            // places 19999999 gives "19.99" and 1500000 gives "1.5". Callers that want rounding
            // must round the value before the call.
            int kept = std::min(places, 6);
            while (kept > 0 && six[kept - 1] == '0')
                --kept;
            if (kept > 0) {
                *p++ = '.';
                p = std::copy(six, six + kept, p);
            }
        }
        advance(endTag(name, p));
    }
    template <size_t N>
    void day(const char (&name)[N], const QDate &date)
    {
        int year = 0;
        int month = 0;
        int dayOf = 0;
        date.getDate(&year, &month, &dayOf);
        // The fixed ten bytes below hold only a four-digit year. Other dates take Qt's own
        // formatting, and an invalid date gives an empty element.
        if (!date.isValid() || year < 1000 || year > 9999) {
            text(name, date.toString(QStringLiteral("yyyy-MM-dd")));
            return;
        }
        char *p = startTag(name, 10);
        // Writes a number right-aligned with leading zeros, so 7 at width 2 becomes "07".
        const auto fill = [&p](int value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                p[i] = char('0' + value % 10);
            p += width;
        };
        fill(year, 4);
        *p++ = '-';
        fill(month, 2);
        *p++ = '-';
        fill(dayOf, 2);
        advance(endTag(name, p));
    }
    // A block of elements that repeats byte for byte is written once between
    // mark() and since(), which may hand on no block in between (`length`
    // is the most it takes), and then copied with repeat().
    qsizetype mark(qsizetype length)
    {
        // The parent's pending ">" must be written before the position is taken; otherwise it
        // would become part of the copied block and appear again with each repeat.
        closeStart();
        // Flushing now leaves space for `length` bytes below the block size, so that the close()
        // calls inside the marked part do not flush and make the returned offset meaningless.
        if (used + length > block)
            flush();
        return used;
    }
    QByteArray since(qsizetype at) const { return QByteArray(buffer.get() + at, used - at); }
    // Copies a finished block in place. The bytes carry their own line breaks and indents, so they
    // fit only at the depth where they were recorded, and they must close every element they open
    // because the depth is not touched here.
    void repeat(const QByteArray &bytes)
    {
        closeStart();
        char *p = room(bytes.size());
        advance(std::copy(bytes.cbegin(), bytes.cend(), p));
    }
    int level() const { return depth; }
    // Closes every open element and hands the rest to the device; false
    // when the device took less than it was given.
    bool finish()
    {
        // Elements the caller left open are closed here, innermost first. SaftFileWriter::write()
        // relies on this for the root and the source documents.
        while (depth > 0)
            close();
        put("\n"sv);
        flush();
        return !lost;
    }

private:
    // A block is one mebibyte, and the buffer has 64 KiB more. The surplus lets tags and numbers
    // be written past the block mark without a flush in the middle of an element.
    static constexpr qsizetype block = qsizetype(1) << 20;
    static constexpr qsizetype capacity = block + (qsizetype(1) << 16);
    // A line break and up to sixteen blanks, copied whole and then cut.
    static constexpr qsizetype indentRoom = 17;
    static constexpr char indentText[indentRoom + 1] = "\n                ";

    // "<name>" on a line of its own, with room after it for `extra` bytes
    // and the closing tag.
    template <size_t N>
    char *startTag(const char (&name)[N], qsizetype extra = 0)
    {
        // Room is asked for the indent, both tags and the value at once, so that the caller can
        // write on through the returned pointer without checks. Nothing counts as written until
        // advance() gets the final pointer, and a flush in between would make the pointer stale.
        closeStart();
        char *p = indented(room(indentRoom + 2 * qsizetype(N) + 4 + extra));
        *p++ = '<';
        std::memcpy(p, name, N - 1);
        p += N - 1;
        *p++ = '>';
        return p;
    }
    template <size_t N>
    static char *endTag(const char (&name)[N], char *p)
    {
        *p++ = '<';
        *p++ = '/';
        std::memcpy(p, name, N - 1);
        p += N - 1;
        *p++ = '>';
        return p;
    }
    // Copies the line break and all sixteen blanks, then returns the place just after the blanks
    // this depth needs; what follows overwrites the surplus. Deeper levels keep sixteen blanks.
    char *indented(char *p) const
    {
        std::memcpy(p, indentText, indentRoom);
        return p + 1 + std::min(depth, int(indentRoom - 1));
    }
    // Writes the minus of a negative value and gives its magnitude, which
    // for the smallest qint64 has no positive qint64.
    static quint64 sign(char *&p, qint64 value)
    {
        if (value >= 0)
            return quint64(value);
        *p++ = '-';
        // Adding one before negating keeps the step inside the range of qint64: the smallest value
        // -9223372036854775808 becomes 9223372036854775807, and the one is added back as unsigned.
        return quint64(-(value + 1)) + 1;
    }
    static char *digits(char *p, quint64 value)
    {
        // Counts the digits first, then fills them from the right. Starting at one makes zero come
        // out as "0".
        int count = 1;
        for (quint64 rest = value / 10; rest != 0; rest /= 10)
            ++count;
        for (int i = count - 1; i >= 0; --i, value /= 10)
            p[i] = char('0' + value % 10);
        return p + count;
    }
    void closeStart()
    {
        if (inStart) {
            put(">"sv);
            inStart = false;
        }
    }
    void put(std::string_view bytes) { advance(std::copy(bytes.begin(), bytes.end(), room(qsizetype(bytes.size())))); }
    // The pointer must lie in the buffer and come from the latest room(); the bytes before it
    // become part of the output.
    void advance(char *p) { used = p - buffer.get(); }
    // Room for `length` more bytes (names and numbers: far less than a
    // block), handing the block on when it is full.
    char *room(qsizetype length)
    {
        // The flush sets `used` to zero, so pointers and offsets taken earlier no longer hold. A
        // request must not exceed the capacity, as the buffer does not grow.
        if (used + length > capacity)
            flush();
        return buffer.get() + used;
    }
    void flush()
    {
        if (used == 0)
            return;
        // Once a write falls short, the later blocks are no longer offered to the device, but the
        // buffer is still emptied. The writer can therefore run to its end without checks at each
        // element, and finish() reports the loss.
        lost = lost || device.write(buffer.get(), used) != used;
        used = 0;
    }
    void escaped(QStringView value)
    {
        // Six bytes at most for each unit: "&quot;".
        const qsizetype most = value.size() * 6;
        // Space for the worst case is secured up front, so the loop below writes without checking
        // the bounds at each character.
        if (used + most > capacity)
            flush();
        if (most > capacity) {
            // Longer than a block: written a block's worth at a time.
            for (qsizetype at = 0; at < value.size();) {
                // A piece of 174762 units needs at most 1048572 bytes, which fits the buffer, so
                // the inner call does not split again. saftCut() keeps a surrogate pair from being
                // divided between two pieces, where both halves would be dropped.
                const QStringView piece = saftCut(value.mid(at), block / 6);
                escaped(piece);
                at += piece.size();
            }
            return;
        }
        // Writes straight into the buffer and sets `used` only at the end, so nothing in the loop
        // may call room() or put().
        char *w = buffer.get() + used;
        const char16_t *p = value.utf16();
        const char16_t *const last = p + value.size();
        while (p < last) {
            const char16_t c = *p++;
            if (c < 0x80) {
                switch (c) {
                case u'<':
                    w = std::copy_n("&lt;", 4, w);
                    break;
                case u'>':
                    w = std::copy_n("&gt;", 4, w);
                    break;
                case u'&':
                    w = std::copy_n("&amp;", 5, w);
                    break;
                case u'"':
                    w = std::copy_n("&quot;", 6, w);
                    break;
                default:
                    // Below the blank only tab, line feed and carriage
                    // return are characters of XML 1.0.
                    if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                        *w++ = char(c);
                    break;
                }
            } else if (c < 0x800) {
                *w++ = char(0xC0 | (c >> 6));
                *w++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c)) {
                // A pair takes two units and becomes four bytes. A high half without its partner
                // is skipped and writes nothing, as is a lone low half in the branch below.
                if (p < last && QChar::isLowSurrogate(*p)) {
                    const char32_t u = QChar::surrogateToUcs4(c, *p++);
                    *w++ = char(0xF0 | (u >> 18));
                    *w++ = char(0x80 | ((u >> 12) & 0x3F));
                    *w++ = char(0x80 | ((u >> 6) & 0x3F));
                    *w++ = char(0x80 | (u & 0x3F));
                }
            } else if (!QChar::isLowSurrogate(c) && c != 0xFFFE && c != 0xFFFF) {
                *w++ = char(0xE0 | (c >> 12));
                *w++ = char(0x80 | ((c >> 6) & 0x3F));
                *w++ = char(0x80 | (c & 0x3F));
            }
        }
        used = w - buffer.get();
    }

    QIODevice &device;
    // Allocated once and reused for each block, so the memory for output stays the same however
    // large the month is.
    std::unique_ptr<char[]> buffer;
    qsizetype used = 0;
    // Names of the open elements, outermost first; the first `depth` places are in use. They are
    // views, not copies.
    std::array<std::string_view, 16> tags;
    int depth = 0;
    // True while the last start tag still lacks its ">". Whatever writes content must call
    // closeStart() first.
    bool inStart = false;
    // Set at the first short write and not cleared afterwards.
    bool lost = false;
};

// The month's partners are looked up once per transaction line; a copy of
// the record each time costs more than the lookup.
const SaftService::Partner &saftPartnerOf(const SaftService::Data &data, qint64 id)
{
    // An unknown number yields an empty partner rather than an error. It is static so that the
    // returned reference stays valid; a reference to a found partner holds as long as the month's
    // partners are not changed.
    static const SaftService::Partner none;
    const auto at = data.partners.constFind(id);
    return at == data.partners.constEnd() ? none : *at;
}

QStringView saftDescriptionOf(const SaftService::Document &d)
{
    // A document without a stated basis is described by its type code. The view points into the
    // document and must not outlive it.
    return saftCut(d.basis.isEmpty() ? QStringView(d.typeCode) : QStringView(d.basis), 256);
}

QString saftReferenceOf(const SaftService::Document &d)
{
    // A document without a number leaves a trailing blank, which callers that can meet an empty
    // number trim.
    return d.typeCode + QLatin1Char(' ') + d.number;
}

// The writer with the file's conventions; the month's record is read only.
class SaftFileWriter {
public:
    // Keeps references to the service and the month's data, so both must outlive the writer. The
    // data must already have its partner lists completed, because the invoices name partners that
    // the lists have to contain.
    SaftFileWriter(const SaftService &service, const SaftService::Data &data, QIODevice &device, int year, int month)
        : service(service), data(data), xml(device), year(year), month(month)
    {
    }

    // False when the device did not take the whole file.
    bool write(const QString &version, const QString &softwareName, const QString &softwareVersion, SaftStats &stats);

private:
    void address(std::string_view name, QStringView street, QStringView number, QStringView city, QStringView postcode,
                 QStringView country);
    void balances(Money opening, Money closing);
    void amount(std::string_view name, Money value, const QString &currency, Money fxAmount);
    void taxInformation(const QString &code, Money taxAmount, Decimal rate, Money base);
    void noTax();
    void parties(int documentSide, const QString &account, qint64 partnerId);
    const QString &saftCodeOf(const QString &account) const;
    const QString &taxCode(const QString &deal);
    const QString &unitCode(const QString &unit);

    void header(const QString &version, const QString &softwareName, const QString &softwareVersion);
    void masterFiles(SaftStats &stats);
    void partnerList(bool customers, SaftStats &stats);
    void ledgerEntries(SaftStats &stats);
    void invoices(bool sales, SaftStats &stats);
    void payments(SaftStats &stats);

    const SaftService &service;
    const SaftService::Data &data;
    SaftXml xml;
    int year;
    int month;
    // The codes that accounts 411 and 401 map to. write() sets them before any section, as the
    // partner lists and invoices use them where a row has no code of its own.
    QString default411;
    QString default401;
    // The mapping of each deal code and unit is asked of the service once and kept for the whole
    // file, so lines that share a code do not repeat the lookup.
    QHash<QString, QString> taxCodes;
    QHash<QString, QString> unitCodes;
    // The recorded block of noTax() for each depth, empty until the first use there. It has as
    // many places as the writer has levels.
    std::array<QByteArray, 16> noTaxBlocks;
};

void SaftFileWriter::address(std::string_view name, QStringView street, QStringView number, QStringView city,
                             QStringView postcode, QStringView country)
{
    xml.open(name);
    if (!street.isEmpty())
        xml.text("StreetName", saftCut(street, 70));
    if (!number.isEmpty())
        xml.text("Number", saftCut(number, 18));
    // City and country are written even when empty, while street, number and postcode are left
    // out. The limits count UTF-16 units.
    xml.text("City", saftCut(city, 35));
    if (!postcode.isEmpty())
        xml.text("PostalCode", saftCut(postcode, 18));
    xml.text("Country", country);
    xml.close();
}

// Balances are debit positive, and the file states the side by the element's name: -12345 cents
// becomes an OpeningCreditBalance of 123.45. Opening and closing choose their sides separately,
// and zero goes to the debit side.
void SaftFileWriter::balances(Money opening, Money closing)
{
    if (opening.cents >= 0)
        xml.money("OpeningDebitBalance", opening.cents);
    else
        xml.money("OpeningCreditBalance", -opening.cents);
    if (closing.cents >= 0)
        xml.money("ClosingDebitBalance", closing.cents);
    else
        xml.money("ClosingCreditBalance", -closing.cents);
}

// Writes an amount in euro together with its currency. Without a foreign currency the euro amount
// is repeated as the currency amount and no rate is written.
void SaftFileWriter::amount(std::string_view name, Money value, const QString &currency, Money fxAmount)
{
    xml.open(name);
    xml.money("Amount", value.cents);
    // The currency amount must differ from zero also because it is the divisor of the rate below.
    // A line with a currency but no amount in it is reported in euro.
    const bool foreign = !currency.isEmpty() && currency != QLatin1String("EUR") && fxAmount.cents != 0;
    if (foreign)
        xml.text("CurrencyCode", currency);
    else
        xml.ascii("CurrencyCode", "EUR"sv);
    xml.money("CurrencyAmount", foreign ? fxAmount.cents : value.cents);
    // The file's rate is euro for one unit of the currency, so that
    // CurrencyAmount × ExchangeRate = Amount; the books keep the units for
    // one euro, as the ECB quotes them. The line's own amounts give the
    // rate it was booked at, to the file's four decimals.
    if (foreign) {
        // The rate is worked out from magnitudes, so a negative line gets a positive rate as well.
        const qint64 euro = value.cents < 0 ? -value.cents : value.cents;
        const qint64 units = fxAmount.cents < 0 ? -fxAmount.cents : fxAmount.cents;
        // Example: 100.00 euro booked for 108.00 units gives 10000 × 1000000 / 10800, about 925926
        // millionths.
        const qint64 micros = mulDivRound(euro, Decimal::scale, units);
        // Rounded to the fourth decimal here because decimal() only cuts: 925926 becomes 925900
        // and is written as 0.9259, while 925960 becomes 926000 and is written as 0.926.
        xml.decimal("ExchangeRate", (micros + 50) / 100 * 100, 4);
    }
    xml.close();
}

void SaftFileWriter::taxInformation(const QString &code, Money taxAmount, Decimal rate, Money base)
{
    xml.open("TaxInformation"sv);
    xml.ascii("TaxType", "100"sv);
    xml.text("TaxCode", code);
    // With a rate below zero neither the percentage nor the base is written; a rate of zero still
    // writes both.
    if (rate.value >= 0) {
        xml.decimal("TaxPercentage", rate.value, 2);
        xml.money("TaxBase", base.cents);
    }
    // The empty currency makes amount() state the tax in euro, whatever the currency of the
    // document.
    amount("TaxAmount"sv, taxAmount, QString(), Money{});
    xml.close();
}

void SaftFileWriter::noTax()
{
    // Most lines carry this block, the same bytes at each depth: written
    // once and then copied.
    QByteArray &kept = noTaxBlocks[size_t(xml.level())];
    // The first call at a depth records the block and later calls there copy it. The depth is the
    // key because the indents are part of the bytes.
    if (!kept.isEmpty()) {
        xml.repeat(kept);
        return;
    }
    // The block must stay below this many bytes. If elements are added to it, check the figure
    // again, since the recording is broken by a flush between here and since().
    const qsizetype at = xml.mark(4096);
    xml.open("TaxInformation"sv);
    xml.ascii("TaxType", "000"sv);
    xml.ascii("TaxCode", "000000"sv);
    amount("TaxAmount"sv, Money{}, QString(), Money{});
    xml.close();
    // Taken after close(), so the copy holds the complete element and leaves the depth as it was.
    kept = xml.since(at);
}

// The side a document's partner stands on when the account does not say:
// 1 customer, 2 supplier, 0 neither.
int saftSideOf(const SaftService::Document &d)
{
    if (d.kind == QLatin1String("sell"))
        return 1;
    if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
        return 2;
    return 0;
}

// Compares one byte of the prefix with one UTF-16 unit of the text, so the prefix must be plain
// ASCII. A text shorter than the prefix does not match.
bool saftBegins(QStringView text, std::string_view prefix)
{
    if (text.size() < qsizetype(prefix.size()))
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (text[qsizetype(i)] != QLatin1Char(prefix[i]))
            return false;
    }
    return true;
}

void SaftFileWriter::parties(int documentSide, const QString &account, qint64 partnerId)
{
    // Numbers below 1 mean no partner, even though the completed data may hold the company itself
    // under 0. That entry is for the partner list and must not be taken for a customer or supplier
    // here.
    const auto found = partnerId >= 1 ? data.partners.constFind(partnerId) : data.partners.constEnd();
    int side = 0;
    // The account decides before the document does: a line on 411 makes the partner a customer
    // even in a purchase document. Only accounts outside 41 and 40 take the document's side.
    // saftCompletePartners() follows the same rule, and the two must stay alike so that the
    // partners named here are listed.
    if (found != data.partners.constEnd())
        side = saftBegins(account, "41"sv) ? 1 : saftBegins(account, "40"sv) ? 2 : documentSide;
    // Side 0 covers a missing or unknown partner as well as a document that is neither sale nor
    // purchase; both elements then name the company. For side 1 or 2 the other element gets "0".
    // `found` is read only when the side is not 0, which implies that the partner exists.
    const QStringView id = side == 0 ? QStringView(data.companyPartnerId) : saftCut(found->saftId, 35);
    if (side == 2)
        xml.ascii("CustomerID", "0"sv);
    else
        xml.text("CustomerID", id);
    if (side == 1)
        xml.ascii("SupplierID", "0"sv);
    else
        xml.text("SupplierID", id);
}

const QString &SaftFileWriter::saftCodeOf(const QString &account) const
{
    // An account without a mapping gives an empty code. The invoices put the default account in
    // its place, while the ledger and the payments write what they get.
    static const QString none;
    const auto at = data.saftCodes.constFind(account);
    return at == data.saftCodes.constEnd() ? none : *at;
}

const QString &SaftFileWriter::taxCode(const QString &deal)
{
    // The reference points into the cache, and adding another code may move its contents. Use the
    // result before asking for the next one, or copy it. The same holds for unitCode().
    auto at = taxCodes.constFind(deal);
    if (at == taxCodes.constEnd())
        at = taxCodes.insert(deal, service.taxCodeOf(deal));
    return *at;
}

const QString &SaftFileWriter::unitCode(const QString &unit)
{
    auto at = unitCodes.constFind(unit);
    if (at == unitCodes.constEnd())
        at = unitCodes.insert(unit, service.unitOf(unit));
    return *at;
}

bool SaftFileWriter::write(const QString &version, const QString &softwareName, const QString &softwareVersion,
                           SaftStats &stats)
{
    // Must come before masterFiles(), whose partner lists already fall back on these two codes.
    default411 = service.accountOf(QStringLiteral("411"));
    default401 = service.accountOf(QStringLiteral("401"));
    xml.declaration();
    xml.root("AuditFile"sv, "mf:nra:dgti:dxxxx:declaration:v1"sv);
    header(version, softwareName, softwareVersion);
    masterFiles(stats);
    ledgerEntries(stats);
    // Left open on purpose, like the root: finish() closes both after the last section.
    xml.open("SourceDocumentsMonthly"sv);
    invoices(true, stats);
    payments(stats);
    invoices(false, stats);
    return xml.finish();
}

void SaftFileWriter::header(const QString &version, const QString &softwareName, const QString &softwareVersion)
{
    const SaftSettings &s = data.settings;
    xml.open("Header"sv);
    xml.text("AuditFileVersion", version);
    xml.ascii("AuditFileCountry", "BG"sv);
    if (!s.region.isEmpty())
        xml.text("AuditFileRegion", s.region);
    xml.day("AuditFileDateCreated", QDate::currentDate());
    xml.text("SoftwareCompanyName", saftCut(s.softwareCompany.isEmpty() ? softwareName : s.softwareCompany, 70));
    xml.text("SoftwareID", softwareName);
    xml.text("SoftwareVersion", saftCut(softwareVersion, 18));

    xml.open("Company"sv);
    // The trimmed number is used twice, as the company's registration number and again in its tax
    // registration.
    const QString eik = data.company.eik.trimmed();
    xml.text("RegistrationNumber", eik);
    xml.text("Name", saftCut(data.company.name, 70));
    // The street from the settings comes first; the company's general address takes its place when
    // none is set.
    address("Address"sv, s.street.isEmpty() ? data.company.address : s.street, s.number, s.city, s.postcode, u"BG");
    xml.open("Contact"sv);
    // The agency's schema wants a contact person in every file, and at least
    // one further title: without names the two stay empty, and the checks
    // before the file ask for them.
    const bool named = !s.contactFirst.isEmpty() && !s.contactLast.isEmpty();
    xml.open("ContactPerson"sv);
    xml.text("FirstName", named ? saftCut(s.contactFirst, 35) : QStringView());
    xml.text("LastName", named ? saftCut(s.contactLast, 70) : QStringView());
    xml.ascii("OtherTitles", ""sv);
    xml.close();
    if (!data.phone.isEmpty())
        xml.text("Telephone", saftCut(data.phone, 18));
    if (!data.email.isEmpty())
        xml.text("Email", saftCut(data.email, 70));
    xml.close();
    // A company without a VAT number gets no TaxRegistration element at all.
    const QString vat = data.company.vatNumber.trimmed();
    if (!vat.isEmpty()) {
        xml.open("TaxRegistration"sv);
        xml.text("TaxRegistrationNumber", eik);
        xml.ascii("TaxType", "100010"sv);
        xml.text("TaxNumber", vat);
        xml.close();
    }
    xml.open("BankAccount"sv);
    xml.text("IBANNumber", saftCut(data.iban, 35));
    xml.close();
    // Closes Company, which also holds the contact, the tax registration and the bank account
    // above.
    xml.close();

    xml.open("Ownership"sv);
    xml.number("IsPartOfGroup", s.group);
    xml.ascii("UltimateOwnerNameCyrillicBG", "00"sv);
    xml.ascii("UltimateOwnerUICBG", "00"sv);
    xml.ascii("UltimateOwnerNameCyrillicForeign", "00"sv);
    xml.ascii("UltimateOwnerNameLatinForeign", "00"sv);
    xml.ascii("CountryForeign", "00"sv);
    xml.close();
    xml.ascii("DefaultCurrencyCode", "EUR"sv);
    xml.open("SelectionCriteria"sv);
    // The period starts and ends in the same month, as the file covers exactly one.
    xml.number("PeriodStart", month);
    xml.number("PeriodStartYear", year);
    xml.number("PeriodEnd", month);
    xml.number("PeriodEndYear", year);
    xml.close();
    xml.ascii("HeaderComment", "M"sv);
    xml.text("TaxAccountingBasis", s.basis);
    xml.close();
}

void SaftFileWriter::masterFiles(SaftStats &stats)
{
    xml.open("MasterFilesMonthly"sv);
    xml.open("GeneralLedgerAccounts"sv);
    for (const SaftService::Account &a : data.accounts) {
        xml.open("Account"sv);
        xml.text("AccountID", a.saftCode);
        xml.text("AccountDescription", saftCut(a.name, 256));
        xml.text("TaxpayerAccountID", saftCut(a.code, 70));
        // Kinds other than the four tested below are reported as bifunctional, an empty or unknown
        // kind included.
        std::string_view type = "Bifunctional"sv;
        if (a.kind == QLatin1String("active") || a.kind == QLatin1String("expense"))
            type = "Active"sv;
        else if (a.kind == QLatin1String("passive") || a.kind == QLatin1String("income"))
            type = "Passive"sv;
        xml.ascii("AccountType", type);
        balances(a.opening, a.closing);
        xml.close();
        ++stats.accounts;
    }
    xml.close();
    partnerList(true, stats);
    partnerList(false, stats);

    // Gathers the tax codes that the ledger and invoice lines can name, so that the table lists
    // them before they are used. The set holds mapped codes, so two deal codes with one tax code
    // make one row.
    QSet<QString> codes;
    const auto noteDeal = [&](const QString &deal) { codes.insert(taxCode(deal)); };
    for (const SaftService::Document &d : data.documents) {
        for (const SaftService::VatEntry &v : d.vatEntries)
            noteDeal(v.dealCode);
        for (const SaftService::Line &l : d.lines) {
            if (!l.dealCode.isEmpty())
                noteDeal(l.dealCode);
        }
    }
    // Lines with this code are written by noTax() under another tax type, so it does not belong
    // among the VAT codes.
    codes.remove(QStringLiteral("000000"));
    // A hash set has no dependable order; sorting gives the same table for the same month each
    // time.
    QStringList sorted(codes.cbegin(), codes.cend());
    std::sort(sorted.begin(), sorted.end());
    xml.open("TaxTable"sv);
    xml.open("TaxTableEntry"sv);
    // The table has one entry in either case. A month without VAT codes gets the entry for no tax,
    // with the same type and code that noTax() writes.
    if (!sorted.isEmpty()) {
        xml.ascii("TaxType", "100"sv);
        xml.text("Description", u"Данък върху добавената стойност");
        for (const QString &code : std::as_const(sorted)) {
            xml.open("TaxCodeDetails"sv);
            xml.text("TaxCode", code);
            xml.text("Description", saftCut(SaftService::nomenclatureTaxCodes().value(code), 256));
            xml.ascii("Country", "BG"sv);
            xml.close();
        }
    } else {
        xml.ascii("TaxType", "000"sv);
        xml.text("Description", u"Няма приложим данък");
        xml.open("TaxCodeDetails"sv);
        xml.ascii("TaxCode", "000000"sv);
        xml.ascii("Country", "BG"sv);
        xml.close();
    }
    xml.close();
    xml.close();

    // Keyed by the mapped code, so units written differently in the books but mapped alike make
    // one row, and the rows come out sorted.
    QMap<QString, QString> units;
    for (const SaftService::Product &p : data.products) {
        const QString &code = unitCode(p.unit);
        units.insert(code, SaftService::nomenclatureUnits().value(code));
    }
    xml.open("UOMTable"sv);
    for (auto it = units.constBegin(); it != units.constEnd(); ++it) {
        xml.open("UOMTableEntry"sv);
        xml.text("UnitOfMeasure", it.key());
        xml.text("Description", saftCut(it.value(), 256));
        xml.close();
    }
    xml.close();

    xml.open("Products"sv);
    for (const SaftService::Product &p : data.products) {
        xml.open("Product"sv);
        xml.text("ProductCode", saftCut(p.code, 70));
        xml.ascii("GoodsServicesID", p.service ? "02"sv : "01"sv);
        xml.text("Description", saftCut(p.name, 256));
        // A commodity code counts only as exactly eight digits 0 to 9: "84713000" is written as it
        // stands, while "8471 30 00" has ten characters and becomes "0". The plain comparison also
        // turns away digits of other scripts.
        bool digits = p.cnCode.size() == 8;
        for (const QChar c : p.cnCode)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            xml.text("ProductCommodityCode", p.cnCode);
        else
            xml.ascii("ProductCommodityCode", "0"sv);
        // Base and standard unit are the same, which is why the conversion factor below is 1.
        const QString &unit = unitCode(p.unit);
        xml.text("UOMBase", unit);
        xml.text("UOMStandard", unit);
        xml.ascii("UOMToUOMBaseConversionFactor", "1"sv);
        xml.close();
        ++stats.products;
    }
    xml.close();
    xml.close();
}

// Writes one row for each pair of partner and account, ordered by partner number and then by
// account. A partner with balances on two accounts appears twice, and the statistics count rows,
// not distinct partners.
void SaftFileWriter::partnerList(bool customers, SaftStats &stats)
{
    const QMap<SaftService::PartnerKey, SaftService::Balance> &list = customers ? data.customers : data.suppliers;
    xml.open(customers ? "Customers"sv : "Suppliers"sv);
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        const SaftService::Partner &p = saftPartnerOf(data, it.key().partnerId);
        xml.open(customers ? "Customer"sv : "Supplier"sv);
        xml.open("CompanyStructure"sv);
        // The registration number is the first one present of EIK, VAT number and the partner's
        // number in the books.
        if (!p.eik.isEmpty())
            xml.text("RegistrationNumber", saftCut(p.eik, 35));
        else if (!p.vatNumber.isEmpty())
            xml.text("RegistrationNumber", saftCut(p.vatNumber, 35));
        else
            xml.number("RegistrationNumber", p.id);
        xml.text("Name", saftCut(p.name, 70));
        address("Address"sv, p.address, QStringView(), p.city, QStringView(), p.country);
        if (!p.vatNumber.isEmpty()) {
            xml.open("TaxRegistration"sv);
            xml.text("TaxRegistrationNumber", saftCut(p.vatNumber, 35));
            xml.ascii("TaxType", "100010"sv);
            xml.close();
        }
        xml.ascii("RelatedParty", p.related ? "Y"sv : "N"sv);
        if (p.related && p.relatedFrom.isValid())
            xml.day("RelatedPartyStartDate", p.relatedFrom);
        xml.close();
        if (customers)
            xml.text("CustomerID", saftCut(p.saftId, 35));
        else
            xml.text("SupplierID", saftCut(p.saftId, 35));
        const QString &account = it.key().saftAccount;
        // A row without an account code takes the default of its list, 411 for customers and 401
        // for suppliers, as mapped.
        xml.text("AccountID", !account.isEmpty() ? account : customers ? default411 : default401);
        balances(it.value().opening, it.value().closing);
        xml.close();
        if (customers)
            ++stats.customers;
        else
            ++stats.suppliers;
    }
    xml.close();
}

void SaftFileWriter::ledgerEntries(SaftStats &stats)
{
    // The totals stand before the lines in the file, and the output is written in one pass, so the
    // entries are summed beforehand. One sum serves both sides because each entry debits and
    // credits the same amount.
    qint64 total = 0;
    for (const SaftService::Document &d : data.documents) {
        for (const SaftService::Entry &e : d.entries)
            total += e.amount.cents;
    }
    xml.open("GeneralLedgerEntries"sv);
    // An entry here is a whole document, matching the Transaction elements below, not a single
    // posting.
    xml.number("NumberOfEntries", data.documents.size());
    xml.money("TotalDebit", total);
    xml.money("TotalCredit", total);
    xml.open("Journal"sv);
    xml.ascii("JournalID", "GL"sv);
    xml.text("Description", u"Счетоводни записи");
    xml.ascii("Type", "GLEntry"sv);
    for (const SaftService::Document &d : data.documents) {
        const QStringView description = saftDescriptionOf(d);
        const int documentSide = saftSideOf(d);
        // Kept in a variable because the cut reference below is a view into it; a temporary would
        // be gone before the lines use it.
        const QString referenceText = saftReferenceOf(d);
        const QStringView reference = saftCut(QStringView(referenceText).trimmed(), 35);
        xml.open("Transaction"sv);
        xml.number("TransactionID", d.id);
        xml.number("Period", month);
        xml.number("PeriodYear", year);
        xml.day("TransactionDate", d.date);
        xml.text("TransactionType", saftCut(d.typeCode, 18));
        xml.text("Description", description);
        // Documents without a creation or posting day fall back on their own date, so neither
        // element is left empty by a missing day.
        xml.day("SystemEntryDate", d.createdDate.isValid() ? d.createdDate : d.date);
        xml.day("GLPostingDate", d.postedDate.isValid() ? d.postedDate : d.date);
        // The empty account matches neither 41 nor 40, so the document's kind alone decides the
        // side for the transaction as a whole.
        parties(documentSide, QString(), d.partnerId);
        for (const SaftService::Entry &e : d.entries) {
            // Each entry makes two lines, debit first, with the same amount: entry 57 gives "57-D"
            // and "57-C". The line count in the statistics therefore grows by two for each entry.
            for (int side = 0; side < 2; ++side) {
                const bool debit = side == 0;
                const QString &account = debit ? e.debit : e.credit;
                xml.open("TransactionLine"sv);
                xml.record("RecordID", e.id, debit ? 'D' : 'C');
                xml.text("AccountID", saftCodeOf(account));
                xml.text("TaxpayerAccountID", saftCut(account, 70));
                xml.text("SourceDocumentID", reference);
                parties(documentSide, account, e.partnerId);
                xml.text("Description", saftCut(e.note.isEmpty() ? description : QStringView(e.note), 256));
                amount(debit ? "DebitAmount"sv : "CreditAmount"sv, e.amount, e.currency, e.fxAmount);
                bool written = false;
                // Only lines on accounts beginning with 453 carry VAT details, and only when the
                // document has VAT entries.
                if (saftBegins(account, "453"sv) && !d.vatEntries.isEmpty()) {
                    // The VAT entry whose tax equals the line's amount supplies code, rate and
                    // base. With VAT entries of 20.00 and 9.00, a line of 9.00 takes the second.
                    // The first entry serves when none matches, and the last match wins when
                    // several do.
                    const SaftService::VatEntry *chosen = &d.vatEntries.first();
                    for (const SaftService::VatEntry &v : d.vatEntries) {
                        if (v.vat == e.amount)
                            chosen = &v;
                    }
                    const QString &code = taxCode(chosen->dealCode);
                    // A deal mapped to no tax falls through to noTax() below, so that each line
                    // has exactly one tax block.
                    if (code != QLatin1String("000000")) {
                        taxInformation(code, e.amount, chosen->rate, chosen->base);
                        written = true;
                    }
                }
                if (!written)
                    noTax();
                xml.close();
                ++stats.lines;
            }
        }
        xml.close();
        ++stats.transactions;
    }
    xml.close();
    xml.close();
    stats.debit = Money{total};
    stats.credit = Money{total};
}

void SaftFileWriter::invoices(bool sales, SaftStats &stats)
{
    // Both passes below use this one test, so the count and totals cover the same documents that
    // are written.
    const auto ofSide = [sales](const SaftService::Document &d) {
        return sales ? d.kind == QLatin1String("sell") : (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"));
    };
    int count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    for (const SaftService::Document &d : data.documents) {
        if (!ofSide(d))
            continue;
        ++count;
        for (const SaftService::Line &l : d.lines) {
            const qint64 absolute = l.base.cents < 0 ? -l.base.cents : l.base.cents;
            // A sale of 100.00 is a credit and a reduction of it a debit; for purchases it is the
            // reverse. The indicator on each line uses the same test, and the two must stay alike
            // for the totals to match the lines.
            if ((l.base.cents >= 0) == sales)
                credit += absolute;
            else
                debit += absolute;
        }
    }
    const QString &fallback = sales ? default411 : default401;
    xml.open(sales ? "SalesInvoices"sv : "PurchaseInvoices"sv);
    xml.number("NumberOfEntries", count);
    xml.money("TotalDebit", debit);
    xml.money("TotalCredit", credit);
    for (const SaftService::Document &d : data.documents) {
        if (!ofSide(d))
            continue;
        xml.open("Invoice"sv);
        // An unnumbered document is identified by its number in the books.
        if (d.number.isEmpty())
            xml.number("InvoiceNo", d.id);
        else
            xml.text("InvoiceNo", saftCut(d.number, 70));
        xml.open(sales ? "CustomerInfo"sv : "SupplierInfo"sv);
        const auto partyId = [&](QStringView id) {
            if (sales)
                xml.text("CustomerID", id);
            else
                xml.text("SupplierID", id);
        };
        // An invoice without a partner names the company itself. saftCompletePartners() has put
        // the company on the matching list, so the identifier can be found there.
        if (d.partnerId < 1) {
            partyId(data.companyPartnerId);
            xml.text("Name", saftCut(data.company.name, 70));
            address("BillingAddress"sv, QStringView(), QStringView(), data.settings.city, QStringView(), u"BG");
        } else {
            const SaftService::Partner &p = saftPartnerOf(data, d.partnerId);
            partyId(saftCut(p.saftId, 35));
            xml.text("Name", saftCut(p.name, 70));
            address("BillingAddress"sv, QStringView(), QStringView(), p.city, QStringView(), p.country);
        }
        xml.close();
        xml.text("AccountID", fallback);
        xml.number("Period", month);
        xml.number("PeriodYear", year);
        xml.day("InvoiceDate", d.date);
        // The second digit of the invoice type comes from the document's type code, with 1 for any
        // code not named here.
        char digit = '1';
        if (d.typeCode == QStringLiteral("ДИ") || d.typeCode == QStringLiteral("ДИП"))
            digit = '2';
        else if (d.typeCode == QStringLiteral("КИ") || d.typeCode == QStringLiteral("КИП"))
            digit = '3';
        else if (d.typeCode == QStringLiteral("ПР"))
            digit = '9';
        // The first digit is 1 under cash VAT accounting, except for type 9, which keeps 0. So
        // "ДИ" gives "02", or "12" with cash VAT, and "ПР" gives "09" either way. The array has no
        // final null, hence the explicit length below.
        const char type[2] = {digit == '9' ? '0' : d.cashVat ? '1' : '0', digit};
        xml.ascii("InvoiceType", std::string_view(type, 2));
        xml.ascii("SelfBillingIndicator", "N"sv);
        xml.day("GLPostingDate", d.postedDate.isValid() ? d.postedDate : d.date);
        xml.number("TransactionID", d.id);
        qint64 net = 0;
        qint64 vat = 0;
        for (const SaftService::Line &l : d.lines) {
            xml.open("InvoiceLine"sv);
            xml.number("LineNumber", l.lineNo);
            // A line whose account has no mapping is reported on the default customer or supplier
            // account.
            const QString &mapped = saftCodeOf(l.account);
            xml.text("AccountID", mapped.isEmpty() ? fallback : mapped);
            xml.ascii("GoodsServicesID", l.service ? "02"sv : "01"sv);
            xml.text("ProductCode", saftCut(l.itemCode, 70));
            xml.text("ProductDescription", saftCut(l.description.isEmpty() ? d.basis : l.description, 256));
            xml.decimal("Quantity", l.quantity.value < 0 ? -l.quantity.value : l.quantity.value, 6);
            const QString &unit = unitCode(l.unit);
            if (unit.isEmpty())
                xml.ascii("InvoiceUOM", "H87"sv);
            else
                xml.text("InvoiceUOM", unit);
            // The price is the euro amount of one unit, as the line's amount
            // is in euro and after any discount, and without a sign: the
            // debit/credit indicator carries it. A line in a currency has
            // the currency's amount beside the euro one.
            const Money absBase{l.base.cents < 0 ? -l.base.cents : l.base.cents};
            const bool foreign = !d.currency.isEmpty() && d.currency != QLatin1String("EUR") && l.fxBase.cents != 0;
            // Quantity in millionths without its sign; the side of the line is told by the
            // indicator below.
            const qint64 quantity = l.quantity.value < 0 ? -l.quantity.value : l.quantity.value;
            // A cent is 10000 millionths of a euro, which brings the amount to the scale of the
            // price. For 100.00 euro and a quantity of 3 this gives about 33333333 millionths. A
            // quantity of zero cannot divide, so the line's own price is used.
            const qint64 price = quantity > 0 ? mulDivRound(absBase.cents * 10000, Decimal::scale, quantity)
                                              : (l.price.value < 0 ? -l.price.value : l.price.value);
            // Rounded to whole cents first, because decimal() cuts: 66666667 millionths become
            // 66670000 and are written as 66.67.
            xml.decimal("UnitPrice", (price + 5000) / 10000 * 10000, 2);
            xml.day("TaxPointDate", d.taxEventDate.isValid() ? d.taxEventDate : d.date);
            xml.text("Description", saftCut(l.description.isEmpty() ? saftDescriptionOf(d) : QStringView(l.description), 256));
            // An empty currency makes amount() write plain euro. The currency amount loses its
            // sign like the euro one, so that the two agree.
            amount("InvoiceLineAmount"sv, absBase, foreign ? d.currency : QString(),
                   Money{l.fxBase.cents < 0 ? -l.fxBase.cents : l.fxBase.cents});
            xml.ascii("DebitCreditIndicator", (l.base.cents >= 0) == sales ? "C"sv : "D"sv);
            // Lines without a deal code are not looked up at all and get the block for no tax, as
            // do deals mapped to no tax.
            const QString &code = l.dealCode.isEmpty() ? QString() : taxCode(l.dealCode);
            if (code.isEmpty() || code == QLatin1String("000000"))
                noTax();
            else
                taxInformation(code, Money{l.vat.cents < 0 ? -l.vat.cents : l.vat.cents}, l.vatRate, absBase);
            xml.close();
            // The sums keep their signs, unlike the amounts written on the lines, so a document
            // that reduces earlier ones ends with negative totals.
            net += l.base.cents;
            vat += l.vat.cents;
        }
        xml.open("InvoiceDocumentTotals"sv);
        xml.money("NetTotal", net);
        xml.money("GrossTotal", net + vat);
        xml.close();
        xml.close();
    }
    xml.close();
    // Set rather than added up, since the count was made in the first pass.
    if (sales)
        stats.salesInvoices = count;
    else
        stats.purchaseInvoices = count;
}

void SaftFileWriter::payments(SaftStats &stats)
{
    using PaymentLine = SaftService::PaymentLine;
    // Both passes take their lines from the same function, so the totals agree with what follows.
    // The lines point into the document's entries, which must not change while they are in use.
    const auto linesOf = [this](const SaftService::Document &d) { return SaftService::paymentLines(data, d); };
    // Counts payment lines, whereas the statistics count the documents that have such lines.
    qint64 count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    for (const SaftService::Document &d : data.documents) {
        for (const PaymentLine &l : linesOf(d)) {
            ++count;
            (l.debit ? debit : credit) += l.entry->amount.cents;
        }
    }
    xml.open("Payments"sv);
    xml.number("NumberOfEntries", count);
    xml.money("TotalDebit", debit);
    xml.money("TotalCredit", credit);
    for (const SaftService::Document &d : data.documents) {
        const QList<PaymentLine> lines = linesOf(d);
        if (lines.isEmpty())
            continue;
        const int documentSide = saftSideOf(d);
        xml.open("Payment"sv);
        if (d.number.isEmpty())
            xml.number("PaymentRefNo", d.id);
        else
            xml.text("PaymentRefNo", saftCut(saftReferenceOf(d), 35));
        xml.number("Period", month);
        xml.number("PeriodYear", year);
        xml.number("TransactionID", d.id);
        // The day the money moved, which its document states; the day it was
        // posted may fall in a later month.
        xml.day("TransactionDate", d.date);
        // One line on a cash account is enough to report the whole document as a cash payment.
        bool cash = false;
        for (const PaymentLine &l : lines)
            cash = cash || data.cashAccounts.contains(l.debit ? l.entry->debit : l.entry->credit);
        xml.ascii("PaymentMethod", cash ? "01"sv : "03"sv);
        xml.text("Description", saftDescriptionOf(d));
        qint64 gross = 0;
        int number = 0;
        for (const PaymentLine &l : lines) {
            const SaftService::Entry &e = *l.entry;
            xml.open("PaymentLine"sv);
            xml.number("LineNumber", ++number);
            // The line's own account is the one through which the money moved.
            xml.text("AccountID", saftCodeOf(l.debit ? e.debit : e.credit));
            // The partner's side comes from the opposite account. For money received on a bank
            // account and credited to 411, the credit account shows that the partner is a
            // customer.
            parties(documentSide, l.debit ? e.credit : e.debit, e.partnerId);
            xml.text("Description", saftCut(e.note.isEmpty() ? d.basis : e.note, 256));
            xml.ascii("DebitCreditIndicator", l.debit ? "D"sv : "C"sv);
            amount("PaymentLineAmount"sv, e.amount, e.currency, e.fxAmount);
            xml.close();
            // Debit and credit lines are added alike, without netting one against the other.
            gross += e.amount.cents;
        }
        xml.open("PaymentDocumentTotals"sv);
        xml.money("GrossTotal", gross);
        xml.close();
        xml.close();
        ++stats.payments;
    }
    xml.close();
}

// The company as the party of its own invoices that have no partner: the
// invoice names the company's identifier, and the file lists whom its
// invoices name.
SaftService::Partner saftCompanyAsParty(const SaftService::Data &data)
{
    // The partner's number keeps its default of 0, the key under which this record is stored, and
    // the company is not marked as a related party.
    SaftService::Partner p;
    p.saftId = data.companyPartnerId;
    p.eik = data.company.eik.trimmed();
    p.vatNumber = data.company.vatNumber.trimmed();
    p.name = data.company.name;
    p.city = data.settings.city;
    p.country = QStringLiteral("BG");
    p.address = data.settings.street.isEmpty() ? data.company.address : data.settings.street;
    return p;
}

// Every partner a document of the month touches is listed, even without a
// balance on 40x or 41x, and so is the company where an invoice names it.
void saftCompletePartners(SaftService::Data &data, const QString &default411, const QString &default401)
{
    // The partners listed on each side so far: a lookup by number each
    // time rather than a search of the ordered list.
    std::array<QSet<qint64>, 2> listed;
    for (auto it = data.customers.cbegin(); it != data.customers.cend(); ++it)
        listed[0].insert(it.key().partnerId);
    for (auto it = data.suppliers.cbegin(); it != data.suppliers.cend(); ++it)
        listed[1].insert(it.key().partnerId);
    // Lists a partner on one side with zero balances, unless it is there already under whatever
    // account. Side is 1 for customers and 2 for suppliers, never 0, because it serves as an index
    // after subtracting one. An empty account becomes the default of that side.
    const auto ensure = [&](int side, qint64 partnerId, const QString &account) {
        QSet<qint64> &known = listed[size_t(side - 1)];
        if (known.contains(partnerId))
            return;
        known.insert(partnerId);
        QMap<SaftService::PartnerKey, SaftService::Balance> &list = side == 1 ? data.customers : data.suppliers;
        list.insert(SaftService::PartnerKey{partnerId, account.isEmpty() ? (side == 1 ? default411 : default401) : account},
                    SaftService::Balance{});
    };
    // Read as const so that the loop does not detach the document list while the partner lists
    // change.
    for (const SaftService::Document &d : std::as_const(data.documents)) {
        const int documentSide = saftSideOf(d);
        for (const SaftService::Entry &e : d.entries) {
            // parties() names the company for entries without a known partner, so there is nobody
            // to list for them.
            if (e.partnerId < 1 || !data.partners.contains(e.partnerId))
                continue;
            for (int which = 0; which < 2; ++which) {
                const QString &account = which == 0 ? e.debit : e.credit;
                const bool customer = saftBegins(account, "41"sv);
                const bool supplier = saftBegins(account, "40"sv);
                // The same choice of side as in parties(), made for both accounts of the entry, so
                // one entry can put a partner on both lists.
                const int side = customer ? 1 : supplier ? 2 : documentSide;
                if (side != 0)
                    ensure(side, e.partnerId, customer || supplier ? data.saftCodes.value(account) : QString());
            }
        }
        // Documents that are neither sales nor purchases produce no invoice, so their own partner
        // needs no listing beyond what the entries asked for.
        if (documentSide == 0)
            continue;
        if (d.partnerId >= 1) {
            ensure(documentSide, d.partnerId, QString());
        } else {
            // The partners' numbers start at 1: 0 stands for the company.
            if (!data.partners.contains(0))
                data.partners.insert(0, saftCompanyAsParty(data));
            ensure(documentSide, 0, QString());
        }
    }
}

} // namespace

// Nothing reaches the device until the month has been collected and has no blocking problem. After
// that a failure can only come from the device, which then holds part of the file.
bool SaftService::writeMonthly(int year, int month, QIODevice &device, QString *error, SaftStats *stats) const
{
    Data data;
    QString reason;
    if (!collect(year, month, data, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // The checks read the record just collected rather than collect the
    // month a second time.
    for (const SaftProblem &problem : problemsOf(data, year, month)) {
        if (problem.blocking) {
            // Problem texts come without a final full stop; it is added for the message, but not
            // doubled.
            if (error)
                *error = problem.text.endsWith(QLatin1Char('.')) ? problem.text : problem.text + QLatin1Char('.');
            return false;
        }
    }
    // Counted into a local record, so the caller's statistics stay as they were when the file
    // fails.
    SaftStats counted;
    unwritable(data, &counted.unwritable);
    // Placed after the checks, which see the data as collected, and before the writer, which needs
    // the full lists.
    saftCompletePartners(data, accountOf(QStringLiteral("411")), accountOf(QStringLiteral("401")));
    SaftFileWriter writer(*this, data, device, year, month);
    if (!writer.write(schemaVersion(year, month), softwareName, softwareVersion, counted)) {
        if (error)
            *error = QStringLiteral("Файлът SAF-T не може да бъде записан докрай.");
        return false;
    }
    if (stats)
        *stats = counted;
    return true;
}
QByteArray SaftService::monthly(int year, int month, QString *error, SaftStats *stats) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed write may have left part of the file in the buffer; the caller gets empty bytes
    // instead.
    if (!writeMonthly(year, month, buffer, error, stats))
        return {};
    buffer.close();
    return bytes;
}

IdResult SaftService::saveMonthly(int year, int month, const QString &folder, QString *path, SaftStats *stats) const
{
    try {
        // The file carries every partner's identifiers and the whole ledger
        // of the month.
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = monthlyFileName(year, month);
        const QString target = QDir(folder).filePath(name);
        // Filled in before writing starts, so the caller also learns the intended path when the
        // write fails, but not when access is refused.
        if (path)
            *path = target;
        QSaveFile file(target);
        // Without this the file could be written in place where no temporary file can be created,
        // and a failure halfway would destroy the previous one. With the fallback off, open()
        // fails instead.
        file.setDirectWriteFallback(false);
        const QString unwritten = QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(target));
        if (!file.open(QIODevice::WriteOnly))
            return IdResult::failure(unwritten);
        SaftStats counted;
        QString error;
        if (!writeMonthly(year, month, file, &error, &counted)) {
            // Drops the temporary file, so a previous file under this name stays as it was.
            file.cancelWriting();
            return IdResult::failure(error.isEmpty() ? unwritten : error);
        }
        if (!file.commit())
            return IdResult::failure(unwritten);
        // The log follows the commit of the file, so it does not record one that failed to reach
        // its place. The log row and its audit entry share one transaction.
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO declaration_log (kind, year, month, file_name, records, created_by) "
                               "VALUES ('SAFTM', ?, ?, ?, ?, ?)"),
                {year, month, name, counted.transactions, user});
        // Must be read before the audit is written, as a further insert on the same connection
        // would change the value.
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user, QStringLiteral("Създаден файл за НАП: %1").arg(name), QStringLiteral("declaration_log"), id,
                   QStringLiteral("SAF-T за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year));
        tx.commit();
        if (stats)
            *stats = counted;
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::optional<SaftLoggedFile> SaftService::lastMonthlyFile(int year, int month) const
{
    // The same month can be saved more than once, each time with a new row, and the highest id is
    // the latest. The kind must stay the same as the one saveMonthly() inserts.
    QSqlQuery q = db.exec(QStringLiteral("SELECT file_name, records, COALESCE(created_by, ''), created_at FROM declaration_log "
                                         "WHERE kind = 'SAFTM' AND year = ? AND month = ? ORDER BY id DESC LIMIT 1"),
                          {year, month});
    // No row means that no file of this month has been logged.
    if (!q.next())
        return std::nullopt;
    SaftLoggedFile file;
    file.fileName = q.value(0).toString();
    file.records = q.value(1).toInt();
    file.createdBy = q.value(2).toString();
    // A stored time that is not in ISO form gives an invalid QDateTime rather than an error.
    file.createdAt = QDateTime::fromString(q.value(3).toString(), Qt::ISODate);
    return file;
}

} // namespace tolmo
