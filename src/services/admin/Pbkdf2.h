#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tolmo {

// PBKDF2 with HMAC-SHA256 (RFC 8018): `length` bytes derived from the
// password and the salt with `iterations` rounds. Empty for an iteration
// count below 1 or a length below 1.
//
// Our own SHA-256 lets every round start from the two precomputed HMAC pad
// states, two compressions a round instead of four plus allocations, which is
// what makes 600 000 rounds affordable at every sign-in.
QByteArray pbkdf2Sha256(QByteArrayView password, QByteArrayView salt, int iterations, int length = 32);

// SHA-256 of the bytes (the same code as above, exposed for its tests).
QByteArray sha256(QByteArrayView data);

// Equality in time that depends only on the lengths, so a comparison of a
// secret does not tell how many leading bytes were right.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace tolmo
