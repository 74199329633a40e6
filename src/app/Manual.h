#pragma once

#include <QString>

namespace tolmo::manual {

// The user manual as a standalone HTML page with its title and style sheet;
// empty when the manual is missing from the program's resources.
QString html();

// Writes the page to `path` as UTF-8, replacing what was there; false when
// the page is empty or the file cannot be written.
bool write(const QString &path);

// Where the page is written: "rukovodstvo.html" in the user's application
// data folder.
QString pagePath();

} // namespace tolmo::manual
