#include "Pbkdf2.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tolmo {

namespace {

constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

using State = std::array<std::uint32_t, 8>;

constexpr State initialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void compress(State &h, const unsigned char *block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16
            | std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g))
            + roundConstants[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

void putState(const State &h, unsigned char *out)
{
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
}

// A running SHA-256 that may start from a state that has already taken some
// whole blocks (the HMAC pads).
class Sha256 {
public:
    explicit Sha256(const State &start = initialState, std::uint64_t alreadyHashed = 0)
        : h(start), total(alreadyHashed)
    {
    }

    void add(const unsigned char *data, std::size_t size)
    {
        // An empty QByteArray has no storage at all: memcpy from its null
        // pointer is undefined even for zero bytes.
        if (size == 0)
            return;
        total += size;
        if (fill > 0) {
            const std::size_t take = std::min<std::size_t>(64 - fill, size);
            std::memcpy(buffer + fill, data, take);
            fill += take;
            data += take;
            size -= take;
            if (fill < 64)
                return;
            compress(h, buffer);
            fill = 0;
        }
        while (size >= 64) {
            compress(h, data);
            data += 64;
            size -= 64;
        }
        std::memcpy(buffer, data, size);
        fill = size;
    }
    void add(QByteArrayView bytes)
    {
        add(reinterpret_cast<const unsigned char *>(bytes.data()), std::size_t(bytes.size()));
    }

    void finish(unsigned char *out)
    {
        const std::uint64_t bits = total * 8;
        const unsigned char one = 0x80;
        add(&one, 1);
        const unsigned char zero = 0;
        while (fill != 56)
            add(&zero, 1);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        add(length, 8);
        putState(h, out);
    }

private:
    State h;
    std::uint64_t total = 0;
    unsigned char buffer[64] = {};
    std::size_t fill = 0;
};

// The states after the inner and the outer pad of an HMAC key.
struct HmacPads {
    State inner;
    State outer;
};

HmacPads padsOf(QByteArrayView key)
{
    unsigned char block[64] = {};
    if (key.size() > 64) {
        Sha256 hash;
        hash.add(key);
        hash.finish(block);
    } else if (!key.isEmpty()) {
        std::memcpy(block, key.data(), std::size_t(key.size()));
    }
    HmacPads pads{initialState, initialState};
    unsigned char padded[64];
    for (int i = 0; i < 64; ++i)
        padded[i] = block[i] ^ 0x36;
    compress(pads.inner, padded);
    for (int i = 0; i < 64; ++i)
        padded[i] = block[i] ^ 0x5c;
    compress(pads.outer, padded);
    return pads;
}

// One HMAC of a 32-byte message, the shape of every round after the first:
// both halves are a single block after their pad.
void hmac32(const HmacPads &pads, const unsigned char *message, unsigned char *out)
{
    unsigned char block[64] = {};
    std::memcpy(block, message, 32);
    block[32] = 0x80;
    // 64 bytes of pad plus 32 of message: 768 bits.
    block[62] = 0x03;
    block[63] = 0x00;
    State inner = pads.inner;
    compress(inner, block);
    putState(inner, block);
    State outer = pads.outer;
    compress(outer, block);
    putState(outer, out);
}

} // namespace

QByteArray sha256(QByteArrayView data)
{
    unsigned char digest[32];
    Sha256 hash;
    hash.add(data);
    hash.finish(digest);
    return QByteArray(reinterpret_cast<const char *>(digest), 32);
}

QByteArray pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    const HmacPads pads = padsOf(password);
    QByteArray out;
    out.reserve(length);
    for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
        // U1 = HMAC(password, salt || INT(i))
        unsigned char u[32];
        {
            const unsigned char counter[4] = {static_cast<unsigned char>(blockIndex >> 24),
                                              static_cast<unsigned char>(blockIndex >> 16),
                                              static_cast<unsigned char>(blockIndex >> 8),
                                              static_cast<unsigned char>(blockIndex)};
            Sha256 inner(pads.inner, 64);
            inner.add(salt);
            inner.add(counter, 4);
            unsigned char innerDigest[32];
            inner.finish(innerDigest);
            Sha256 outer(pads.outer, 64);
            outer.add(innerDigest, 32);
            outer.finish(u);
        }
        unsigned char t[32];
        std::memcpy(t, u, 32);
        for (int round = 1; round < iterations; ++round) {
            hmac32(pads, u, u);
            for (int i = 0; i < 32; ++i)
                t[i] ^= u[i];
        }
        out.append(reinterpret_cast<const char *>(t), int(std::min<qsizetype>(32, length - out.size())));
    }
    return out;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

} // namespace tolmo
