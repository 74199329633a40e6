#include "views/Undo.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/documents/DocumentService.h"

#include <stdexcept>

namespace tolmo::views {

void UndoMemory::remember(const QString &newKind, qint64 id, const QString &newLabel)
{
    kind = newKind;
    documentId = id;
    label = id >= 1 ? newLabel : QString();
}

void UndoMemory::clear()
{
    kind.clear();
    documentId = 0;
    label.clear();
}

QString undoQuestion(const Database &db, const QString &user, const UndoMemory &memory, const QDate &today)
{
    if (memory.kind != QLatin1String("posted") || memory.documentId <= 0)
        return QString();
    const QDate day = DocumentService(db, user, PostingAccounts::standard()).stornoDay(memory.documentId, today);
    if (!day.isValid())
        return QString();
    // The company's own kind of storno: a red storno unless the setting asks
    // for a reverse entry.
    const bool reverse = settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1");
    return QStringLiteral("%1 е осчетоводен и не се изтрива. Ще бъде сторниран %2 с дата %3.")
        .arg(memory.label, reverse ? QStringLiteral("с обратна статия") : QStringLiteral("с червено сторно"),
             day.toString(QStringLiteral("dd.MM.yyyy")));
}

UndoOutcome undoDocument(const Database &db, const QString &user, const UndoMemory &memory, const QDate &today)
{
    if (memory.documentId <= 0)
        return UndoOutcome{};
    try {
        DocumentService service(db, user, PostingAccounts::standard());
        const std::optional<Document> document = service.repository.load(memory.documentId);
        if (!document)
            return UndoOutcome{false, QStringLiteral("%1 вече не съществува.").arg(memory.label)};
        const bool draft = memory.kind == QLatin1String("draft");
        IdResult result;
        if (draft) {
            if (document->posted)
                return UndoOutcome{
                    false,
                    QStringLiteral("%1 междувременно е осчетоводен: сторнирайте го от „Операции“.").arg(memory.label)};
            result = service.deleteDraft(memory.documentId);
        } else {
            result = service.storno(memory.documentId, service.stornoDay(memory.documentId, today));
        }
        if (!result.ok())
            return UndoOutcome{false, result.error};
        return UndoOutcome{true, draft ? QStringLiteral("Отменено: черновата %1 е изтрита.").arg(memory.label)
                                       : QStringLiteral("Отменено: %1 е сторниран.").arg(memory.label)};
    } catch (const DbError &e) {
        return UndoOutcome{false, e.message};
    } catch (const std::overflow_error &) {
        return UndoOutcome{false, QStringLiteral("Сумата е извън допустимия обхват. Действието не е извършено.")};
    } catch (const std::exception &e) {
        qWarning("Undo failed: %s", e.what());
        return UndoOutcome{false, QStringLiteral("Действието не е извършено поради вътрешна грешка.")};
    }
}

} // namespace tolmo::views
