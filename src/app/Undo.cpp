// The undo of the last action: the memory of AppController and the two
// calls of the window. The work itself is tolmo::views::undoDocument.

#include "AppController.h"
#include "Guard.h"

#include "data/Database.h"
#include "views/Undo.h"

void AppController::rememberUndo(const QString &kind, qint64 documentId, const QString &label)
{
    m_undo.remember(kind, documentId, label);
    Q_EMIT undoChanged();
}

QString AppController::undoQuestion()
{
    return guarded(*this, QString(), [this] {
        return m_db ? tolmo::views::undoQuestion(*m_db, m_userName, m_undo, QDate::currentDate()) : QString();
    });
}

bool AppController::undoLast()
{
    return guarded(*this, false, [this] {
        if (!m_db || m_undo.isEmpty())
            return false;
        // Emptied before the attempt: each remembered action is tried once.
        const tolmo::views::UndoMemory memory = m_undo;
        clearUndo();
        const tolmo::views::UndoOutcome outcome =
            tolmo::views::undoDocument(*m_db, m_userName, memory, QDate::currentDate());
        if (outcome.ok)
            documentsModified();
        if (!outcome.text.isEmpty())
            Q_EMIT toastRequested(outcome.text, !outcome.ok);
        return outcome.ok;
    });
}
