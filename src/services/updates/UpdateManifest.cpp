#include "services/updates/UpdateManifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QVersionNumber>

#include <sodium.h>

#ifndef BRINMARK_UPDATE_PUBLIC_KEY
#define BRINMARK_UPDATE_PUBLIC_KEY ""
#endif

namespace Update {

namespace {

const QString builtInBase = QStringLiteral("https://brinmark.bg/updates/brinmark");

// Where the header ends and the notes begin, and what each line says.
struct ManifestLines {
    QStringList lines;
    qsizetype notesStart = -1; // index of the "notes:" line, -1 when absent
};

ManifestLines splitManifest(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.remove(QChar(0xFEFF));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ManifestLines manifest;
    manifest.lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < manifest.lines.size(); ++i) {
        if (manifest.lines.at(i).trimmed() == QLatin1String("notes:")) {
            manifest.notesStart = i;
            break;
        }
    }
    return manifest;
}

qsizetype headerEnd(const ManifestLines &manifest)
{
    return manifest.notesStart < 0 ? manifest.lines.size() : manifest.notesStart;
}

// Key and value of a header line; an empty key for a line that has none.
QPair<QString, QString> headerLine(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return {};
    return {line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

} // namespace

bool isComplete(const Info &info)
{
    return !info.version.isEmpty() && info.url.isValid() && info.sha256.size() == 64;
}

QString platform()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("mac");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QUrl manifestUrl(const QUrl &base)
{
    const QString root = base.isValid() && !base.isEmpty() ? base.toString() : builtInBase;
    // No slash is trimmed: the address is exactly what the base says.
    return QUrl(root + QLatin1Char('/') + platform() + QStringLiteral("/manifest.txt"), QUrl::TolerantMode);
}

Info parseManifest(const QByteArray &body, const QUrl &requestedFrom)
{
    const ManifestLines manifest = splitManifest(body);
    Info info;
    const qsizetype end = headerEnd(manifest);
    for (qsizetype i = 0; i < end; ++i) {
        const auto [key, value] = headerLine(manifest.lines.at(i));
        if (key == QLatin1String("version")) {
            info.version = value;
        } else if (key == QLatin1String("file")) {
            // A bare name only: the installer lies beside the manifest, never
            // somewhere a path in the manifest would lead.
            if (value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')))
                continue;
            const QUrl relative(QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
            info.url = requestedFrom.resolved(relative);
        } else if (key == QLatin1String("sha256")) {
            info.sha256 = value.toLower();
        }
    }
    if (manifest.notesStart >= 0)
        info.notes = manifest.lines.mid(manifest.notesStart + 1).join(QLatin1Char('\n')).trimmed();
    return isComplete(info) ? info : Info{};
}

bool manifestSignedBy(const QByteArray &body, const QByteArray &publicKey)
{
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return false;
    const ManifestLines manifest = splitManifest(body);
    const qsizetype end = headerEnd(manifest);
    QStringList signedLines;
    QByteArray signature;
    for (qsizetype i = 0; i < manifest.lines.size(); ++i) {
        const QString &line = manifest.lines.at(i);
        if (i < end) {
            const auto [key, value] = headerLine(line);
            if (key == QLatin1String("signature")) {
                const auto decoded =
                    QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                signature = decoded ? *decoded : QByteArray();
                continue;
            }
        }
        signedLines.append(line);
    }
    if (signature.size() != crypto_sign_BYTES)
        return false;
    const QByteArray message = signedLines.join(QLatin1Char('\n')).toUtf8();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

QByteArray builtInPublicKey()
{
    const auto decoded = QByteArray::fromBase64Encoding(QByteArrayLiteral(BRINMARK_UPDATE_PUBLIC_KEY),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != crypto_sign_PUBLICKEYBYTES)
        return {};
    return *decoded;
}

bool isNewer(const QString &candidate, const QString &current)
{
    const QVersionNumber next = QVersionNumber::fromString(candidate);
    const QVersionNumber now = QVersionNumber::fromString(current);
    // Null before normalising: "0" normalises to no components at all.
    if (next.isNull() || now.isNull())
        return false;
    return QVersionNumber::compare(next.normalized(), now.normalized()) > 0;
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace Update
