#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {

// The size of a file as every screen of the program writes it: "97 B" up to
// 1023 bytes, whole kilobytes to the nearest ("7 KB") below a megabyte, and
// megabytes with one decimal cut after it ("1,5 MB"); a kilobyte is 1024
// bytes.
QString fileSizeText(qint64 bytes);

} // namespace tolmo
