#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace tolmo {
class Database;

struct CompanyLogo {
    QByteArray data; // the image file's bytes; empty: no logo
    QString mime;    // "image/png" or "image/jpeg"
};

// The company logo that printed documents carry: one PNG or JPEG image of
// at most 512 KB and 2 000 × 2 000 pixels. A few hundred KB of PNG can
// hold 20 000 × 20 000 pixels, which no document could print (the image
// library refuses to decode past 128 MB, so every PDF left it out without
// a word) and which, printed 56 pixels high, only makes each PDF slow and
// large.
class LogoService {
public:
    LogoService(const Database &db, QString user);

    static constexpr qsizetype maxBytes = 512 * 1024;
    static constexpr int maxPixels = 2000; // on each side

    // The width and height the image's header gives (PNG's IHDR, JPEG's
    // frame header); invalid where the header does not say.
    static QSize pixelSize(const QByteArray &bytes);

    CompanyLogo logo() const;
    // Empty bytes remove the logo.
    IdResult set(const QByteArray &bytes) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
