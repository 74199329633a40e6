#include "views/documents/JournalActions.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ClosingEntries.h"
#include "services/vat/OssService.h"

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
    // A back-dated sale may put later sales past the threshold of distance
    // sales: the accountant learns which and what to do.
    if (const QString notice = OssService(db, user).displacedNotice(id); !notice.isEmpty())
        outcome.message += QStringLiteral(". ") + notice;
    return outcome;
}

namespace {

QString stornoKind(const Database &db)
{
    return settingText(db, QStringLiteral("storno_reverse")) == QLatin1String("1") ? QStringLiteral("с обратна статия")
                                                                                    : QStringLiteral("с червено сторно");
}

// Why a storno is dated on `day` and not on `today`.
QString stornoDayReason(const Document &source, const QDate &day, const QDate &today)
{
    if (day == today)
        return {};
    if (source.typeCode == closing::documentType())
        return QStringLiteral(", в годината на приключването");
    return QStringLiteral(", в месеца на документа");
}

} // namespace

JournalOutcome stornoDocument(const Database &db, const QString &user, qint64 id, const QDate &today)
{
    QString refusal = documentRefusal(db, user, id, QStringLiteral("post"));
    if (!refusal.isEmpty())
        return refused(refusal);
    DocumentService service(db, user, PostingAccounts::standard());
    const std::optional<Document> source = service.repository.load(id);
    if (!source)
        return refused(QStringLiteral("Документът не съществува."));
    const IdResult result = service.storno(id, service.stornoDay(id, today));
    if (!result.ok())
        return refused(result.error);
    JournalOutcome outcome;
    outcome.id = result.id;
    outcome.changed = true;
    const std::optional<Document> storno = service.repository.load(result.id);
    const QDate day = storno ? storno->date : today;
    outcome.message = QStringLiteral("Сторниран документ %1 %2 с дата %3%4")
                          .arg(source->reference(), stornoKind(db), day.toString(QStringLiteral("dd.MM.yyyy")),
                               stornoDayReason(*source, day, today));
    return outcome;
}

QString stornoQuestion(const Database &db, const QString &user, qint64 id, const QDate &today)
{
    DocumentService service(db, user, PostingAccounts::standard());
    const std::optional<Document> source = service.repository.load(id);
    if (!source)
        return QStringLiteral("Документът не съществува.");
    const QDate day = service.stornoDay(id, today);
    return QStringLiteral("%1 ще бъде сторниран %2 с дата %3%4: обратна статия, свързана с оригинала. "
                          "Осчетоводеният документ не се изтрива.")
        .arg(source->reference(), stornoKind(db), day.toString(QStringLiteral("dd.MM.yyyy")),
             stornoDayReason(*source, day, today));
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
