#pragma once

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// What the stock of a document's posting, reversal and notes shares.
namespace stockdocs {

// The reference of a document, as "ФА 12".
QString documentReference(const Database &db, qint64 documentId);

// A line that moves `amount` of an issue's cost between the account it
// went to and the goods' stock account: red, as a storno is, unless the
// company reverses with opposite entries.
void writeCostShare(const Database &db, qint64 documentId, qint64 &lineNo, const QString &account,
                    const QString &stockAccount, qint64 amount, const QString &note, qint64 itemId);

} // namespace stockdocs

} // namespace tolmo
