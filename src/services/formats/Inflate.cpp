// Raw DEFLATE decoder (RFC 1951), the program's only one: no compression
// library is linked. Canonical Huffman codes are decoded through a small
// table of the first bits; longer codes continue one bit at a time from where
// the table stopped, so the results and failures are those of a decoder that
// reads every code bit by bit.
#include "services/formats/ZipReader.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>

namespace tolmo {

namespace {

constexpr int kMaxBits = 15;
// Room written beyond the logical end by the word-wise match copy.
constexpr qint64 kSlack = 16;
constexpr qint64 kMaxMatch = 258;

// A canonical Huffman code: the count and first code of each length, the
// symbols ordered by length then value, and a table of the first FastBits
// bits (entry = symbol << 4 | length, 0 = no code that short).
template <int FastBits, int MaxSymbols>
struct Huffman {
    static constexpr int fastBits = FastBits;
    std::array<int, kMaxBits + 1> count{};
    std::array<int, kMaxBits + 1> first{};
    std::array<int, kMaxBits + 1> offset{};
    std::array<std::uint16_t, MaxSymbols> symbol{};
    std::array<std::uint16_t, 1 << FastBits> fast{};

    // False only when the lengths over-subscribe the code space; an
    // incomplete code is kept, its unused patterns fail when met.
    constexpr bool build(const std::uint8_t *lengths, int n)
    {
        count.fill(0);
        for (int s = 0; s < n; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left <<= 1;
            left -= count[len];
            if (left < 0)
                return false;
        }
        int code = 0;
        int index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            first[len] = code;
            offset[len] = index;
            code = (code + count[len]) << 1;
            index += count[len];
        }
        std::array<int, kMaxBits + 1> next = offset;
        for (int s = 0; s < n; ++s) {
            if (lengths[s] != 0)
                symbol[next[lengths[s]]++] = std::uint16_t(s);
        }
        fast.fill(0);
        for (int len = 1; len <= FastBits; ++len) {
            for (int k = 0; k < count[len]; ++k) {
                const int canonical = first[len] + k;
                int reversed = 0;
                for (int b = 0; b < len; ++b)
                    reversed |= ((canonical >> b) & 1) << (len - 1 - b);
                const auto entry = std::uint16_t((symbol[offset[len] + k] << 4) | len);
                for (int fill = reversed; fill < (1 << FastBits); fill += 1 << len)
                    fast[fill] = entry;
            }
        }
        return true;
    }
};

using LengthCode = Huffman<10, 288>;
using DistanceCode = Huffman<8, 32>;
using CodeLengthCode = Huffman<7, 19>;

constexpr LengthCode makeFixedLengthCode()
{
    std::uint8_t lengths[288] = {};
    for (int s = 0; s < 288; ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    LengthCode code;
    code.build(lengths, 288);
    return code;
}

constexpr DistanceCode makeFixedDistanceCode()
{
    // All 32 five-bit codes: symbols 30 and 31 exist in the fixed code and
    // are refused when decoded.
    std::uint8_t lengths[32] = {};
    for (auto &l : lengths)
        l = 5;
    DistanceCode code;
    code.build(lengths, 32);
    return code;
}

constexpr LengthCode kFixedLengths = makeFixedLengthCode();
constexpr DistanceCode kFixedDistances = makeFixedDistanceCode();

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class Decoder {
public:
    Decoder(const QByteArray &input, QByteArray *out, qint64 limit)
        : m_in(reinterpret_cast<const uchar *>(input.constData()))
        , m_end(m_in + input.size())
        , m_out(out)
        , m_limit(limit < 0 ? 0 : limit)
    {
        // A guess at the output size; it grows by doubling up to the limit.
        const qint64 guess = qMin<qint64>(m_limit, qMax<qint64>(qint64(input.size()) * 4, 4096));
        grow(guess);
    }

    ~Decoder() { m_out->resize(qsizetype(m_length)); }

    bool run()
    {
        for (;;) {
            std::uint32_t last = 0;
            std::uint32_t type = 0;
            if (!bits(1, &last) || !bits(2, &type))
                return false;
            bool ok = false;
            switch (type) {
            case 0:
                ok = stored();
                break;
            case 1:
                ok = codes(kFixedLengths, kFixedDistances);
                break;
            case 2:
                ok = dynamic();
                break;
            default:
                return false;
            }
            if (!ok)
                return false;
            if (last)
                return true;
        }
    }

private:
    const uchar *m_in;
    const uchar *m_end;
    std::uint64_t m_bitbuf = 0;
    int m_bitcnt = 0; // bits of m_bitbuf that belong to consumed input bytes
    QByteArray *m_out;
    uchar *m_o = nullptr;
    qint64 m_length = 0;
    qint64 m_capacity = 0;
    qint64 m_limit;

    // Tops the bit buffer up to at least 56 bits, or to all that is left.
    // Bits above m_bitcnt may already hold the next input bytes; loading
    // them again ORs in the same values.
    void refill()
    {
        if (m_end - m_in >= 8) {
            m_bitbuf |= qFromLittleEndian<quint64>(m_in) << m_bitcnt;
            m_in += (63 - m_bitcnt) >> 3;
            m_bitcnt |= 56;
        } else {
            while (m_bitcnt <= 56 && m_in < m_end) {
                m_bitbuf |= std::uint64_t(*m_in++) << m_bitcnt;
                m_bitcnt += 8;
            }
        }
    }

    bool bits(int n, std::uint32_t *value)
    {
        if (m_bitcnt < n) {
            refill();
            if (m_bitcnt < n)
                return false;
        }
        *value = std::uint32_t(m_bitbuf & ((std::uint64_t(1) << n) - 1));
        m_bitbuf >>= n;
        m_bitcnt -= n;
        return true;
    }

    template <typename Code>
    int decode(const Code &h)
    {
        if (m_bitcnt < kMaxBits)
            refill();
        std::uint64_t b = m_bitbuf;
        const int available = m_bitcnt;
        int code = 0;
        int len = 1;
        if (available >= Code::fastBits) {
            const std::uint16_t entry = h.fast[b & ((1u << Code::fastBits) - 1)];
            if (entry) {
                const int n = entry & 15;
                m_bitbuf >>= n;
                m_bitcnt -= n;
                return entry >> 4;
            }
            for (; len <= Code::fastBits; ++len) {
                code = (code << 1) | int(b & 1);
                b >>= 1;
            }
        }
        // First bit read is the most significant bit of the code.
        for (; len <= kMaxBits; ++len) {
            if (len > available)
                return -1; // out of input
            code = (code << 1) | int(b & 1);
            b >>= 1;
            if (code < h.first[len] + h.count[len]) {
                m_bitbuf >>= len;
                m_bitcnt -= len;
                return h.symbol[h.offset[len] + (code - h.first[len])];
            }
        }
        return -1; // a pattern no code has
    }

    void grow(qint64 needed)
    {
        qint64 capacity = qMax(needed, m_capacity * 2);
        capacity = qMin(capacity, m_limit) + kSlack;
        m_out->resize(qsizetype(capacity));
        m_o = reinterpret_cast<uchar *>(m_out->data());
        m_capacity = capacity - kSlack;
    }

    bool stored()
    {
        // Drop the bits left of the current byte, give back whole bytes.
        m_bitcnt -= m_bitcnt & 7;
        m_in -= m_bitcnt >> 3;
        m_bitbuf = 0;
        m_bitcnt = 0;
        if (m_end - m_in < 4)
            return false;
        const quint16 len = qFromLittleEndian<quint16>(m_in);
        const quint16 nlen = qFromLittleEndian<quint16>(m_in + 2);
        m_in += 4;
        if (len != quint16(~nlen))
            return false;
        if (m_end - m_in < len)
            return false;
        if (m_length + len > m_limit)
            return false;
        if (m_length + len > m_capacity)
            grow(m_length + len);
        std::memcpy(m_o + m_length, m_in, len);
        m_length += len;
        m_in += len;
        return true;
    }

    bool dynamic()
    {
        std::uint32_t hlit = 0, hdist = 0, hclen = 0;
        if (!bits(5, &hlit) || !bits(5, &hdist) || !bits(4, &hclen))
            return false;
        const int nlen = int(hlit) + 257;
        const int ndist = int(hdist) + 1;
        const int ncode = int(hclen) + 4;
        if (nlen > 286 || ndist > 30)
            return false;

        std::uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) {
            std::uint32_t l = 0;
            if (!bits(3, &l))
                return false;
            lengths[kCodeLengthOrder[i]] = std::uint8_t(l);
        }
        CodeLengthCode lencode;
        if (!lencode.build(lengths, 19))
            return false;

        const int total = nlen + ndist;
        int index = 0;
        while (index < total) {
            const int symbol = decode(lencode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            std::uint32_t extra = 0;
            int times = 0;
            if (symbol == 16) {
                if (index == 0)
                    return false;
                repeated = lengths[index - 1];
                if (!bits(2, &extra))
                    return false;
                times = 3 + int(extra);
            } else if (symbol == 17) {
                if (!bits(3, &extra))
                    return false;
                times = 3 + int(extra);
            } else {
                if (!bits(7, &extra))
                    return false;
                times = 11 + int(extra);
            }
            if (index + times > total)
                return false;
            while (times--)
                lengths[index++] = repeated;
        }
        if (lengths[256] == 0)
            return false; // no way to end the block

        LengthCode literals;
        DistanceCode distances;
        if (!literals.build(lengths, nlen) || !distances.build(lengths + nlen, ndist))
            return false;
        return codes(literals, distances);
    }

    bool codes(const LengthCode &literals, const DistanceCode &distances)
    {
        for (;;) {
            if (m_length + kMaxMatch > m_capacity && m_capacity < m_limit)
                grow(qMin(m_length + kMaxMatch, m_limit));
            int symbol = decode(literals);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                if (m_length >= m_limit)
                    return false;
                m_o[m_length++] = uchar(symbol);
                continue;
            }
            if (symbol == 256)
                return true;
            symbol -= 257;
            if (symbol >= 29)
                return false; // 286 and 287
            std::uint32_t extra = 0;
            if (!bits(kLengthExtra[symbol], &extra))
                return false;
            const qint64 len = kLengthBase[symbol] + extra;

            const int dsymbol = decode(distances);
            if (dsymbol < 0 || dsymbol >= 30)
                return false;
            if (!bits(kDistanceExtra[dsymbol], &extra))
                return false;
            const qint64 dist = kDistanceBase[dsymbol] + extra;
            if (dist > m_length)
                return false;
            if (len > m_limit - m_length)
                return false;

            uchar *dst = m_o + m_length;
            const uchar *src = dst - dist;
            uchar *const stop = dst + len;
            if (dist >= 8) {
                // Each 8-byte piece is read from bytes already written;
                // the last one may run into the slack past the end.
                do {
                    std::memcpy(dst, src, 8);
                    dst += 8;
                    src += 8;
                } while (dst < stop);
            } else if (dist == 1) {
                std::memset(dst, *src, size_t(len));
            } else {
                // A distance shorter than the length repeats the pattern.
                while (dst < stop)
                    *dst++ = *src++;
            }
            m_length += len;
        }
    }
};

} // namespace

bool ZipReader::inflate(const QByteArray &input, QByteArray *out, qint64 limit)
{
    out->clear();
    Decoder decoder(input, out, limit);
    return decoder.run();
}

} // namespace tolmo
