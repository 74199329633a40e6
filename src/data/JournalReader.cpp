#include "data/JournalReader.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/SqlRows.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVariantList>

namespace tolmo {

namespace {

// Asked every few thousand rows, so that a reading called off stops soon
// without a look at the flag on every row.
void stopWhenCalledOff(const std::atomic<bool> *cancel, qint64 row)
{
    if (cancel && (row & 4095) == 0 && cancel->load(std::memory_order_relaxed))
        throw DbError(QStringLiteral("Четенето на дневника е прекъснато."));
}

} // namespace

QList<Document> readJournalDocuments(const Database &db, const QDate &from, const QDate &to, JournalDocuments which,
                                     int limit, const std::atomic<bool> *cancel)
{
    QStringList parts;
    QVariantList values;
    const bool drafts = which == JournalDocuments::drafts;
    if (drafts)
        parts << QStringLiteral("d.status = 'draft'");
    if (from.isValid()) {
        parts << QStringLiteral("d.doc_date >= ?");
        values << isoDate(from);
    }
    if (to.isValid()) {
        parts << QStringLiteral("d.doc_date <= ?");
        values << isoDate(to);
    }
    const QString where = parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
    // Left to itself SQLite may walk the wide date index for the dates and
    // test the status of every document there; the drafts' own index holds
    // only them, in the journal's order.
    const QString table = drafts ? QStringLiteral("documents d INDEXED BY documents_drafts")
                                 : QStringLiteral("documents d");
    const QString limited = limit >= 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString();
    SharedTexts texts;

    QList<Document> documents;
    if (limit >= 0)
        documents.reserve(limit);
    else
        documents.reserve(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), values).toLongLong());
    {
        SqlRows q(db,
                  QStringLiteral("SELECT d.id, d.type_code, d.kind, d.number, d.doc_date, d.partner_id, "
                                 "COALESCE(p.name, d.partner_label, ''), d.basis, d.status, d.storno_of, "
                                 "EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = d.id), d.paid, d.due_date, "
                                 "d.vat_base_cents, d.vat_amount_cents, d.vat_rate_micros, "
                                 "COALESCE(d.created_by, ''), COALESCE(d.posted_by, '') FROM ")
                      + table + QStringLiteral(" LEFT JOIN partners p ON p.id = d.partner_id WHERE ") + where
                      + QStringLiteral(" ORDER BY d.doc_date, d.id") + limited,
                  values);
        while (q.next()) {
            stopWhenCalledOff(cancel, documents.size());
            Document doc;
            doc.id = q.integer(0);
            doc.typeCode = texts(q.bytes(1));
            doc.kind = docKindFromKey(texts(q.bytes(2))).value_or(DocKind::order);
            doc.number = QString::fromUtf8(q.bytes(3));
            doc.date = fromIsoDateBytes(q.bytes(4));
            doc.partnerId = q.integer(5);
            doc.partnerName = texts(q.bytes(6));
            doc.basis = QString::fromUtf8(q.bytes(7)); // nearly every basis is a text of its own
            doc.posted = q.bytes(8) == "posted";
            doc.stornoOf = q.integer(9);
            doc.reversed = q.integer(10) != 0;
            doc.paid = q.integer(11) != 0;
            doc.dueDate = fromIsoDateBytes(q.bytes(12));
            if (!q.isNull(13))
                doc.vatBase = Money{q.integer(13)};
            if (!q.isNull(14))
                doc.vatAmount = Money{q.integer(14)};
            if (!q.isNull(15))
                doc.vatRate = Decimal{q.integer(15)};
            doc.createdBy = texts(q.bytes(16));
            doc.postedBy = texts(q.bytes(17));
            documents.append(std::move(doc));
        }
    }
    if (documents.isEmpty())
        return documents;

    // The lines come in the documents' own order, so one pass pairs them.
    const QString documentsRead = limit >= 0
        ? QStringLiteral("(SELECT d.id, d.doc_date FROM %1 WHERE %2 ORDER BY d.doc_date, d.id%3) d")
              .arg(table, where, limited)
        : table;
    const QString linesWhere = limit >= 0 ? QStringLiteral("1") : where;
    SqlRows q(db,
              QStringLiteral("SELECT e.document_id, e.debit_code, e.credit_code, e.amount_cents, e.note FROM ")
                  + documentsRead + QStringLiteral(" JOIN entries e ON e.document_id = d.id WHERE ") + linesWhere
                  + QStringLiteral(" ORDER BY d.doc_date, d.id, e.line_no"),
              values);
    qint64 row = 0;
    qsizetype at = 0;
    // Should the two orders ever disagree, the lines find their documents
    // by id from then on.
    QHash<qint64, qsizetype> indexOf;
    while (q.next()) {
        stopWhenCalledOff(cancel, ++row);
        const qint64 documentId = q.integer(0);
        if (indexOf.isEmpty()) {
            while (at < documents.size() && documents.at(at).id != documentId)
                ++at;
            if (at == documents.size()) {
                for (qsizetype i = 0; i < documents.size(); ++i)
                    indexOf.insert(documents.at(i).id, i);
            }
        }
        const qsizetype index = indexOf.isEmpty() ? at : indexOf.value(documentId, -1);
        if (index < 0)
            continue;
        EntryLine line;
        line.debit = texts(q.bytes(1));
        line.credit = texts(q.bytes(2));
        line.amount = Money{q.integer(3)};
        line.note = texts(q.bytes(4));
        QList<EntryLine> &lines = documents[index].lines;
        if (lines.capacity() == 0)
            lines.reserve(4); // most documents have two to four lines: one allocation
        lines.append(std::move(line));
    }
    return documents;
}

} // namespace tolmo
