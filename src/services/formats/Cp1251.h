#pragma once

#include <QByteArray>
#include <QString>

namespace tolmo {

// The bytes of a text in Windows-1251 as the revenue agency reads it: one
// byte per UTF-16 code unit, so fixed-width fields keep their widths. Every
// character of the code page keeps its byte; a Latin letter with a mark
// loses the mark (ü → u, ł → l); anything else becomes a question mark, and
// the minus sign U+2212 the ASCII hyphen-minus.
QByteArray toCp1251(const QString &text);

// Windows-1251 bytes as text; every byte maps to one character.
QString fromWindows1251(const QByteArray &bytes);

} // namespace tolmo
