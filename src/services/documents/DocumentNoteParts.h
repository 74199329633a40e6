#pragma once

// What the credit and debit notes of the document service share, whether a
// note reverses a whole invoice or lists its own lines. Internal to the
// document service's sources.
#include "data/Document.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {

class Database;
class DocumentRepository;

namespace notes {

// A note against `invoice`, of its kind: its type, date, the invoice's
// partner and the basis "<title> към ф-ра N от dd.MM.yyyy".
Document header(const Document &invoice, const QString &typeCode, const QString &title, const QDate &date);

// Empty while the VAT return of the note's month is not filed; else why the
// note cannot carry that date (a filed return is never changed).
QString filedVatRefusal(const Database &db, const QDate &date);

// Gives the saved draft note the next number of its type (counted in the
// number range `rangeId`, 0 for the type's own series), posts it and writes
// "Издадено <note> към <invoice>" and `auditMore` to the audit log.
void postNumbered(const Database &db, const DocumentRepository &repository, Document &note, const DocType &type,
                  qint64 rangeId, const QString &user, const Document &invoice, const QString &auditMore = QString());

// "КИ 2, ДИ 3": the posted notes with item lines against the invoice that no
// posted storno has cancelled, those of `typeCode` only unless it is empty.
QString standingNotes(const Database &db, qint64 invoiceId, const QString &typeCode = QString());

} // namespace notes
} // namespace tolmo
