// The undo of the last action: the memory of AppController and the two
// calls of the window. The work itself is tolmo::views::undoDocument.

#include "AppController.h"
#include "Guard.h"

#include "data/Database.h"
#include "views/Undo.h"

namespace {

tolmo::views::UndoMemory memoryOf(const QString &kind, qint64 id, const QString &label)
{
    tolmo::views::UndoMemory memory;
    memory.kind = kind;
    memory.documentId = id;
    memory.label = label;
    return memory;
}

} // namespace

void AppController::rememberUndo(const QString &kind, qint64 documentId, const QString &label)
{
    tolmo::views::UndoMemory memory;
    memory.remember(kind, documentId, label);
    m_undoKind = memory.kind;
    m_undoDocumentId = memory.documentId;
    m_undoLabel = memory.label;
    Q_EMIT undoChanged();
}

QString AppController::undoQuestion() const
{
    return tolmo::views::undoQuestion(memoryOf(m_undoKind, m_undoDocumentId, m_undoLabel));
}

bool AppController::undoLast()
{
    return guarded(*this, false, [this] {
        if (!m_db || m_undoDocumentId <= 0)
            return false;
        // Emptied before the attempt: each remembered action is tried once.
        const tolmo::views::UndoMemory memory = memoryOf(m_undoKind, m_undoDocumentId, m_undoLabel);
        clearUndo();
        const tolmo::views::UndoOutcome outcome =
            tolmo::views::undoDocument(*m_db, m_userName, memory, QDate::currentDate());
        if (outcome.ok) {
            updateRights();
            refresh();
            Q_EMIT documentsChanged();
        }
        if (!outcome.text.isEmpty())
            Q_EMIT toastRequested(outcome.text, !outcome.ok);
        return outcome.ok;
    });
}
