// Posting: a draft becomes a ledger fact in one transaction, or nothing
// happens at all.
#include "services/documents/DocumentService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/documents/PostingRegistry.h"
#include "services/ledger/AnalyticsService.h"

#include <stdexcept>

namespace tolmo {

namespace {

void throwIfSet(const QString &problem)
{
    if (!problem.isEmpty())
        throw DbError(problem);
}

} // namespace

void DocumentService::postInTransaction(const Document &document, const DocType &type)
{
    const PostingRegistry &registry = PostingRegistry::instance();
    const PostingContext context{database, user};
    throwIfSet(AnalyticsService(database, QString()).missing(document));
    for (const auto &participant : registry.participants())
        throwIfSet(participant->check(context, document));
    // Another payment may have been posted against the same items since this
    // one was saved: its settlements are tested again, now that nothing else
    // can write in between.
    SettlementService(database).checkRemainders(document.id);

    // Every check has passed: the areas write their effects in their order.
    // Any of them may still refuse, and then the transaction writes nothing.
    for (const auto &participant : registry.participants())
        participant->post(context, document);

    Document posted = document;
    std::optional<qint64> seq;
    if (type.numbering == QLatin1String("auto")) {
        seq = repository.takeNextNumber(type.code, repository.rangeOf(document.id));
        posted.number = DocumentRepository::formatNumber(*seq, type.padWidth);
    }
    repository.markPosted(document.id, posted.number, seq, user);
    writeAudit(database, user, QStringLiteral("Осчетоводен документ %1").arg(posted.reference()),
               QStringLiteral("document"), document.id);
}

IdResult DocumentService::post(qint64 id)
{
    try {
        // The draft, its period and its number are read under the same lock
        // as the posting: a second program cannot post the same draft
        // between the check and the write.
        Transaction tx(database);
        const std::optional<Document> document = repository.load(id);
        if (!document)
            return IdResult::failure(QStringLiteral("Документът не съществува."));
        QString problem = deny(document->typeCode, docKindKey(document->kind), "post");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (document->posted)
            return IdResult::failure(QStringLiteral("Документът вече е осчетоводен."));
        problem = checkDate(document->date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        if (document->lines.isEmpty())
            return IdResult::failure(QStringLiteral("Документ без статии не може да бъде осчетоводен."));
        const std::optional<DocType> type = repository.docType(document->typeCode);
        if (!type)
            return IdResult::failure(QStringLiteral("Непознат вид документ."));
        if (type->numbering != QLatin1String("auto")) {
            const QString number = document->number.trimmed();
            if (number.isEmpty())
                return IdResult::failure(QStringLiteral("Въведете номер на документа."));
            if (duplicatesChecked() && repository.isDuplicate(type->code, document->partnerId, number, id))
                return IdResult::failure(QStringLiteral("Вече има фактура с този номер от същия доставчик."));
        }
        problem = fourEyesError(id);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        postInTransaction(*document, *type);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

IdResult DocumentService::saveLines(const DocumentInput &input, const QList<EntryLine> &lines, bool post)
{
    try {
        Transaction tx(database); // what decides the write is read under its lock
        const std::optional<DocType> type = repository.docType(input.typeCode);
        if (!type || type->numbering != QLatin1String("auto"))
            return IdResult::failure(QStringLiteral("Непознат вид документ."));
        QString problem = deny(type->code, type->kind, "enter");
        if (problem.isEmpty() && post)
            problem = deny(type->code, type->kind, "post");
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        problem = checkDate(input.date);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        problem = entryLinesProblem(lines);
        if (!problem.isEmpty())
            return IdResult::failure(problem);
        problem = inactiveAccountError(lines);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        Document document;
        if (input.id >= 1) {
            problem = storedDraft(input.id, type->code, true, document);
            if (!problem.isEmpty())
                return IdResult::failure(problem);
        }
        document.typeCode = type->code;
        document.kind = docKindFromKey(type->kind).value_or(DocKind::order);
        document.date = input.date;
        document.partnerId = input.partnerId;
        document.partnerName = input.partnerLabel;
        document.basis = input.basis.trimmed();
        // A draft saved again without a due date keeps the one it has: the
        // entry form has no field for it, and its lines may still be a
        // receivable or a payable that falls due.
        if (input.dueDate.isValid())
            document.dueDate = input.dueDate;
        document.lines = lines;

        writeDraft(document, input);
        SettlementService(database).replaceForDraft(document.id, input.settlements);
        if (post) {
            if (userEntry) {
                problem = fourEyesError(document.id);
                if (!problem.isEmpty())
                    return IdResult::failure(problem + QStringLiteral(" Запишете документа като чернова."));
            }
            postInTransaction(document, *type);
        } else {
            writeAudit(database, user, QStringLiteral("Записана чернова %1").arg(document.reference()),
                       QStringLiteral("document"), document.id);
        }
        tx.commit();
        return IdResult::success(document.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    } catch (const std::overflow_error &) {
        return IdResult::failure(valueTooLarge());
    }
}

} // namespace tolmo
