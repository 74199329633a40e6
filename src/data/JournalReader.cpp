#include "data/JournalReader.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/SqlRows.h"

#include <QByteArray>
#include <QHash>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace tolmo {

namespace {

// Asked every few thousand rows, so that a reading called off stops soon
// without a look at the flag on every row.
void stopWhenCalledOff(const std::atomic<bool> *cancel, qint64 row)
{
    if (cancel && (row & 4095) == 0 && cancel->load(std::memory_order_relaxed))
        throw DbError(QStringLiteral("Четенето на дневника е прекъснато."));
}

// The folded form of UTF-8 text where every letter is Latin or Cyrillic
// of the basic blocks, whose folding is a fixed shift: the notes, names and
// codes of a Bulgarian company. False for anything else, which Qt folds.
bool foldPlain(const unsigned char *text, int size, std::string &out)
{
    out.clear();
    out.reserve(size_t(size));
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
            continue;
        }
        if ((c != 0xD0 && c != 0xD1) || i + 1 >= size)
            return false;
        const unsigned char n = text[i + 1];
        if (n < 0x80 || n > 0xBF)
            return false;
        const unsigned code = ((c & 0x1Fu) << 6) | (n & 0x3Fu); // U+0400..U+047F
        unsigned folded = code;
        if (code >= 0x410 && code <= 0x42F)
            folded = code + 0x20;
        else if (code >= 0x400 && code <= 0x40F)
            folded = code + 0x50;
        else if (code > 0x45F)
            return false;
        out.push_back(char(0xC0 | (folded >> 6)));
        out.push_back(char(0x80 | (folded & 0x3F)));
        ++i;
    }
    return true;
}

void foldedContains(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *text = sqlite3_value_text(args[0]);
    const auto *word = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
    if (!word) {
        sqlite3_result_int(context, 0);
        return;
    }
    const int wordSize = sqlite3_value_bytes(args[1]);
    if (wordSize == 0) {
        sqlite3_result_int(context, 1);
        return;
    }
    if (!text) {
        sqlite3_result_int(context, 0);
        return;
    }
    const int size = sqlite3_value_bytes(args[0]);
    thread_local std::string folded;
    const std::string_view needle(word, size_t(wordSize));
    if (foldPlain(text, size, folded)) {
        sqlite3_result_int(context, folded.find(needle) != std::string::npos);
        return;
    }
    const QString qtFolded = QString::fromUtf8(reinterpret_cast<const char *>(text), size).toCaseFolded();
    sqlite3_result_int(context, qtFolded.contains(QString::fromUtf8(word, wordSize)));
}

void titleOf(sqlite3_context *context, int, sqlite3_value **args)
{
    const auto *code = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const QByteArray title =
        documentTitle(code ? QString::fromUtf8(code, sqlite3_value_bytes(args[0])) : QString()).toUtf8();
    sqlite3_result_text(context, title.constData(), int(title.size()), SQLITE_TRANSIENT);
}

} // namespace

bool addJournalSearchFunctions(const Database &db)
{
    // Once per connection: each registration expires the statements the
    // connection keeps prepared, a posting's among them.
    if (db.searchFunctions != 0)
        return db.searchFunctions > 0;
    sqlite3 *connection = linkedSqliteOf(db);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const bool added =
        connection
        && sqlite3_create_function(connection, "folded_contains", 2, flags, nullptr, foldedContains, nullptr, nullptr)
               == SQLITE_OK
        && sqlite3_create_function(connection, "document_title", 1, flags, nullptr, titleOf, nullptr, nullptr)
               == SQLITE_OK;
    db.searchFunctions = added ? 1 : -1;
    return added;
}

namespace {

int stopWhenAsked(void *stop)
{
    return static_cast<const ReadingStop *>(stop)->stopped() ? 1 : 0;
}

} // namespace

void ReadingStop::attach(const Database &db)
{
    sqlite3 *connection = linkedSqliteOf(db);
    const QMutexLocker lock(&m_mutex);
    m_connection = connection;
    if (!m_connection)
        return;
    // An interruption that comes between two statements is lost: SQLite
    // clears it as the next one starts. The statements also ask the flag
    // every thousand steps of their own.
    sqlite3_progress_handler(m_connection, 1000, stopWhenAsked, this);
    if (stopped())
        sqlite3_interrupt(m_connection);
}

void ReadingStop::detach()
{
    const QMutexLocker lock(&m_mutex);
    if (m_connection)
        sqlite3_progress_handler(m_connection, 0, nullptr, nullptr);
    m_connection = nullptr;
}

void ReadingStop::stop()
{
    const QMutexLocker lock(&m_mutex);
    m_stopped.store(true, std::memory_order_relaxed);
    // Safe from any thread while the connection is open, which the lock
    // ensures: it is detached under the same lock before it closes.
    if (m_connection)
        sqlite3_interrupt(m_connection);
}

namespace {

// The condition of a reading of the journal, with its values.
QString journalWhere(const QDate &from, const QDate &to, bool drafts, const JournalCursor &after,
                     const JournalCondition &condition, QVariantList &values)
{
    QStringList parts;
    if (drafts)
        parts << QStringLiteral("d.status = 'draft'");
    // One bound on each side of the date: given two lower bounds, SQLite
    // walks the index from one of them and tests the other on every row,
    // and a page at the end of the year would walk the whole year from its
    // first day. The cursor's date alone bounds the index's range on its
    // side; the id only sorts the documents of that one day.
    QDate lower = from;
    QDate upper = to;
    if (after.date.isValid() && !after.backward && (!lower.isValid() || after.date > lower))
        lower = after.date;
    if (after.date.isValid() && after.backward && (!upper.isValid() || after.date < upper))
        upper = after.date;
    if (lower.isValid()) {
        parts << QStringLiteral("d.doc_date >= ?");
        values << isoDate(lower);
    }
    if (upper.isValid()) {
        parts << QStringLiteral("d.doc_date <= ?");
        values << isoDate(upper);
    }
    if (after.date.isValid()) {
        parts << (after.backward ? QStringLiteral("(d.doc_date < ? OR d.id < ?)")
                                 : QStringLiteral("(d.doc_date > ? OR d.id > ?)"));
        values << isoDate(after.date) << after.id;
    }
    if (!condition.sql.isEmpty()) {
        parts << QStringLiteral("(") + condition.sql + QStringLiteral(")");
        values << condition.values;
    }
    return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(" AND "));
}

// Left to itself SQLite may walk the wide date index for the dates and
// test the status of every document there; the drafts' own index holds
// only them, in the journal's order.
QString journalTable(bool drafts)
{
    return drafts ? QStringLiteral("documents d INDEXED BY documents_drafts") : QStringLiteral("documents d");
}

} // namespace

qint64 countJournalDocuments(const Database &db, const QDate &from, const QDate &to, JournalDocuments which,
                             const JournalCursor &before, const JournalCondition &condition)
{
    QVariantList values;
    const bool drafts = which == JournalDocuments::drafts;
    const QString where = journalWhere(from, to, drafts, before, condition, values);
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 LEFT JOIN partners p ON p.id = d.partner_id WHERE %2")
                    .arg(journalTable(drafts), where),
                values)
        .toLongLong();
}

QList<Document> readJournalDocuments(const Database &db, const QDate &from, const QDate &to, JournalDocuments which,
                                     int limit, const std::atomic<bool> *cancel, const JournalCursor &after,
                                     const JournalCondition &condition)
{
    QVariantList values;
    const bool drafts = which == JournalDocuments::drafts;
    const QString where = journalWhere(from, to, drafts, after, condition, values);
    const bool narrowed = !condition.sql.isEmpty();
    const QString table = journalTable(drafts);
    // A reading backward walks the same index down from the cursor.
    const QString order = after.date.isValid() && after.backward ? QStringLiteral(" ORDER BY d.doc_date DESC, d.id DESC")
                                                                 : QStringLiteral(" ORDER BY d.doc_date, d.id");
    const QString limited = limit >= 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString();
    SharedTexts texts;

    QList<Document> documents;
    if (limit >= 0)
        documents.reserve(qMin(limit, 4096));
    else if (!narrowed)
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
                      + order + limited,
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
    if (after.date.isValid() && after.backward)
        std::reverse(documents.begin(), documents.end());

    // The lines come in the documents' own order, so one pass pairs them.
    // A page or a search asks for its documents by id, rather than running
    // its conditions a second time for the lines.
    QString linesSql;
    QVariantList linesValues;
    if (limit >= 0 || narrowed) {
        QStringList ids;
        ids.reserve(documents.size());
        for (const Document &document : std::as_const(documents))
            ids << QString::number(document.id);
        linesSql = QStringLiteral("SELECT e.document_id, e.debit_code, e.credit_code, e.amount_cents, e.note "
                                  "FROM entries e WHERE e.document_id IN (%1) ORDER BY e.document_id, e.line_no")
                       .arg(ids.join(QLatin1Char(',')));
    } else {
        linesSql = QStringLiteral("SELECT e.document_id, e.debit_code, e.credit_code, e.amount_cents, e.note FROM ")
                   + table + QStringLiteral(" JOIN entries e ON e.document_id = d.id WHERE ") + where
                   + QStringLiteral(" ORDER BY d.doc_date, d.id, e.line_no");
        linesValues = values;
    }
    SqlRows q(db, linesSql, linesValues);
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
