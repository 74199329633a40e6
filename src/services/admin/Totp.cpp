#include "Totp.h"

#include "services/admin/Pbkdf2.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tolmo::totp {

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr qint64 period = 30;

bool ignoredInKey(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('-') || c.isSpace();
}

} // namespace

QString base32Encode(const QByteArray &bytes)
{
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

QByteArray base32Decode(const QString &text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar raw : text.toUpper()) {
        if (ignoredInKey(raw))
            continue;
        int value = -1;
        const char16_t c = raw.unicode();
        if (c >= u'A' && c <= u'Z')
            value = c - u'A';
        else if (c >= u'2' && c <= u'7')
            value = c - u'2' + 26;
        if (value < 0)
            return {};
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    return out;
}

QString generateSecret()
{
    QByteArray bytes(20, Qt::Uninitialized);
    // The system generator, never the seeded one: the key is a secret.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 5);
    return base32Encode(bytes);
}

QString grouped(const QString &key)
{
    QString out;
    out.reserve(key.size() + key.size() / 4);
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char(' ');
        out += key.at(i);
    }
    return out;
}

QString uri(const QString &secret, const QString &account, const QString &issuer)
{
    // Unreserved characters of RFC 3986 stay; everything else, Cyrillic and
    // colons included, is percent-encoded from UTF-8.
    const auto encode = [](const QString &text) {
        return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray()));
    };
    const QString issuerText = encode(issuer);
    return QStringLiteral("otpauth://totp/%1:%2?secret=%3&issuer=%1&algorithm=SHA1&digits=6&period=30")
        .arg(issuerText, encode(account), secret);
}

QString hotp(const QByteArray &key, quint64 counter, int digits)
{
    QByteArray message(8, '\0');
    for (int i = 7; i >= 0; --i) {
        message[i] = char(counter & 0xff);
        counter >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
    const int offset = quint8(mac.at(mac.size() - 1)) & 0x0f;
    const quint32 value = (quint32(quint8(mac.at(offset)) & 0x7f) << 24) | (quint32(quint8(mac.at(offset + 1))) << 16)
        | (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    quint64 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(quint64(value) % modulus, digits, 10, QLatin1Char('0'));
}

QString code(const QString &secret, qint64 unixTime, int digits)
{
    const QByteArray key = base32Decode(secret);
    if (key.isEmpty())
        return {};
    return hotp(key, quint64(unixTime / period), digits);
}

qint64 matchingStep(const QString &secret, const QString &typed, qint64 unixTime, int window)
{
    const QByteArray key = base32Decode(secret);
    QString wanted = typed;
    wanted.remove(QLatin1Char(' '));
    if (key.isEmpty() || wanted.size() != 6 || window < 0)
        return -1;
    const qint64 now = unixTime / period;
    for (qint64 step = now - window; step <= now + window; ++step) {
        if (step >= 0 && constantTimeEquals(hotp(key, quint64(step), 6).toLatin1(), wanted.toLatin1()))
            return step;
    }
    return -1;
}

} // namespace tolmo::totp
