#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

// The document's PDF: its preview laid out as HTML (with the company logo)
// on A4 pages with 18 mm margins at 300 dpi. Written aside and put in place
// whole; true only when the file is there and not empty. False, writing
// nothing, when there is no such document or the user may not see it.
bool writeDocumentPdf(const tolmo::Database &db, const QString &user, qint64 id, const QString &path);
