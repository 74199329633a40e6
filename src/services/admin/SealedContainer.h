#pragma once

#include <QByteArray>
#include <QString>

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

// Reads `in` to its end and writes the container to `out`. Empty when done,
// else the problem. `plainDigest`, when given, receives a BLAKE2b digest of
// the plain bytes, so that a reader of the container can be checked against it.
QString seal(QIODevice &in, QIODevice &out, const QString &password, QByteArray *plainDigest = nullptr);
// Reads a whole container from `in` and writes its plain bytes to `out`.
// Empty when the whole container was genuine; on any other answer what went
// to `out` must be thrown away (a cut container is only found at its end).
QString open(QIODevice &in, QIODevice &out, const QString &password, QByteArray *plainDigest = nullptr);

// The same in memory.
QByteArray seal(const QByteArray &plain, const QString &password);
std::optional<QByteArray> open(const QByteArray &container, const QString &password, QString *error = nullptr);

// How a container is made, in a phrase for the security screen.
QString description();

} // namespace tolmo::cryptobox
