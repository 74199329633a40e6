// An update manifest, or whatever the server or a network in between sends
// in its place: any bytes give a complete description or the empty one, the
// installer always lies beside the manifest, and nothing passes as signed
// without the maker's key.
#include "services/updates/UpdateManifest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QUrl requested(QStringLiteral("https://brinmark.bg/updates/brinmark/linux/manifest.txt"));
    const Update::Info info = Update::parseManifest(body, requested);
    if (Update::isComplete(info)) {
        if (info.url.host() != requested.host() || info.url.scheme() != requested.scheme()
            || info.sha256 != info.sha256.toLower() || info.verified)
            __builtin_trap();
        // Resolved inside the manifest's folder or, for "." and "..", at a
        // folder above it: never at a path the manifest chose.
        const QString path = info.url.path();
        if (!path.startsWith(QLatin1String("/updates/")) && path != QLatin1String("/"))
            __builtin_trap();
    } else if (!info.version.isEmpty() || !info.url.isEmpty() || !info.sha256.isEmpty() || !info.notes.isEmpty()) {
        __builtin_trap();
    }
    // No key, or a key of zeros nobody holds the secret of: never signed.
    if (Update::manifestSignedBy(body, QByteArray()) || Update::manifestSignedBy(body, QByteArray(32, '\0')))
        __builtin_trap();
    Update::isNewer(info.version, QString::fromUtf8(body.left(32)));
    return 0;
}
