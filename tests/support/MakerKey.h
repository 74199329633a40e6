#pragma once

// The maker's signing of an update manifest, for tests: a fresh Ed25519 key
// pair and the signature line put at the top of a manifest, the way the
// maker's release script does it.
#include <QByteArray>

#include <sodium.h>

namespace tolmo::test {

struct MakerKey {
    QByteArray publicKey;
    QByteArray secretKey;

    static MakerKey generate()
    {
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        MakerKey key;
        key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                            reinterpret_cast<unsigned char *>(key.secretKey.data()));
        return key;
    }

    // The base64 signature of exactly these bytes.
    QByteArray signatureOf(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature.toBase64();
    }

    // The manifest with its signature line on top.
    QByteArray sign(const QByteArray &manifest) const
    {
        return "signature = " + signatureOf(manifest) + "\n" + manifest;
    }
};

} // namespace tolmo::test
