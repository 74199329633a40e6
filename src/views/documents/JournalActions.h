#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

namespace views {

// What one journal action did, for the window to report: the id to select
// (0 when nothing was done), the success message or the refusal, whether
// documents changed, and what the undo memory is to keep.
struct JournalOutcome {
    qint64 id = 0;
    QString message;
    QString error;
    bool changed = false;
    QString undoKind; // empty = nothing to remember
    qint64 undoId = 0;
    QString undoReference;
};

// The refusal of an operation ("post", "enter", "delete", "view") on a
// document for the user by the rights of the document's module, read before
// anything else of the document; empty when allowed. A document that does
// not exist is refused as such.
QString documentRefusal(const Database &db, const QString &user, qint64 id, const QString &operation);

// The five actions of the journal on one document, each checking the
// user's right for the document's module before it reads or changes
// anything; the document service then enforces the state of the document,
// the open period and every other rule in its own transaction. `today` is
// the date of a copy or a credit note; a storno is dated by
// DocumentService::stornoDay. A failed read throws DbError.
JournalOutcome postDocument(const Database &db, const QString &user, qint64 id);
JournalOutcome stornoDocument(const Database &db, const QString &user, qint64 id, const QDate &today);
JournalOutcome cloneDocument(const Database &db, const QString &user, qint64 id, const QDate &today);
JournalOutcome deleteDraftDocument(const Database &db, const QString &user, qint64 id);
// The question before a storno asked for on `today`: what it writes and
// the day it is dated, and why that day.
QString stornoQuestion(const Database &db, const QString &user, qint64 id, const QDate &today);
JournalOutcome creditNoteDocument(const Database &db, const QString &user, qint64 invoiceId, const QDate &today);

} // namespace views
} // namespace tolmo
