// Many drafts in one transaction: the checks of saveLines, with what they
// read once for the whole series, and the rows written in blocks.
#include "services/documents/DraftBatch.h"

#include "data/Database.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// A block of this many drafts (some tens of thousands of lines) is one
// statement per table.
constexpr int draftBatchBlock = 4000;

void draftBatchId(BoundRows &rows, qint64 id)
{
    if (id > 0)
        rows.add(id);
    else
        rows.addNull();
}

} // namespace

DraftBatch::DraftBatch(const DocumentService &documentService)
    : service(documentService),
      documents(QStringLiteral("INSERT INTO documents (id, type_code, kind, doc_date, partner_id, partner_label, basis, "
                               "status, due_date, created_by)"),
                QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 'draft', ?, ?)")),
      entries(QStringLiteral("INSERT INTO entries (id, document_id, line_no, debit_code, credit_code, amount_cents, note, "
                             "partner_id)"),
              QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)")),
      fullEntries(QStringLiteral("INSERT INTO entries (id, document_id, line_no, debit_code, credit_code, amount_cents, "
                                 "note, partner_id, quantity_micros, unit, currency, fx_amount_cents, fx_rate_micros, "
                                 "item_id, employee_id)"),
                  QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
      dimensions(QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id)"), QStringLiteral("(?, ?, ?)")),
      audit(QStringLiteral("INSERT INTO audit_log (user_name, action, entity, entity_id)"),
            QStringLiteral("(?, ?, 'document', ?)"))
{
    const Database &db = service.database;
    QSqlQuery accounts = db.exec(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' AND active = 1"));
    while (accounts.next())
        usable.insert(accounts.value(0).toString());
    nextDocument = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM documents")).toLongLong();
    nextEntry = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM entries")).toLongLong();
    firstWaiting = nextDocument;
}

QString DraftBatch::typeProblem(const QString &code, std::optional<DocType> *type)
{
    auto known = types.constFind(code);
    if (known == types.cend()) {
        std::optional<DocType> read = service.repository.docType(code);
        if (read && read->numbering != QLatin1String("auto"))
            read.reset();
        known = types.insert(code, read);
        if (read)
            typeRefusals.insert(code, service.deny(read->code, read->kind, "enter"));
    }
    *type = *known;
    if (!*type)
        return QStringLiteral("Непознат вид документ.");
    return typeRefusals.value(code);
}

QString DraftBatch::dateProblem(const QDate &date)
{
    if (!date.isValid())
        return service.checkDate(date);
    const int month = date.year() * 100 + date.month();
    auto known = monthProblems.constFind(month);
    if (known == monthProblems.cend())
        known = monthProblems.insert(month, service.checkDate(date));
    return *known;
}

IdResult DraftBatch::add(const DocumentInput &input, const QList<EntryLine> &lines)
{
    std::optional<DocType> type;
    QString problem = typeProblem(input.typeCode, &type);
    if (problem.isEmpty())
        problem = dateProblem(input.date);
    if (!problem.isEmpty())
        return IdResult::failure(problem);
    problem = service.entryLinesProblem(lines);
    if (!problem.isEmpty())
        return IdResult::failure(problem);
    for (const EntryLine &line : lines) {
        for (const QString &code : {line.debit, line.credit}) {
            if (!usable.contains(code))
                return IdResult::failure(unpostableAccountText(service.database, code));
        }
    }

    const qint64 id = nextDocument++;
    documents.startRow();
    documents.add(id);
    documents.add(type->code);
    documents.add(type->kind);
    documents.add(isoDate(input.date));
    draftBatchId(documents, input.partnerId);
    documents.add(input.partnerId < 1 && !input.partnerLabel.isEmpty() ? input.partnerLabel : QString());
    documents.add(input.basis.trimmed().isNull() ? QStringLiteral("") : input.basis.trimmed());
    documents.add(input.dueDate.isValid() ? isoDate(input.dueDate) : QString());
    documents.add(service.user);

    qint64 lineNo = 0;
    for (const EntryLine &line : lines) {
        const qint64 entryId = nextEntry++;
        const bool hasQuantity = line.quantity.value != 0;
        const bool hasCurrency = !line.currency.isEmpty();
        const bool full = hasQuantity || hasCurrency || line.itemId > 0 || line.employeeId > 0;
        BoundRows &rows = full ? fullEntries : entries;
        rows.startRow();
        rows.add(entryId);
        rows.add(id);
        rows.add(++lineNo);
        rows.add(line.debit);
        rows.add(line.credit);
        rows.add(line.amount.cents);
        rows.add(line.note.isNull() ? QStringLiteral("") : line.note);
        draftBatchId(rows, line.partnerId > 0 ? line.partnerId : input.partnerId);
        if (full) {
            if (hasQuantity) {
                rows.add(line.quantity.value);
                rows.add(line.unit.isEmpty() ? QString() : line.unit);
            } else {
                rows.addNull();
                rows.addNull();
            }
            if (hasCurrency) {
                rows.add(line.currency);
                rows.add(line.fxAmount.cents);
                if (line.fxRate.value != 0)
                    rows.add(line.fxRate.value);
                else
                    rows.addNull();
            } else {
                rows.addNull();
                rows.addNull();
                rows.addNull();
            }
            draftBatchId(rows, line.itemId);
            draftBatchId(rows, line.employeeId);
        }
        for (const auto &[dimension, value] : line.dims) {
            dimensions.startRow();
            dimensions.add(entryId);
            dimensions.add(dimension);
            dimensions.add(value);
        }
    }

    auto action = auditActions.constFind(type->code);
    if (action == auditActions.cend()) {
        Document written;
        written.typeCode = type->code;
        action = auditActions.insert(type->code, QStringLiteral("Записана чернова %1").arg(written.reference()));
    }
    audit.startRow();
    audit.add(service.user.isNull() ? QStringLiteral("") : service.user);
    audit.add(*action);
    audit.add(id);

    if (documents.rows() >= draftBatchBlock)
        flush();
    return IdResult::success(id);
}

void DraftBatch::flush()
{
    if (documents.rows() == 0)
        return;
    const Database &db = service.database;
    // The ids were handed out in advance: a document written by anyone else
    // meanwhile would take one of them.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE id >= ?)"), {firstWaiting}).toBool())
        throw DbError(QStringLiteral("Друг запис на документи се намеси в записа на черновите."));
    documents.write(db);
    // Lines in the order of their ids: the plain ones, then the others.
    entries.write(db);
    fullEntries.write(db);
    dimensions.write(db);
    audit.write(db);
    firstWaiting = nextDocument;
}

} // namespace tolmo
