#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

// The text of a 200-page PDF, a search over 10 000 attachments and one
// watch-folder scan of 1 000 files, in companies made in `folder`.
std::vector<Figure> attachmentFigures(const QString &folder);

} // namespace tolmo::bench
