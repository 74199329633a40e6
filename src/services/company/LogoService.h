#pragma once

#include "services/common/IdResult.h"

#include <QByteArray>
#include <QString>

namespace tolmo {
class Database;

struct CompanyLogo {
    QByteArray data; // the image file's bytes; empty: no logo
    QString mime;    // "image/png" or "image/jpeg"
};

// The company logo that printed documents carry: one PNG or JPEG image of
// at most 512 KB.
class LogoService {
public:
    LogoService(const Database &db, QString user);

    static constexpr qsizetype maxBytes = 512 * 1024;

    CompanyLogo logo() const;
    // Empty bytes remove the logo.
    IdResult set(const QByteArray &bytes) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
