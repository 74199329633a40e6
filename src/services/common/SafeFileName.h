#pragma once

#include <QString>

namespace tolmo {

// A file name made from a document number, a partner's or a company's name:
// path separators, characters that Windows reserves and control characters
// become "_", leading and trailing dots and blanks go, the length is capped
// (the extension kept), a name reserved by Windows gets a "_" in front, and
// nothing left gives `fallback`. "../x" becomes "_x"-like, never a path.
QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("document"));

// `folder` joined with safeFileName(name); empty when the joined path would
// leave the folder after all.
QString safeFilePath(const QString &folder, const QString &name,
                     const QString &fallback = QStringLiteral("document"));

} // namespace tolmo
