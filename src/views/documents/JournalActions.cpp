#include "views/documents/JournalActions.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"

#include <QSqlQuery>

namespace tolmo::views {

namespace {

JournalOutcome refused(const QString &error)
{
    JournalOutcome outcome;
    outcome.error = error;
    return outcome;
}

QString referenceOf(const DocumentService &service, qint64 id)
{
    const std::optional<Document> document = service.repository.load(id);
    return document ? document->reference() : QString();
}

} // namespace

QString documentRefusal(const Database &db, const QString &user, qint64 id, const QString &operation)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT type_code, kind FROM documents WHERE id = ?"), {id});
    if (!q.next())
        return QStringLiteral("Документът не съществува.");
    const QString module = access::moduleOf(q.value(0).toString(), q.value(1).toString());
    return access::denied(db, user, module + QLatin1Char('.') + operation);
}

JournalOutcome postDocument(const Database &db, const QString &user, qint64 id)
{
    QString refusal = documentRefusal(db, user, id, QStringLiteral("post"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const IdResult result = service.post(id);
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = id;
    outcome.changed = true;
    // Read again: posting gave the document its number.
    const std::optional<Document> posted = service.repository.load(id);
    const QString reference = posted ? posted->reference() : QString();
    if (posted) {
        outcome.undoKind = QStringLiteral("posted");
        outcome.undoId = id;
        outcome.undoReference = reference;
    }
    outcome.message = QStringLiteral("Осчетоводен документ ") + reference;
    return outcome;
}

JournalOutcome stornoDocument(const Database &db, const QString &user, qint64 id, const QDate &today)
{
    QString refusal = documentRefusal(db, user, id, QStringLiteral("post"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const QString reference = referenceOf(service, id);
    const IdResult result = service.storno(id, today);
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = result.id;
    outcome.changed = true;
    const bool reverse = settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1");
    outcome.message = QStringLiteral("Сторниран документ %1 %2")
                          .arg(reference, reverse ? QStringLiteral("с обратна статия") : QStringLiteral("с червено сторно"));
    // A closing is reversed on its own day, not on the day asked for.
    const std::optional<Document> storno = service.repository.load(result.id);
    if (storno && storno->date != today)
        outcome.message += QStringLiteral(" с дата %1, в годината на приключването")
                               .arg(storno->date.toString(QStringLiteral("dd.MM.yyyy")));
    return outcome;
}

JournalOutcome cloneDocument(const Database &db, const QString &user, qint64 id, const QDate &today)
{
    QString refusal = documentRefusal(db, user, id, QStringLiteral("enter"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const QString reference = referenceOf(service, id);
    const IdResult result = service.clone(id, today);
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = result.id;
    outcome.changed = true;
    outcome.message = QStringLiteral("Клониран %1 като чернова").arg(reference);
    return outcome;
}

JournalOutcome deleteDraftDocument(const Database &db, const QString &user, qint64 id)
{
    QString refusal = documentRefusal(db, user, id, QStringLiteral("delete"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const QString reference = referenceOf(service, id);
    const IdResult result = service.deleteDraft(id);
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = id;
    outcome.changed = true;
    outcome.message = QStringLiteral("Изтрита чернова ") + reference;
    return outcome;
}

JournalOutcome creditNoteDocument(const Database &db, const QString &user, qint64 invoiceId, const QDate &today)
{
    QString refusal = documentRefusal(db, user, invoiceId, QStringLiteral("post"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const IdResult result = service.creditNote(invoiceId, today);
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = result.id;
    outcome.changed = true;
    const std::optional<Document> note = service.repository.load(result.id);
    outcome.message = QStringLiteral("Издадено кредитно известие ") + (note ? note->number : QString());
    return outcome;
}

} // namespace tolmo::views
