#pragma once

#include <QByteArray>
#include <QString>

namespace tolmo {

// The bytes of a text in Windows-1251 as the revenue agency reads it: one
// byte per UTF-16 code unit, so fixed-width fields keep their widths. It
// knows the characters of Bulgarian accounting texts; anything else becomes a
// question mark, and the minus sign U+2212 the ASCII hyphen-minus.
QByteArray toCp1251(const QString &text);

} // namespace tolmo
