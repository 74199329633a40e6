#pragma once

#include <QByteArray>
#include <QString>

// Codes of authenticator apps: time-based one-time passwords (RFC 6238) over
// HMAC-SHA1 one-time passwords (RFC 4226), with keys as base32 text (RFC 4648).
// Six digits, a 30-second step; the sign-in accepts one step either side.
namespace tolmo::totp {

// Upper-case base32 without "=" padding.
QString base32Encode(const QByteArray &bytes);
// Case, white space, "-" and "=" are ignored; any other character outside the
// alphabet gives an empty result.
QByteArray base32Decode(const QString &text);
// A new key: 20 bytes from the system's secure random generator, 32 characters.
QString generateSecret();
// The key in groups of four characters, for typing into the app.
QString grouped(const QString &key);
// The otpauth:// key URI for authenticator apps.
QString uri(const QString &secret, const QString &account, const QString &issuer);

// The code of raw key bytes at a counter.
QString hotp(const QByteArray &key, quint64 counter, int digits);
// The code of a base32 key at a Unix time; empty when the key decodes to nothing.
QString code(const QString &secret, qint64 unixTime, int digits = 6);
// The first step from time/30 - window to time/30 + window whose six-digit
// code equals the typed code (spaces ignored); -1 when none does.
qint64 matchingStep(const QString &secret, const QString &code, qint64 unixTime, int window);

} // namespace tolmo::totp
