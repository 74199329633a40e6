#include "data/DocumentRepository.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace tolmo {

namespace {

const QString documentSelect = QStringLiteral(
    "SELECT d.id, d.type_code, d.kind, d.number, d.doc_date, d.partner_id, COALESCE(p.name, d.partner_label, ''), "
    "d.basis, d.status, d.storno_of, EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id), d.paid, "
    "d.due_date, d.vat_base_cents, d.vat_amount_cents, d.vat_rate_micros, COALESCE(d.created_by, ''), "
    "COALESCE(d.posted_by, ''), d.revision FROM documents d LEFT JOIN partners p ON p.id = d.partner_id");

const QString entryColumns = QStringLiteral(
    "e.id, e.debit_code, e.credit_code, e.amount_cents, e.note, e.partner_id, e.quantity_micros, e.unit, "
    "e.currency, e.fx_amount_cents, e.fx_rate_micros, e.item_id, e.employee_id");

QVariant nullVariant() { return QVariant(); }

QVariant dateOrNull(const QDate &date) { return date.isValid() ? QVariant(isoDate(date)) : nullVariant(); }

QVariant idOrNull(qint64 id) { return id >= 1 ? QVariant(id) : nullVariant(); }

QVariant textOrNull(const QString &text) { return text.isEmpty() ? nullVariant() : QVariant(text); }

// A null QString binds as SQL NULL, which a NOT NULL text column refuses.
QVariant textNotNull(const QString &text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

QVariant trimmedOrNull(const QString &text) { return textOrNull(text.trimmed()); }

QVariant moneyOrNull(const std::optional<Money> &money) { return money ? QVariant(money->cents) : nullVariant(); }

QVariant decimalOrNull(const std::optional<Decimal> &value) { return value ? QVariant(value->value) : nullVariant(); }

// The date range of the journal as the planner can use it: "? IS NULL OR"
// hides the bound from the index on doc_date, and the entry lines of one
// month would then be found by reading every entry line of the file. So each
// open or closed side has its own text; the dates are bound all the same.
struct DateRange {
    QString condition;
    QVariantList values;
};

DateRange indexedRange(const QDate &from, const QDate &to)
{
    DateRange range;
    QStringList parts;
    if (from.isValid()) {
        parts << QStringLiteral("d.doc_date >= ?");
        range.values << isoDate(from);
    }
    if (to.isValid()) {
        parts << QStringLiteral("d.doc_date <= ?");
        range.values << isoDate(to);
    }
    range.condition = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    return range;
}

// Reads go through the database's forward-only queries, so rows are not
// kept in a second copy while they are turned into records.
QSqlQuery readMany(const Database &db, const QString &sql, const QVariantList &values)
{
    return db.exec(sql, values);
}

QDate readDate(const QVariant &value) { return value.isNull() ? QDate() : fromIsoDate(value.toString()); }

DocType readDocType(const QSqlQuery &query)
{
    DocType type;
    type.code = query.value(0).toString();
    type.name = query.value(1).toString();
    type.kind = query.value(2).toString();
    type.journal = query.value(3).toString();
    type.numbering = query.value(4).toString();
    type.padWidth = query.value(5).toInt();
    return type;
}

const QString docTypeColumns = QStringLiteral("SELECT code, name, kind, journal, numbering, pad_width FROM doc_types");

} // namespace

Document DocumentRepository::readDocument(const QSqlQuery &query)
{
    Document doc;
    doc.id = query.value(0).toLongLong();
    doc.typeCode = query.value(1).toString();
    doc.kind = docKindFromKey(query.value(2).toString()).value_or(DocKind::order);
    doc.number = query.value(3).toString();
    doc.date = readDate(query.value(4));
    doc.partnerId = query.value(5).toLongLong();
    doc.partnerName = query.value(6).toString();
    doc.basis = query.value(7).toString();
    doc.posted = query.value(8).toString() == QLatin1String("posted");
    doc.stornoOf = query.value(9).toLongLong();
    doc.reversed = query.value(10).toBool();
    doc.paid = query.value(11).toLongLong() != 0;
    doc.dueDate = readDate(query.value(12));
    if (!query.value(13).isNull())
        doc.vatBase = Money{query.value(13).toLongLong()};
    if (!query.value(14).isNull())
        doc.vatAmount = Money{query.value(14).toLongLong()};
    if (!query.value(15).isNull())
        doc.vatRate = Decimal{query.value(15).toLongLong()};
    doc.createdBy = query.value(16).toString();
    doc.postedBy = query.value(17).toString();
    doc.revision = query.value(18).toLongLong();
    return doc;
}

EntryLine DocumentRepository::readEntryLine(const QSqlQuery &query, int entryIdColumn)
{
    const int c = entryIdColumn + 1;
    EntryLine line;
    line.debit = query.value(c).toString();
    line.credit = query.value(c + 1).toString();
    line.amount = Money{query.value(c + 2).toLongLong()};
    line.note = query.value(c + 3).toString();
    line.partnerId = query.value(c + 4).toLongLong();
    line.quantity = Decimal{query.value(c + 5).toLongLong()};
    line.unit = query.value(c + 6).toString();
    line.currency = query.value(c + 7).toString();
    line.fxAmount = Money{query.value(c + 8).toLongLong()};
    line.fxRate = Decimal{query.value(c + 9).toLongLong()};
    line.itemId = query.value(c + 10).toLongLong();
    line.employeeId = query.value(c + 11).toLongLong();
    return line;
}

std::optional<Document> DocumentRepository::load(qint64 id) const
{
    QSqlQuery query = db.exec(documentSelect + QStringLiteral(" WHERE d.id = ?"), {id});
    if (!query.next())
        return std::nullopt;
    Document doc = readDocument(query);
    doc.lines = loadLines(id);
    doc.docLines = loadDocLines(id);
    doc.extras = loadExtras(id);
    return doc;
}

QList<EntryLine> DocumentRepository::loadLines(qint64 documentId) const
{
    QList<EntryLine> lines;
    QHash<qint64, qsizetype> positionOf;
    QSqlQuery query = db.exec(QStringLiteral("SELECT ") + entryColumns
                                  + QStringLiteral(" FROM entries e WHERE e.document_id = ? ORDER BY e.line_no"),
                              {documentId});
    while (query.next()) {
        positionOf.insert(query.value(0).toLongLong(), lines.size());
        lines.append(readEntryLine(query, 0));
    }
    if (lines.isEmpty())
        return lines;
    QSqlQuery dims = db.exec(QStringLiteral("SELECT x.entry_id, x.dimension_id, x.value_id FROM entry_dims x "
                                            "JOIN entries e ON e.id = x.entry_id WHERE e.document_id = ?"),
                             {documentId});
    while (dims.next()) {
        const auto it = positionOf.constFind(dims.value(0).toLongLong());
        if (it != positionOf.constEnd())
            lines[*it].dims[dims.value(1).toLongLong()] = dims.value(2).toLongLong();
    }
    return lines;
}

QList<DocLine> DocumentRepository::loadDocLines(qint64 documentId) const
{
    QList<DocLine> lines;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT COALESCE(item_id, 0), description, quantity_micros, unit, price_micros, "
                       "discount_micros, base_cents, vat_rate_micros, vat_cents, deal_code, account_code, "
                       "COALESCE(fx_base_cents, 0), COALESCE(fx_vat_cents, 0) FROM document_lines "
                       "WHERE document_id = ? ORDER BY line_no"),
        {documentId});
    while (query.next()) {
        DocLine line;
        line.itemId = query.value(0).toLongLong();
        line.description = query.value(1).toString();
        line.quantity = Decimal{query.value(2).toLongLong()};
        line.unit = query.value(3).toString();
        line.price = Decimal{query.value(4).toLongLong()};
        line.discount = Decimal{query.value(5).toLongLong()};
        line.base = Money{query.value(6).toLongLong()};
        line.vatRate = Decimal{query.value(7).toLongLong()};
        line.vat = Money{query.value(8).toLongLong()};
        line.dealCode = query.value(9).toString();
        line.accountCode = query.value(10).toString();
        line.fxBase = Money{query.value(11).toLongLong()};
        line.fxVat = Money{query.value(12).toLongLong()};
        lines.append(line);
    }
    return lines;
}

DocExtras DocumentRepository::loadExtras(qint64 documentId) const
{
    DocExtras extras;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT COALESCE(tax_event_date, ''), COALESCE(vat_basis, ''), COALESCE(related_doc_id, 0), "
                       "COALESCE(note_reason, ''), COALESCE(place, ''), COALESCE(payment_method, ''), "
                       "COALESCE(composer, ''), COALESCE(recipient, ''), COALESCE(currency, ''), "
                       "COALESCE(fx_rate_micros, 0), COALESCE(fx_base_cents, 0), COALESCE(fx_vat_cents, 0), cash_vat, "
                       "COALESCE(prepaid_cents, 0), COALESCE(fx_prepaid_cents, 0), COALESCE(stated_vat_cents, 0), "
                       "COALESCE(sale_warehouse_id, 0), COALESCE(oss_country, ''), COALESCE(oss_kind, '') FROM documents WHERE id = ?"),
        {documentId});
    if (!query.next())
        return extras;
    extras.taxEventDate = fromIsoDate(query.value(0).toString());
    extras.vatBasis = query.value(1).toString();
    extras.relatedDocId = query.value(2).toLongLong();
    extras.noteReason = query.value(3).toString();
    extras.place = query.value(4).toString();
    extras.paymentMethod = query.value(5).toString();
    extras.composer = query.value(6).toString();
    extras.recipient = query.value(7).toString();
    extras.currency = query.value(8).toString();
    extras.fxRate = Decimal{query.value(9).toLongLong()};
    extras.fxBase = Money{query.value(10).toLongLong()};
    extras.fxVat = Money{query.value(11).toLongLong()};
    extras.cashVat = query.value(12).toLongLong() != 0;
    extras.prepaid = Money{query.value(13).toLongLong()};
    extras.fxPrepaid = Money{query.value(14).toLongLong()};
    extras.statedVat = Money{query.value(15).toLongLong()};
    extras.saleWarehouseId = query.value(16).toLongLong();
    extras.ossCountry = query.value(17).toString();
    extras.ossKind = query.value(18).toString();
    return extras;
}

QList<Document> DocumentRepository::list(const QDate &from, const QDate &to) const
{
    const DateRange range = indexedRange(from, to);

    // Three statements for the whole range, joined here through hashes:
    // a month of the journal holds thousands of documents.
    QList<Document> documents;
    {
        QSqlQuery query = readMany(db, documentSelect + QStringLiteral(" WHERE ") + range.condition
                                       + QStringLiteral(" ORDER BY d.doc_date, d.id"),
                                   range.values);
        while (query.next())
            documents.append(readDocument(query));
    }
    if (documents.isEmpty())
        return documents;

    struct Place {
        qint64 documentId;
        qsizetype index;
    };
    QHash<qint64, QList<EntryLine>> linesOf;
    QHash<qint64, Place> placeOf;
    linesOf.reserve(documents.size());
    placeOf.reserve(documents.size() * 8);
    {
        QSqlQuery query = readMany(db, QStringLiteral("SELECT e.document_id, ") + entryColumns
                                       + QStringLiteral(" FROM entries e JOIN documents d ON d.id = e.document_id WHERE ")
                                       + range.condition + QStringLiteral(" ORDER BY e.document_id, e.line_no"),
                                   range.values);
        while (query.next()) {
            const qint64 documentId = query.value(0).toLongLong();
            QList<EntryLine> &lines = linesOf[documentId];
            placeOf.insert(query.value(1).toLongLong(), Place{documentId, lines.size()});
            lines.append(readEntryLine(query, 1));
        }
    }
    {
        QSqlQuery query = readMany(db, QStringLiteral("SELECT x.entry_id, x.dimension_id, x.value_id FROM entry_dims x "
                                                      "JOIN entries e ON e.id = x.entry_id "
                                                      "JOIN documents d ON d.id = e.document_id WHERE ")
                                       + range.condition,
                                   range.values);
        while (query.next()) {
            const auto place = placeOf.constFind(query.value(0).toLongLong());
            if (place == placeOf.constEnd())
                continue;
            linesOf[place->documentId][place->index].dims[query.value(1).toLongLong()] = query.value(2).toLongLong();
        }
    }
    for (Document &doc : documents) {
        const auto it = linesOf.find(doc.id);
        if (it != linesOf.end())
            doc.lines = std::move(*it);
    }
    return documents;
}

qint64 DocumentRepository::insertDraft(const Document &doc, std::optional<qint64> seq, const QString &createdBy) const
{
    const QString insert =
        QStringLiteral("INSERT INTO documents (type_code, kind, number, number_seq, doc_date, partner_id, "
                       "partner_label, basis, status, storno_of, due_date, paid, vat_base_cents, "
                       "vat_amount_cents, vat_rate_micros, created_by) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?)");
    const qint64 id =
        keptStatement(db, insert)
            .insert({doc.typeCode, docKindKey(doc.kind), textOrNull(doc.number), seq ? QVariant(*seq) : nullVariant(),
                   dateOrNull(doc.date), idOrNull(doc.partnerId),
                   doc.partnerId < 1 ? textOrNull(doc.partnerName) : nullVariant(), textNotNull(doc.basis),
                   idOrNull(doc.stornoOf), dateOrNull(doc.dueDate), doc.paid ? 1 : 0, moneyOrNull(doc.vatBase),
                   moneyOrNull(doc.vatAmount), decimalOrNull(doc.vatRate), QVariant(createdBy)});
    insertLines(id, doc);
    return id;
}

void DocumentRepository::insertLines(qint64 documentId, const Document &doc) const
{
    const KeptStatement &entryInsert = keptStatement(
        db, QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, "
                           "note, partner_id, quantity_micros, unit, currency, fx_amount_cents, fx_rate_micros, "
                           "item_id, employee_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const KeptStatement &insertDim =
        keptStatement(db, QStringLiteral("INSERT INTO entry_dims (entry_id, dimension_id, value_id) VALUES (?, ?, ?)"));
    int lineNo = 0;
    for (const EntryLine &line : doc.lines) {
        ++lineNo;
        const qint64 partner = line.partnerId > 0 ? line.partnerId : doc.partnerId;
        const bool hasQuantity = line.quantity.value != 0;
        const bool hasCurrency = !line.currency.isEmpty();
        const qint64 entryId = entryInsert.insert(
            {documentId, lineNo, line.debit, line.credit, line.amount.cents, textNotNull(line.note), idOrNull(partner),
             hasQuantity ? QVariant(line.quantity.value) : nullVariant(),
             hasQuantity && !line.unit.isEmpty() ? QVariant(line.unit) : nullVariant(),
             hasCurrency ? QVariant(line.currency) : nullVariant(),
             hasCurrency ? QVariant(line.fxAmount.cents) : nullVariant(),
             hasCurrency && line.fxRate.value != 0 ? QVariant(line.fxRate.value) : nullVariant(), idOrNull(line.itemId),
             idOrNull(line.employeeId)});
        for (const auto &[dimension, value] : line.dims)
            insertDim.exec({entryId, dimension, value});
    }
}

void DocumentRepository::updateDraft(const Document &doc, qint64 readRevision) const
{
    const QSqlQuery updated = db.exec(
        QStringLiteral("UPDATE documents SET type_code = ?, kind = ?, number = ?, doc_date = ?, partner_id = ?, "
                       "partner_label = ?, basis = ?, due_date = ?, vat_base_cents = ?, vat_amount_cents = ?, "
                       "vat_rate_micros = ?, revision = revision + 1 WHERE id = ? AND status = 'draft' "
                       "AND (? < 0 OR revision = ?)"),
        {doc.typeCode, docKindKey(doc.kind), textOrNull(doc.number), dateOrNull(doc.date), idOrNull(doc.partnerId),
         doc.partnerId < 1 ? textOrNull(doc.partnerName) : nullVariant(), textNotNull(doc.basis),
         dateOrNull(doc.dueDate), moneyOrNull(doc.vatBase), moneyOrNull(doc.vatAmount), decimalOrNull(doc.vatRate),
         doc.id, readRevision, readRevision});
    if (readRevision >= 0 && updated.numRowsAffected() < 1)
        throw DbError(QStringLiteral("Документът е променен от друг потребител след отварянето му. Отворете го отново."));
    db.exec(QStringLiteral("DELETE FROM entries WHERE document_id = ?"), {doc.id});
    insertLines(doc.id, doc);
}

void DocumentRepository::deleteDraft(qint64 id) const
{
    // Kept prepared: the delete compiles every trigger and cascade of a
    // document, which costs more than deleting one.
    keptExec(db, QStringLiteral("DELETE FROM documents WHERE id = ? AND status = 'draft'"), {id});
}

void DocumentRepository::markPosted(qint64 id, const QString &number, std::optional<qint64> seq,
                                    const QString &user) const
{
    keptExec(db, QStringLiteral("UPDATE documents SET number = ?, number_seq = COALESCE(?, number_seq), status = 'posted', "
                           "posted_by = ?, posted_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') "
                           "WHERE id = ? AND status = 'draft'"),
            {textOrNull(number), seq ? QVariant(*seq) : nullVariant(), textOrNull(user), id});
}

void DocumentRepository::setPaid(qint64 id, bool paid) const
{
    db.exec(QStringLiteral("UPDATE documents SET paid = ? WHERE id = ?"), {paid ? 1 : 0, id});
}

std::optional<DocType> DocumentRepository::docType(const QString &code) const
{
    // Read with every document saved or posted: stepped on the kept
    // statement, without the driver's row of variants.
    SqlRows row(keptStatement(db, docTypeColumns + QStringLiteral(" WHERE code = ?")), {code});
    if (!row.next())
        return std::nullopt;
    DocType type;
    type.code = row.text(0);
    type.name = row.text(1);
    type.kind = row.text(2);
    type.journal = row.text(3);
    type.numbering = row.text(4);
    type.padWidth = int(row.integer(5));
    return type;
}

QList<DocType> DocumentRepository::docTypes() const
{
    QList<DocType> types;
    QSqlQuery query = db.exec(docTypeColumns + QStringLiteral(" ORDER BY rowid"));
    while (query.next())
        types.append(readDocType(query));
    return types;
}

bool DocumentRepository::isDuplicate(const QString &typeCode, qint64 partnerId, const QString &number,
                                     qint64 ownId) const
{
    // A document reversed by a posted storno, and the storno itself, no
    // longer count: the supplier's invoice is entered again under its own
    // number once its wrong entry is reversed.
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = ? AND d.partner_id IS ? "
                               "AND d.number = ? AND d.id <> ? AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                               "documents s WHERE s.storno_of = d.id AND s.status = 'posted'))"),
                {typeCode, idOrNull(partnerId), textNotNull(number), ownId})
        .toBool();
}

int DocumentRepository::draftCount(const QDate &from, const QDate &to) const
{
    const DateRange range = indexedRange(from, to);
    // Left to itself SQLite counts through every document of the wide date
    // index, since the small index of drafts does not hold the status it
    // filters on; drafts are few, so their own index is read instead.
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM documents d INDEXED BY documents_drafts "
                               "WHERE d.status = 'draft' AND ")
                    + range.condition,
                range.values)
        .toInt();
}

void DocumentRepository::replaceDocLines(qint64 documentId, const QList<DocLine> &lines) const
{
    keptExec(db, QStringLiteral("DELETE FROM document_lines WHERE document_id = ?"), {documentId});
    const KeptStatement &insert = keptStatement(
        db, QStringLiteral("INSERT INTO document_lines (document_id, line_no, item_id, description, quantity_micros, "
                           "unit, price_micros, discount_micros, base_cents, vat_rate_micros, vat_cents, deal_code, "
                           "account_code, fx_base_cents, fx_vat_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?)"));
    int lineNo = 0;
    for (const DocLine &line : lines) {
        ++lineNo;
        const bool noFx = line.fxBase.cents == 0 && line.fxVat.cents == 0;
        insert.exec({documentId, lineNo, idOrNull(line.itemId), textNotNull(line.description),
                         line.quantity.value, textNotNull(line.unit), line.price.value, line.discount.value,
                         line.base.cents, line.vatRate.value, line.vat.cents, line.dealCode, line.accountCode,
                         noFx ? nullVariant() : QVariant(line.fxBase.cents),
                         noFx ? nullVariant() : QVariant(line.fxVat.cents)});
    }
}

void DocumentRepository::saveExtras(qint64 documentId, const DocExtras &extras) const
{
    const bool foreign = !extras.currency.isEmpty() && extras.currency != QLatin1String("EUR");
    db.exec(QStringLiteral("UPDATE documents SET tax_event_date = ?, vat_basis = ?, related_doc_id = ?, "
                           "note_reason = ?, place = ?, payment_method = ?, composer = ?, recipient = ?, currency = ?, "
                           "fx_rate_micros = ?, fx_base_cents = ?, fx_vat_cents = ?, cash_vat = ?, prepaid_cents = ?, "
                           "fx_prepaid_cents = ?, stated_vat_cents = ?, sale_warehouse_id = ?, oss_country = ?, oss_kind = ? "
                           "WHERE id = ? AND status = 'draft'"),
            {dateOrNull(extras.taxEventDate), trimmedOrNull(extras.vatBasis), idOrNull(extras.relatedDocId),
             trimmedOrNull(extras.noteReason), trimmedOrNull(extras.place), trimmedOrNull(extras.paymentMethod),
             trimmedOrNull(extras.composer), trimmedOrNull(extras.recipient),
             foreign ? QVariant(extras.currency) : nullVariant(),
             foreign ? QVariant(extras.fxRate.value) : nullVariant(),
             foreign ? QVariant(extras.fxBase.cents) : nullVariant(),
             foreign ? QVariant(extras.fxVat.cents) : nullVariant(), extras.cashVat ? 1 : 0,
             extras.prepaid.cents != 0 ? QVariant(extras.prepaid.cents) : nullVariant(),
             foreign && extras.fxPrepaid.cents != 0 ? QVariant(extras.fxPrepaid.cents) : nullVariant(),
             foreign && extras.statedVat.cents != 0 ? QVariant(extras.statedVat.cents) : nullVariant(),
             idOrNull(extras.saleWarehouseId), trimmedOrNull(extras.ossCountry),
             extras.ossCountry.trimmed().isEmpty() ? nullVariant() : trimmedOrNull(extras.ossKind), documentId});
}

// ---- numbering ----

QString DocumentRepository::seriesOf(const QString &typeCode) const
{
    const QVariant series = keptScalar(db, QStringLiteral("SELECT COALESCE(series, code) FROM doc_types WHERE code = ?"),
                                      {typeCode});
    return series.isValid() && !series.isNull() ? series.toString() : typeCode;
}

qint64 DocumentRepository::peekNextNumber(const QString &typeCode) const
{
    const QVariant next = keptScalar(db, QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = ?"),
                                    {seriesOf(typeCode)});
    if (!next.isValid() || next.isNull())
        throw DbError(QStringLiteral("Видът документ %1 няма серия за номерация.").arg(typeCode));
    return next.toLongLong();
}

qint64 DocumentRepository::takeNextNumber(const QString &typeCode, qint64 rangeId) const
{
    const QString series = seriesOf(typeCode);
    if (rangeId < 1) {
        const QVariant next = keptScalar(db, QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = ?"), {series});
        if (!next.isValid() || next.isNull())
            throw DbError(QStringLiteral("Видът документ %1 няма серия за номерация.").arg(typeCode));
        const qint64 n = next.toLongLong();
        // The main series stays below the extra series: once it reaches one
        // of them it would hand out numbers that series gives too.
        const QVariant blocking = keptScalar(
            db, QStringLiteral("SELECT name FROM doc_number_ranges WHERE type_code = ? AND ? BETWEEN first_no AND last_no"),
            {series, n});
        if (blocking.isValid() && !blocking.isNull())
            throw DbError(QStringLiteral("Основната серия на %1 стигна до номерата на серия „%2“. Задайте нова серия.")
                              .arg(typeCode, blocking.toString()));
        keptExec(db, QStringLiteral("UPDATE doc_series SET next_no = next_no + 1 WHERE type_code = ?"), {series});
        return n;
    }
    QSqlQuery range = db.exec(
        QStringLiteral("SELECT name, next_no, last_no FROM doc_number_ranges WHERE id = ? AND type_code = ?"),
        {rangeId, series});
    if (!range.next())
        throw DbError(QStringLiteral("Серията за номерация не е за документи %1.").arg(typeCode));
    const QString name = range.value(0).toString();
    const qint64 next = range.value(1).toLongLong();
    const qint64 last = range.value(2).toLongLong();
    range.finish();
    if (next > last)
        throw DbError(QStringLiteral("Серията „%1“ е изчерпана: последният ѝ номер е %2.").arg(name, QString::number(last)));
    db.exec(QStringLiteral("UPDATE doc_number_ranges SET next_no = next_no + 1 WHERE id = ?"), {rangeId});
    return next;
}

qint64 DocumentRepository::rangeOf(qint64 documentId) const
{
    return keptScalar(db, QStringLiteral("SELECT COALESCE(range_id, 0) FROM documents WHERE id = ?"), {documentId})
        .toLongLong();
}

void DocumentRepository::setRange(qint64 documentId, qint64 rangeId) const
{
    db.exec(QStringLiteral("UPDATE documents SET range_id = ? WHERE id = ? AND status = 'draft'"),
            {idOrNull(rangeId), documentId});
}

void DocumentRepository::setNextNumber(const QString &typeCode, qint64 next) const
{
    db.exec(QStringLiteral("UPDATE doc_series SET next_no = ? WHERE type_code = ?"), {next, typeCode});
}

QString DocumentRepository::formatNumber(qint64 n, int padWidth)
{
    return QStringLiteral("%1").arg(n, padWidth > 0 ? padWidth : 0, 10, QLatin1Char('0'));
}

} // namespace tolmo
