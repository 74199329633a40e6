#include "services/admin/SealedContainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QThread>
#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <system_error>
#include <tuple>
#include <vector>

namespace tolmo::cryptobox {

namespace {

constexpr int sealAlgorithmOffset = 9;
constexpr int sealOpsOffset = 10;
constexpr int sealMemOffset = 14;
constexpr int sealSaltOffset = 22;
constexpr int sealStreamOffset = 38;
constexpr int sealKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr int sealTagBytes = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr int sealParamsBytes = sealStreamOffset - sealAlgorithmOffset;

static_assert(sealSaltOffset + crypto_pwhash_SALTBYTES == sealStreamOffset);
static_assert(sealStreamOffset + crypto_secretstream_xchacha20poly1305_HEADERBYTES == headerSize);
static_assert(sealParamsBytes == std::tuple_size_v<decltype(SealingKey::params)>);
static_assert(sealKeyBytes == std::tuple_size_v<decltype(SealingKey::key)>);

// What a container may ask of the password hash before the program spends
// memory and time on it. The header is read before anything authenticates
// it, so its cost is bounded by a small multiple of the program's own (three
// passes over 64 MiB): an edited header must not make the opening allocate
// a gigabyte or work for half a minute. A later format that seals at a
// higher cost raises these with its own magic.
constexpr quint32 sealMaxOps = 4;
constexpr quint64 sealMaxMem = quint64(256) << 20;

KdfCost testCost;

QString notSealedText()
{
    return QStringLiteral("Файлът не е шифрован архив на „Brinmark“.");
}
QString damagedText()
{
    return QStringLiteral("Файлът е повреден.");
}
QString wrongOrDamagedText()
{
    return QStringLiteral("Паролата е грешна или файлът е повреден.");
}
QString unreadableText()
{
    return QStringLiteral("Файлът не може да бъде прочетен.");
}
QString unwritableText()
{
    return QStringLiteral("Файлът не може да бъде записан.");
}
QString noMemoryText()
{
    return QStringLiteral("Паметта не стига за ключа на архива.");
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads until `size` bytes or the end; -1 on a read error.
qint64 readSealChunk(QIODevice &in, unsigned char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in.read(reinterpret_cast<char *>(data) + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool writeSealBytes(QIODevice &out, const unsigned char *data, qint64 size)
{
    return size == 0 || out.write(reinterpret_cast<const char *>(data), size) == size;
}

// The key of a container, wiped when it goes out of scope.
struct SealKey {
    std::array<unsigned char, sealKeyBytes> bytes{};
    ~SealKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool deriveSealKey(SealKey &key, const QString &password, const unsigned char *salt, quint32 ops, quint64 mem)
{
    QByteArray utf8 = password.toUtf8();
    const auto derive = [&] {
        return crypto_pwhash(key.bytes.data(), key.bytes.size(), utf8.constData(), quint64(utf8.size()), salt, ops,
                             size_t(mem), crypto_pwhash_ALG_ARGON2ID13)
            == 0;
    };
    // The hash takes its second and its memory, at the cost the archive's
    // header names: asked on the window's thread, it is worked out on
    // another one while the window goes on painting. The user's input waits
    // meanwhile, so nothing else starts under the form that asked.
    bool derived = false;
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        try {
            std::future<bool> done = std::async(std::launch::async, derive);
            while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
            derived = done.get();
        } catch (const std::system_error &) {
            derived = derive(); // no thread to be had
        }
    } else {
        derived = derive();
    }
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return derived;
}

} // namespace

QByteArray magic()
{
    return QByteArrayLiteral("BRINMENC2");
}

bool isSealed(const QByteArray &head)
{
    return head.size() >= headerSize && head.startsWith(magic());
}

KdfCost sealingCost()
{
    if (testCost.opslimit > 0)
        return testCost;
    // Argon2id at three passes over 64 MiB, well above the usual advice for
    // stored passwords: a fifth of a second here, and every guess at a copy
    // that left the computer costs an attacker the same.
    return {3, quint64(64) << 20};
}

void setSealingCostForTests(KdfCost cost)
{
    testCost = cost;
}

SealingKey::~SealingKey()
{
    sodium_memzero(key.data(), key.size());
}

bool newSealingKey(const QString &password, SealingKey &key)
{
    key.set = false;
    if (!sodiumReady())
        return false;
    const KdfCost cost = sealingCost();
    // The parameters as the header carries them: algorithm, cost, salt.
    std::array<unsigned char, headerSize> header{};
    header[sealAlgorithmOffset] = crypto_pwhash_ALG_ARGON2ID13;
    qToBigEndian<quint32>(cost.opslimit, header.data() + sealOpsOffset);
    qToBigEndian<quint64>(cost.memlimit, header.data() + sealMemOffset);
    randombytes_buf(header.data() + sealSaltOffset, crypto_pwhash_SALTBYTES);
    SealKey derived;
    if (!deriveSealKey(derived, password, header.data() + sealSaltOffset, cost.opslimit, cost.memlimit))
        return false;
    key.key = derived.bytes;
    std::copy_n(header.data() + sealAlgorithmOffset, sealParamsBytes, key.params.begin());
    key.set = true;
    return true;
}

QString seal(QIODevice &in, QIODevice &out, const QString &password, qint64 *plainBytes, SealingKey *keep)
{
    SealingKey key;
    if (!newSealingKey(password, key))
        return noMemoryText();
    const QString problem = seal(in, out, key, plainBytes);
    if (keep) {
        keep->key = key.key;
        keep->params = key.params;
        keep->set = true;
    }
    return problem;
}

QString seal(QIODevice &in, QIODevice &out, const SealingKey &key, qint64 *plainBytes)
{
    if (!sodiumReady() || !key.set)
        return noMemoryText();
    std::array<unsigned char, headerSize> header{};
    const QByteArray m = magic();
    std::copy(m.begin(), m.end(), header.begin());
    std::copy(key.params.begin(), key.params.end(), header.begin() + sealAlgorithmOffset);

    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header.data() + sealStreamOffset, key.key.data());
    if (!writeSealBytes(out, header.data(), headerSize))
        return unwritableText();

    qint64 total = 0;
    std::vector<unsigned char> plain(chunkSize);
    std::vector<unsigned char> sealed(chunkSize + sealTagBytes);
    bool first = true;
    bool final = false;
    QString problem;
    while (!final) {
        const qint64 n = readSealChunk(in, plain.data(), chunkSize);
        if (n < 0) {
            problem = unreadableText();
            break;
        }
        final = n < chunkSize || in.atEnd();
        total += n;
        unsigned long long length = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, sealed.data(), &length, plain.data(), quint64(n), first ? header.data() : nullptr,
            first ? headerSize : 0,
            final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        first = false;
        if (!writeSealBytes(out, sealed.data(), qint64(length))) {
            problem = unwritableText();
            break;
        }
    }
    sodium_memzero(&state, sizeof state);
    sodium_memzero(plain.data(), plain.size());
    if (plainBytes)
        *plainBytes = total;
    return problem;
}

QString open(QIODevice &in, QIODevice &out, const QString &password, qint64 *plainBytes, const SealingKey *known)
{
    if (!sodiumReady())
        return noMemoryText();
    std::array<unsigned char, headerSize> header{};
    const qint64 headerRead = readSealChunk(in, header.data(), headerSize);
    if (headerRead < 0)
        return unreadableText();
    if (headerRead < headerSize || !isSealed(QByteArray(reinterpret_cast<const char *>(header.data()), headerSize)))
        return notSealedText();
    const quint32 ops = qFromBigEndian<quint32>(header.data() + sealOpsOffset);
    const quint64 mem = qFromBigEndian<quint64>(header.data() + sealMemOffset);
    // The cost is checked before any key is derived.
    if (header[sealAlgorithmOffset] != crypto_pwhash_ALG_ARGON2ID13 || ops < crypto_pwhash_OPSLIMIT_MIN
        || ops > sealMaxOps || mem < crypto_pwhash_MEMLIMIT_MIN || mem > sealMaxMem)
        return damagedText();

    SealKey key;
    if (known && known->set
        && std::equal(known->params.begin(), known->params.end(), header.data() + sealAlgorithmOffset))
        key.bytes = known->key;
    else if (!deriveSealKey(key, password, header.data() + sealSaltOffset, ops, mem))
        return noMemoryText();
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data() + sealStreamOffset, key.bytes.data()) != 0)
        return wrongOrDamagedText();

    qint64 total = 0;
    std::vector<unsigned char> sealed(chunkSize + sealTagBytes);
    std::vector<unsigned char> plain(chunkSize);
    bool first = true;
    QString problem;
    for (;;) {
        const qint64 n = readSealChunk(in, sealed.data(), qint64(sealed.size()));
        if (n < 0) {
            problem = unreadableText();
            break;
        }
        // Nothing, or less than a tag, where a chunk should be: the container
        // was cut before its final chunk.
        unsigned long long length = 0;
        unsigned char tag = 0;
        if (n < sealTagBytes
            || crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &length, &tag, sealed.data(), quint64(n),
                                                          first ? header.data() : nullptr, first ? headerSize : 0)
                != 0) {
            problem = wrongOrDamagedText();
            break;
        }
        first = false;
        total += qint64(length);
        if (!writeSealBytes(out, plain.data(), qint64(length))) {
            problem = unwritableText();
            break;
        }
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            // Anything after the final chunk was put there by someone else.
            unsigned char extra = 0;
            const qint64 more = readSealChunk(in, &extra, 1);
            if (more != 0)
                problem = more < 0 ? unreadableText() : wrongOrDamagedText();
            break;
        }
    }
    sodium_memzero(&state, sizeof state);
    sodium_memzero(plain.data(), plain.size());
    if (plainBytes)
        *plainBytes = problem.isEmpty() ? total : -1;
    return problem;
}

QByteArray seal(const QByteArray &plain, const QString &password)
{
    QByteArray source = plain;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray container;
    QBuffer out(&container);
    out.open(QIODevice::WriteOnly);
    if (!seal(in, out, password).isEmpty())
        return {};
    return container;
}

std::optional<QByteArray> open(const QByteArray &container, const QString &password, QString *error)
{
    QByteArray source = container;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    const QString problem = open(in, out, password);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return plain;
}

QString description()
{
    return QStringLiteral("ключ Argon2id · шифър и проверка XChaCha20-Poly1305 (libsodium)");
}

} // namespace tolmo::cryptobox
