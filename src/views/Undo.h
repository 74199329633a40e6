#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// The one level of undo: the last document saved or posted in this run of
// the program. A posted document is never deleted: it is reversed by a
// storno dated as DocumentService::stornoDay dates it. Only a draft is
// deleted.
struct UndoMemory {
    QString kind;           // "posted" or "draft"
    qint64 documentId = 0;  // 0 or less: nothing remembered
    QString label;          // the document's reference; empty without a document

    // Replaces the memory; a label without a document is not kept, so the
    // undo command stays disabled.
    void remember(const QString &kind, qint64 documentId, const QString &label);
    void clear();
    bool isEmpty() const { return documentId <= 0; }
};

// The question to ask before the undo on `today`, naming the storno's day,
// or empty when none is needed (a draft is deleted without a question).
QString undoQuestion(const Database &db, const QString &user, const UndoMemory &memory, const QDate &today);

struct UndoOutcome {
    bool ok = false;
    QString text;   // the toast: information when ok, else error; empty: none
};

// Takes back the remembered action: deletes the draft or reverses the
// posted document with a storno asked for on `today`. The caller empties its memory
// before the call, so each action is tried once, and on success updates the
// rights and figures and reloads the views. Never throws.
UndoOutcome undoDocument(const Database &db, const QString &user, const UndoMemory &memory, const QDate &today);

} // namespace tolmo::views
