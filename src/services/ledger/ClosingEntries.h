#pragma once

#include <QString>

namespace tolmo {

// The closing entries of a year: the lines that carry the income and
// expense accounts into the result (123). They are every "ПС" document and
// every storno of one, because the storno of a closing puts the year's
// income and expenses back where they were and is no turnover of the year
// either. A reader of a year's result (the income statement, the tax base,
// projects, cost centres, the second book) leaves both out; a reader of
// balances keeps both. One definition, so that a reversed closing is read
// alike everywhere.
namespace closing {

// The type of the closing document.
QString documentType();

// A condition that `documentId` (an SQL expression holding a document's id,
// such as "l.document_id") is a closing document; fixed program text, no
// outside value reaches it.
QString isClosingDocument(const QString &documentId);
// Its negation, for the readers of a result.
QString isNotClosingDocument(const QString &documentId);

} // namespace closing

} // namespace tolmo
