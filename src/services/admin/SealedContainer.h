#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class QIODevice;

// The password-sealed container of a company copy that leaves the computer.
// Everything cryptographic is libsodium's: the key comes from the password
// through Argon2id, and the data travel in an XChaCha20-Poly1305 secret
// stream of 1 MiB chunks, the last one marked final, so that a wrong password
// and any changed, cut or appended byte are refused.
//
// Layout (big-endian numbers):
//   0  9  "BRINMENC2"
//   9  1  password-hash algorithm (libsodium's Argon2id13 = 2)
//  10  4  opslimit
//  14  8  memlimit in bytes
//  22 16  salt
//  38 24  secret-stream header
//  62 ..  chunks: ciphertext + 17-byte tag each; the first authenticates
//         bytes 0..61 as its additional data
namespace tolmo::cryptobox {

inline constexpr int headerSize = 62;
inline constexpr int chunkSize = 1 << 20;

QByteArray magic();
// True when the bytes begin like a container (a whole header is there).
bool isSealed(const QByteArray &head);

// The cost of the password hash a new container gets.
struct KdfCost {
    quint32 opslimit = 0;
    quint64 memlimit = 0;
};
KdfCost sealingCost();
// Tests only: a cheaper hash for the containers sealed from now on; a zero
// cost restores the program's own.
void setSealingCostForTests(KdfCost cost);

// The key of one container, kept from its sealing for the check of the file
// just written, so that the password is hashed once; wiped when it goes.
struct SealingKey {
    std::array<unsigned char, 32> key{};
    std::array<unsigned char, 29> params{}; // algorithm, cost and salt as in the header
    bool set = false;
    SealingKey() = default;
    SealingKey(const SealingKey &) = delete;
    SealingKey &operator=(const SealingKey &) = delete;
    ~SealingKey();
};

// The key of a new container: a fresh salt, the program's cost, and the
// password's hash. The hash takes its time and memory and needs nothing of
// the data, so a caller may derive it while the data are still being made.
// False when there is no memory for it.
bool newSealingKey(const QString &password, SealingKey &key);

// Reads `in` to its end and writes the container to `out`. Empty when done,
// else the problem. `plainBytes` receives how many plain bytes were sealed;
// `keep`, when given, the key for a later `open` of the same container.
QString seal(QIODevice &in, QIODevice &out, const QString &password, qint64 *plainBytes = nullptr,
             SealingKey *keep = nullptr);
// The same under a key from `newSealingKey`; one key seals one container.
QString seal(QIODevice &in, QIODevice &out, const SealingKey &key, qint64 *plainBytes = nullptr);
// Reads a whole container from `in` and writes its plain bytes to `out`.
// Empty when the whole container was genuine; on any other answer what went
// to `out` must be thrown away (a cut container is only found at its end).
// A `known` key of the same header stands in for the password's hash.
QString open(QIODevice &in, QIODevice &out, const QString &password, qint64 *plainBytes = nullptr,
             const SealingKey *known = nullptr);

// The same in memory.
QByteArray seal(const QByteArray &plain, const QString &password);
std::optional<QByteArray> open(const QByteArray &container, const QString &password, QString *error = nullptr);

// How a container is made, in a phrase for the security screen.
QString description();

} // namespace tolmo::cryptobox
