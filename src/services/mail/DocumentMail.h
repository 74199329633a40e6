#pragma once

#include <QString>

namespace tolmo {
struct Document;

// The standard subject and text of a letter that carries a document to its
// partner: "ФА 0000000012 от 05.03.2026 · Фирма", and a greeting that names
// the document, its date, its amount with the currency and, while it is
// still to be paid, the due date.
QString documentMailSubject(const Document &document, const QString &companyName);
QString documentMailBody(const Document &document, const QString &companyName, bool paid = false);

// The letter text with the user's note as a paragraph of its own just
// before the closing greeting; the text unchanged for an empty note.
QString documentMailBodyWithNote(const QString &body, const QString &note);

} // namespace tolmo
