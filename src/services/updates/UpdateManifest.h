#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

// The maker's side of the self-update as the program reads it: where the
// manifest of the newest version lies, what it says, whether the maker
// signed it and whether its version is newer than the running one.
//
// The manifest is UTF-8 text: header lines "key = value" (version, file,
// sha256, signature), then a line "notes:" and the notes to the end. The
// "signature" line holds the base64 of a detached Ed25519 signature by the
// maker's key over the manifest's lines, after every U+FEFF is removed and
// every CR LF is turned into LF, without the header lines whose key is
// "signature", joined again with LF and encoded as UTF-8. For a file written
// with LF line ends that is simply the file without its signature line: the
// maker signs the file, then inserts the line at its top.
namespace Update {

// One published version.
struct Info {
    QString version;
    QUrl url;        // the installer, resolved against the manifest's address
    QString sha256;  // lower case
    QString notes;
    // Set by the service when the manifest carried a valid signature by the
    // maker's key; nothing unsigned is ever downloaded or opened.
    bool verified = false;
};

// Version not empty, a valid installer address and a digest of 64 characters.
bool isComplete(const Info &info);

// The word of this platform in the manifest's address: "mac", "linux", "windows".
QString platform();

// The manifest's address under a base address; an invalid or empty base is
// replaced by the built-in one.
QUrl manifestUrl(const QUrl &base);

// The description a manifest body gives, read against the address it was
// requested from; the empty description when it is incomplete. The signature
// is not checked here (see manifestSignedBy).
Info parseManifest(const QByteArray &body, const QUrl &requestedFrom);

// True when the body carries a valid signature by the 32-byte Ed25519 public
// key. A key of any other length verifies nothing.
bool manifestSignedBy(const QByteArray &body, const QByteArray &publicKey);

// The maker's public key compiled into the program (the build setting
// BRINMARK_UPDATE_PUBLIC_KEY, base64); empty when the build has none, and
// then no update can be installed.
QByteArray builtInPublicKey();

// True when the candidate version is newer than the current one.
bool isNewer(const QString &candidate, const QString &current);

// The SHA-256 of a file as 64 lower-case hexadecimal digits; empty when the
// file cannot be read.
QString fileSha256(const QString &path);

} // namespace Update

Q_DECLARE_METATYPE(Update::Info)
