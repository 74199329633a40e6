#include "views/documents/Journal.h"

#include "data/Database.h"
#include "data/DocKind.h"
#include "data/JournalReader.h"
#include "data/ReferenceRepository.h"

#include <algorithm>
#include <utility>

namespace tolmo::views {

const char *journalRoleName(JournalRole role)
{
    static const char *const names[] = {
        "isDocument", "docId",     "line",     "numberLabel", "date",     "title",      "docNumber",
        "partner",    "basis",     "status",   "statusKey",   "total",    "expanded",   "selected",
        "note",       "debit",     "debitName", "credit",     "creditName", "amount",
    };
    static_assert(std::size(names) == std::size_t(JournalRole::Count));
    const int i = int(role);
    return i >= 0 && i < int(JournalRole::Count) ? names[i] : "";
}

JournalRead readJournal(const Database &db, const JournalRange &range, int limit, const std::atomic<bool> *cancel)
{
    JournalRead read;
    try {
        read.documents = readJournalDocuments(
            db, range.from, range.to, range.drafts ? JournalDocuments::drafts : JournalDocuments::all, limit, cancel);
        read.accountNames = ReferenceRepository(db).accountNames();
    } catch (const DbError &e) {
        read.error = e.message;
    }
    return read;
}

JournalRange journalRange(const DocumentQuery &query, const QDate &periodStart)
{
    if (query.from.isValid() && query.to.isValid())
        return {query.from, query.to, query.drafts};
    // A draft left in an earlier period waits all the same: the drafts are
    // read whatever their date, which their own index makes cheap.
    if (query.drafts)
        return {QDate(), QDate(), true};
    return {periodStart, QDate(), false};
}

namespace {

// The document's total as Document::total() gives it.
const QString &totalSql()
{
    static const QString sql = QStringLiteral(
        "(CASE WHEN d.vat_base_cents IS NULL THEN "
        "(SELECT COALESCE(SUM(t.amount_cents), 0) FROM entries t WHERE t.document_id = d.id) "
        "WHEN d.kind = 'vop' THEN d.vat_base_cents ELSE d.vat_base_cents + COALESCE(d.vat_amount_cents, 0) END)");
    return sql;
}

// The document's total or one of its lines is the amount (two values).
QString amountSql()
{
    return QStringLiteral("(") + totalSql()
           + QStringLiteral(" = ? OR EXISTS (SELECT 1 FROM entries t WHERE t.document_id = d.id AND t.amount_cents = ?))");
}

bool allDigits(const QString &word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

JournalCondition journalCondition(const DocumentQuery &query, bool functions)
{
    JournalCondition condition;
    QStringList parts;
    for (const AmountCondition &amount : query.amounts) {
        const qint64 cents = amount.amount.cents;
        switch (amount.op) {
        case AmountOp::Equal:
            parts << amountSql();
            condition.values << cents << cents;
            continue;
        case AmountOp::AtLeast:
            parts << totalSql() + QStringLiteral(" >= ?");
            break;
        case AmountOp::AtMost:
            parts << totalSql() + QStringLiteral(" <= ?");
            break;
        case AmountOp::Greater:
            parts << totalSql() + QStringLiteral(" > ?");
            break;
        case AmountOp::Less:
            parts << totalSql() + QStringLiteral(" < ?");
            break;
        }
        condition.values << cents;
    }
    if (functions) {
        for (const QString &user : query.users) {
            parts << QStringLiteral("(folded_contains(COALESCE(d.created_by, ''), ?) "
                                    "OR folded_contains(COALESCE(d.posted_by, ''), ?))");
            const QString folded = user.toCaseFolded();
            condition.values << folded << folded;
        }
        // A word is found in one of the texts of the document or of its
        // lines, as in the joined text the journal folds in memory (a word
        // holds no blank). The chart, the partners and the document types
        // are small tables: their texts are searched once per statement,
        // and the documents and lines matched against what was found there
        // through the indexes.
        const QStringList folded = query.foldedWords();
        for (qsizetype i = 0; i < query.words.size(); ++i) {
            // The lines are walked once for their codes and notes together:
            // a word found nowhere costs one pass over them, not two.
            QString part = QStringLiteral(
                "(folded_contains(COALESCE(d.basis, ''), ?) OR folded_contains(COALESCE(d.number, ''), ?) "
                "OR d.type_code IN (SELECT y.code FROM doc_types y WHERE folded_contains(y.code || ' ' || "
                "document_title(y.code), ?)) "
                "OR d.partner_id IN (SELECT r.id FROM partners r WHERE folded_contains(r.name, ?)) "
                "OR (p.id IS NULL AND folded_contains(COALESCE(d.partner_label, ''), ?)) "
                "OR EXISTS (SELECT 1 FROM entries t WHERE t.document_id = d.id AND ("
                "t.debit_code IN (SELECT a.code FROM accounts a WHERE folded_contains(a.code, ?)) "
                "OR t.credit_code IN (SELECT a.code FROM accounts a WHERE folded_contains(a.code, ?)) "
                "OR folded_contains(COALESCE(t.note, ''), ?)))");
            for (int k = 0; k < 8; ++k)
                condition.values << folded.at(i);
            // Whole euros typed without decimals also find the total or a line.
            if (allDigits(query.words.at(i))) {
                if (const std::optional<Money> amount = Money::parse(query.words.at(i))) {
                    part += QStringLiteral(" OR ") + amountSql();
                    condition.values << amount->cents << amount->cents;
                }
            }
            parts << part + QStringLiteral(")");
        }
    }
    condition.sql = parts.join(QStringLiteral(" AND "));
    return condition;
}

void foldJournalSearchTexts(JournalRead &read)
{
    read.searchTexts.clear();
    read.searchTexts.reserve(read.documents.size());
    SearchTextFolder fold;
    for (const Document &document : std::as_const(read.documents))
        read.searchTexts.append(fold(document));
}

void Journal::replace(QList<Document> documents, QHash<QString, QString> accountNames)
{
    JournalRead read;
    read.documents = std::move(documents);
    read.accountNames = std::move(accountNames);
    replace(std::move(read));
}

void Journal::replace(JournalRead read)
{
    m_readByQuery = false;
    m_more = false;
    m_less = false;
    m_ordinalBase = 0;
    m_cursor = {};
    take(std::move(read));
    if (m_selectedId != 0 && !m_indexOf.contains(m_selectedId)) {
        m_selectedId = 0;
        m_selectedLine = -1;
    }
    rebuild();
}

void Journal::note(const Document &document)
{
    if (!m_seen.contains(document.id)) {
        m_seen.insert(document.id);
        if (m_expandNew)
            m_expanded.insert(document.id);
    }
}

void Journal::take(JournalRead read)
{
    if (read.searchTexts.size() != read.documents.size())
        foldJournalSearchTexts(read);
    m_documents = std::move(read.documents);
    m_accountNames = std::move(read.accountNames);
    m_searchTexts = std::move(read.searchTexts);
    m_outside.reset();
    for (const Document &document : std::as_const(m_documents))
        note(document);
    reindex();
}

void Journal::reindex()
{
    m_indexOf.clear();
    m_indexOf.reserve(m_documents.size());
    for (qsizetype i = 0; i < m_documents.size(); ++i)
        m_indexOf.insert(m_documents.at(i).id, int(i));
}

QString Journal::load(const Database &db, const JournalRange &range, int documents)
{
    return load(db, range, documents, {});
}

QString Journal::load(const Database &db, const JournalRange &range, int documents, const JournalCursor &start)
{
    QString error;
    JournalRead read = readWindow(db, range, m_query, documents, start, nullptr, &error);
    takeWindow(range, start, std::move(read));
    findSelection(db);
    return error;
}

namespace {

// The documents past `cursor` that the search finds, at least `documents`
// of them unless the range ends first, with their search texts. Where the
// connection cannot search the texts, the statement finds a wider set and
// the documents are tested here: the same rows, slower.
JournalRead readJournalForward(const Database &db, const JournalRange &range, const DocumentQuery &query,
                               const JournalCursor &cursor, int documents, const std::atomic<bool> *cancel,
                               QString *error)
{
    JournalRead more;
    more.cursor = cursor;
    more.more = true;
    const bool functions = addJournalSearchFunctions(db);
    const JournalCondition condition = journalCondition(query, functions);
    const QStringList folded = query.foldedWords();
    const int page = qMax(1, documents);
    SearchTextFolder fold;
    try {
        while (more.more && more.documents.size() < page) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw DbError(QStringLiteral("Четенето на дневника е прекъснато."));
            QList<Document> read = readJournalDocuments(
                db, range.from, range.to, range.drafts ? JournalDocuments::drafts : JournalDocuments::all, page,
                cancel, more.cursor, condition);
            more.more = read.size() == page;
            if (!read.isEmpty())
                more.cursor = {read.constLast().date, read.constLast().id};
            for (Document &document : read) {
                // A reading without words needs no texts to search: they are
                // made when a search first asks for them (a null text).
                QString text = query.words.isEmpty() ? QString() : fold(document);
                if (!query.matches(document, text, folded))
                    continue;
                more.documents.append(std::move(document));
                more.searchTexts.append(std::move(text));
            }
        }
    } catch (const DbError &e) {
        if (error)
            *error = e.message;
        more.more = false;
    }
    return more;
}

} // namespace

JournalRead Journal::readWindow(const Database &db, const JournalRange &range, const DocumentQuery &query,
                                int documents, const JournalCursor &start, const std::atomic<bool> *cancel,
                                QString *error)
{
    QString failure;
    JournalRead read = readJournalForward(db, range, query, start, documents, cancel, &failure);
    try {
        read.accountNames = ReferenceRepository(db).accountNames();
        if (start.date.isValid()) {
            // The places of the rows count on from the documents above the
            // window that the search shows. Where the connection lacks the
            // search functions the words are tested in memory: the count
            // of the reading before stands (above stays -1).
            const bool functions = addJournalSearchFunctions(db);
            if (functions || (query.words.isEmpty() && query.users.isEmpty()))
                read.above = int(countJournalDocuments(
                    db, range.from, range.to, range.drafts ? JournalDocuments::drafts : JournalDocuments::all,
                    JournalCursor{start.date, start.id + 1, true}, journalCondition(query, functions)));
        }
    } catch (const DbError &e) {
        failure = e.message;
    }
    if (error)
        *error = failure;
    return read;
}

void Journal::takeWindow(const JournalRange &range, const JournalCursor &start, JournalRead read)
{
    const int ordinalBefore = m_ordinalBase;
    m_range = range;
    m_readQuery = m_query;
    m_readByQuery = true;
    m_less = start.date.isValid();
    m_ordinalBase = !m_less ? 0 : read.above >= 0 ? read.above : ordinalBefore;
    m_more = read.more;
    m_cursor = read.cursor;
    take(std::move(read));
    rebuild();
}

JournalCursor Journal::windowStart() const
{
    if (!m_less)
        return {};
    if (m_documents.isEmpty())
        return m_cursor;
    // Past the document before the first held: on its day, from its id on.
    return {m_documents.constFirst().date, m_documents.constFirst().id - 1};
}

JournalRead Journal::readAbove(const Database &db, int documents, QString *error) const
{
    JournalRead above;
    above.more = m_less;
    if (!m_less)
        return above;
    const bool functions = addJournalSearchFunctions(db);
    const JournalCondition condition = journalCondition(m_readQuery, functions);
    const QStringList folded = m_readQuery.foldedWords();
    const int page = qMax(1, documents);
    SearchTextFolder fold;
    // Backward from the first document held, or from where an empty window
    // stands, that document included.
    JournalCursor before = m_documents.isEmpty() ? JournalCursor{m_cursor.date, m_cursor.id + 1, true}
                                                 : JournalCursor{m_documents.constFirst().date,
                                                                 m_documents.constFirst().id, true};
    try {
        while (above.more && above.documents.size() < page) {
            // One more than the page says whether any is left above.
            QList<Document> read = readJournalDocuments(
                db, m_range.from, m_range.to, m_range.drafts ? JournalDocuments::drafts : JournalDocuments::all,
                page + 1, nullptr, before, condition);
            above.more = read.size() == page + 1;
            if (above.more)
                read.removeFirst();
            if (!read.isEmpty())
                before = {read.constFirst().date, read.constFirst().id, true};
            QList<Document> found;
            QList<QString> texts;
            for (Document &document : read) {
                QString text = m_readQuery.words.isEmpty() ? QString() : fold(document);
                if (!m_readQuery.matches(document, text, folded))
                    continue;
                found.append(std::move(document));
                texts.append(std::move(text));
            }
            found.append(std::move(above.documents));
            texts.append(std::move(above.searchTexts));
            above.documents = std::move(found);
            above.searchTexts = std::move(texts);
        }
    } catch (const DbError &e) {
        if (error)
            *error = e.message;
        above.more = false;
    }
    above.cursor = before;
    return above;
}

void Journal::prepend(JournalRead above)
{
    if (above.searchTexts.size() != above.documents.size())
        foldJournalSearchTexts(above);
    m_less = above.more;
    QList<Document> documents;
    QList<QString> texts;
    int shown = 0;
    for (qsizetype i = 0; i < above.documents.size(); ++i) {
        Document &document = above.documents[i];
        if (m_indexOf.contains(document.id))
            continue;
        note(document);
        if (m_outside && m_outside->id == document.id)
            m_outside.reset();
        if (m_query.matches(document, above.searchTexts.at(i), m_foldedWords))
            ++shown;
        documents.append(std::move(document));
        texts.append(std::move(above.searchTexts[i]));
    }
    m_ordinalBase = m_less ? qMax(0, m_ordinalBase - shown) : 0;
    documents.append(std::move(m_documents));
    texts.append(std::move(m_searchTexts));
    m_documents = std::move(documents);
    m_searchTexts = std::move(texts);
    reindex();
    rebuild();
}

int Journal::rowsAbove(int documents) const
{
    int rows = 0;
    while (rows < m_rows.size() && m_rows.at(rows).document < documents)
        ++rows;
    return rows;
}

int Journal::rowsBelow(int documents) const
{
    const int first = int(m_documents.size()) - documents;
    int rows = 0;
    while (rows < m_rows.size() && m_rows.at(m_rows.size() - 1 - rows).document >= first)
        ++rows;
    return rows;
}

void Journal::dropAbove(int documents)
{
    const int count = qMin(documents, int(m_documents.size()));
    if (count <= 0)
        return;
    // The rows and the visible documents are in the documents' order: those
    // of the dropped ones lead, and the rest only move up, with their
    // places, so no document is matched again.
    const int rows = rowsAbove(count);
    int shown = 0;
    while (shown < m_visible.size() && m_visible.at(shown) < count)
        ++shown;
    m_ordinalBase += shown;
    m_less = true;
    m_documents.remove(0, count);
    m_searchTexts.remove(0, count);
    m_rows.remove(0, rows);
    for (Row &row : m_rows)
        row.document -= count;
    m_visible.remove(0, shown);
    for (int &index : m_visible)
        index -= count;
    reindex();
}

void Journal::dropBelow(int documents)
{
    // The window keeps at least its first document: the reading goes on
    // from it.
    const int count = qMin(documents, int(m_documents.size()) - 1);
    if (count <= 0)
        return;
    const int kept = int(m_documents.size()) - count;
    const int rows = rowsBelow(count);
    int shown = 0;
    while (shown < m_visible.size() && m_visible.at(m_visible.size() - 1 - shown) >= kept)
        ++shown;
    m_documents.resize(kept);
    m_searchTexts.resize(kept);
    m_rows.resize(m_rows.size() - rows);
    m_visible.resize(m_visible.size() - shown);
    m_ordinal -= shown;
    m_cursor = {m_documents.constLast().date, m_documents.constLast().id};
    m_more = true;
    reindex();
}

JournalRead Journal::readMore(const Database &db, int documents, QString *error) const
{
    if (!m_more) {
        JournalRead more;
        more.cursor = m_cursor;
        return more;
    }
    return readJournalForward(db, m_range, m_readQuery, m_cursor, documents, nullptr, error);
}

int Journal::rowsAdded(const JournalRead &more) const
{
    int rows = 0;
    const bool prepared = more.searchTexts.size() == more.documents.size();
    for (qsizetype i = 0; i < more.documents.size(); ++i) {
        const Document &document = more.documents.at(i);
        if (m_indexOf.contains(document.id))
            continue;
        const bool shown = prepared ? m_query.matches(document, more.searchTexts.at(i), m_foldedWords)
                                    : m_query.matches(document);
        if (!shown)
            continue;
        const bool expanded = m_seen.contains(document.id) ? m_expanded.contains(document.id) : m_expandNew;
        rows += 1 + (expanded ? int(document.lines.size()) : 0);
    }
    return rows;
}

void Journal::append(JournalRead more)
{
    if (more.searchTexts.size() != more.documents.size())
        foldJournalSearchTexts(more);
    m_more = more.more;
    m_cursor = more.cursor;
    const int first = int(m_documents.size());
    for (qsizetype i = 0; i < more.documents.size(); ++i) {
        Document &document = more.documents[i];
        if (m_indexOf.contains(document.id))
            continue;
        m_indexOf.insert(document.id, int(m_documents.size()));
        note(document);
        if (m_outside && m_outside->id == document.id)
            m_outside.reset();
        m_documents.append(std::move(document));
        m_searchTexts.append(std::move(more.searchTexts[i]));
    }
    appendRows(first);
}

void Journal::findSelection(const Database &db)
{
    if (m_selectedId == 0 || m_indexOf.contains(m_selectedId)) {
        m_outside.reset();
        return;
    }
    m_outside.reset();
    QList<Document> found;
    try {
        found = readJournalDocuments(db, m_range.from, m_range.to,
                                     m_range.drafts ? JournalDocuments::drafts : JournalDocuments::all, 1, nullptr,
                                     {}, {QStringLiteral("d.id = ?"), {m_selectedId}});
    } catch (const DbError &) {
        // Kept as chosen; the commands answer for themselves.
        return;
    }
    // A document the search does not find is not shown, and nothing acts
    // on it: the selection goes with it.
    if (found.isEmpty() || !m_query.matches(found.first())) {
        m_selectedId = 0;
        m_selectedLine = -1;
        return;
    }
    m_outside = std::move(found.first());
}

void Journal::dropHiddenSelection()
{
    if (m_selectedId == 0)
        return;
    const auto it = m_indexOf.constFind(m_selectedId);
    const bool hidden = it != m_indexOf.constEnd() ? !matches(*it)
                                                   : m_outside && m_outside->id == m_selectedId
                                                         && !m_query.matches(*m_outside);
    if (!hidden)
        return;
    m_selectedId = 0;
    m_selectedLine = -1;
    m_outside.reset();
}

namespace {

// Whether every document that `next` lets through also passed `previous`,
// as when one more letter is typed: then only the documents shown need
// testing again. A word of digits alone may match an amount rather than
// the text, so such a word never narrows.
bool narrows(const DocumentQuery &previous, const QStringList &previousWords, const DocumentQuery &next,
             const QStringList &nextWords)
{
    if (previous.from != next.from || previous.to != next.to || previous.drafts != next.drafts
        || previous.users != next.users || previous.amounts != next.amounts
        || nextWords.size() < previousWords.size())
        return false;
    for (const QString &word : nextWords) {
        if (std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
            return false;
    }
    for (qsizetype i = 0; i < previousWords.size(); ++i) {
        if (!nextWords.at(i).contains(previousWords.at(i)))
            return false;
    }
    return true;
}

// Whether every document that `next` finds is among those `read` found:
// each condition of `read` is still there, its words at most longer. A
// longer word of digits may find an amount the shorter one did not.
bool findsWithin(const DocumentQuery &read, const DocumentQuery &next, const QStringList &nextWords)
{
    if (read.from != next.from || read.to != next.to || read.drafts != next.drafts
        || next.users.mid(0, read.users.size()) != read.users
        || next.amounts.mid(0, read.amounts.size()) != read.amounts || nextWords.size() < read.words.size())
        return false;
    const QStringList readWords = read.foldedWords();
    for (qsizetype i = 0; i < readWords.size(); ++i) {
        const QString &word = nextWords.at(i);
        if (word == readWords.at(i))
            continue;
        if (allDigits(word) || !word.contains(readWords.at(i)))
            return false;
    }
    return true;
}

} // namespace

bool Journal::readsAgain(const DocumentQuery &next, const QStringList &nextWords) const
{
    // The period start does not matter here: both sides read from it or
    // neither does.
    const bool sameReading = journalRange(next, QDate()) == journalRange(m_query, QDate());
    // The documents in memory answer the new text only when they are all
    // that it can find: the whole range read, by a search that the new text
    // narrows or by none.
    const bool readWhole = !m_readByQuery || findsWithin(m_readQuery, next, nextWords);
    return !(sameReading && !m_more && !m_less && readWhole);
}

bool Journal::readsAgain(const QString &text) const
{
    const DocumentQuery next = DocumentQuery::parse(text);
    return readsAgain(next, next.foldedWords());
}

bool Journal::setFilter(const QString &text)
{
    DocumentQuery next = DocumentQuery::parse(text);
    QStringList nextWords = next.foldedWords();
    const bool narrower = narrows(m_query, m_foldedWords, next, nextWords);
    const bool inMemory = !readsAgain(next, nextWords);
    m_filter = text;
    m_query = std::move(next);
    m_foldedWords = std::move(nextWords);
    if (inMemory)
        rebuild(narrower);
    return !inMemory;
}

void Journal::toggle(qint64 docId)
{
    if (!m_expanded.remove(docId))
        m_expanded.insert(docId);
    m_selectedId = docId;
    m_selectedLine = -1;
    rebuild();
}

void Journal::setAllExpanded(bool expanded)
{
    m_expandNew = expanded;
    for (int index : std::as_const(m_visible)) {
        const qint64 id = m_documents.at(index).id;
        if (expanded)
            m_expanded.insert(id);
        else
            m_expanded.remove(id);
    }
    rebuild();
}

bool Journal::allExpanded() const
{
    if (m_visible.isEmpty())
        return false;
    for (int index : m_visible) {
        if (!m_expanded.contains(m_documents.at(index).id))
            return false;
    }
    return true;
}

void Journal::select(qint64 docId, int line)
{
    m_selectedId = docId;
    m_selectedLine = line;
    dropHiddenSelection();
}

const Document *Journal::selectedDocument() const
{
    if (m_selectedId == 0)
        return nullptr;
    const auto it = m_indexOf.constFind(m_selectedId);
    if (it != m_indexOf.constEnd())
        return &m_documents.at(*it);
    return m_outside && m_outside->id == m_selectedId ? &*m_outside : nullptr;
}

const EntryLine *Journal::selectedEntry() const
{
    const Document *document = selectedDocument();
    if (!document || document->lines.isEmpty())
        return nullptr;
    if (m_selectedLine >= 0 && m_selectedLine < document->lines.size())
        return &document->lines.at(m_selectedLine);
    return &document->lines.first();
}

bool Journal::selectionIsDraft() const
{
    const Document *document = selectedDocument();
    return document && !document->posted;
}

bool Journal::selectionCanStorno() const
{
    const Document *document = selectedDocument();
    return document && document->posted && !document->reversed && document->stornoOf == 0;
}

bool Journal::selectionCanClone() const
{
    const Document *document = selectedDocument();
    return document && document->stornoOf == 0;
}

QString Journal::selectionReference() const
{
    const Document *document = selectedDocument();
    return document ? document->reference() : QString();
}

QString Journal::selectedDebit() const
{
    const EntryLine *line = selectedEntry();
    return line ? line->debit : QString();
}

QString Journal::selectedCredit() const
{
    const EntryLine *line = selectedEntry();
    return line ? line->credit : QString();
}

qint64 Journal::firstDocumentId() const
{
    return m_visible.isEmpty() ? 0 : m_documents.at(m_visible.first()).id;
}

int Journal::rowOf(qint64 docId, int line) const
{
    const auto it = m_indexOf.constFind(docId);
    if (it == m_indexOf.constEnd())
        return -1;
    // Rows follow the documents' order, so the document's row is found by
    // bisection over the document indexes.
    int low = 0;
    int high = int(m_rows.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        const Row &row = m_rows.at(middle);
        if (row.document < *it || (row.document == *it && row.line < line))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_rows.size() && m_rows.at(low).document == *it && m_rows.at(low).line == line)
        return low;
    return -1;
}

std::pair<qint64, int> Journal::keyOf(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {0, -1};
    const Row &r = m_rows.at(row);
    return {m_documents.at(r.document).id, r.line};
}

std::pair<QString, QString> Journal::statusOf(const Document &document)
{
    if (!document.posted)
        return {QStringLiteral("Чернова"), QStringLiteral("draft")};
    if (document.reversed)
        return {QStringLiteral("Сторниран"), QStringLiteral("reversed")};
    if (document.typeCode == QStringLiteral("СТ"))
        return {QStringLiteral("Сторно"), QStringLiteral("storno")};
    return {QStringLiteral("Осчетоводен"), QStringLiteral("posted")};
}

QVariant Journal::value(int row, JournalRole role) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row &r = m_rows.at(row);
    const Document &document = m_documents.at(r.document);
    const bool isDocument = r.line < 0;
    switch (role) {
    case JournalRole::IsDocument:
        return isDocument;
    case JournalRole::DocId:
        return document.id;
    case JournalRole::Line:
        return r.line;
    case JournalRole::NumberLabel:
        return isDocument ? QString::number(r.ordinal)
                          : QStringLiteral("%1.%2").arg(r.ordinal).arg(r.line + 1);
    case JournalRole::Selected:
        return document.id == m_selectedId && r.line == m_selectedLine;
    default:
        break;
    }
    if (isDocument) {
        switch (role) {
        case JournalRole::Date:
            return document.date.toString(QStringLiteral("dd.MM.yyyy"));
        case JournalRole::Title:
            return documentTitle(document.typeCode);
        case JournalRole::DocNumber:
            return document.number.isEmpty() ? QStringLiteral("без номер")
                                             : QStringLiteral("№ ") + document.number;
        case JournalRole::Partner:
            return document.partnerName;
        case JournalRole::Basis:
            return document.basis;
        case JournalRole::Status:
            return statusOf(document).first;
        case JournalRole::StatusKey:
            return statusOf(document).second;
        case JournalRole::Total:
            return document.total().toString();
        case JournalRole::Expanded:
            return m_expanded.contains(document.id);
        default:
            return {};
        }
    }
    const EntryLine &line = document.lines.at(r.line);
    switch (role) {
    case JournalRole::Note:
        return line.note;
    case JournalRole::Debit:
        return line.debit;
    case JournalRole::DebitName:
        return m_accountNames.value(line.debit);
    case JournalRole::Credit:
        return line.credit;
    case JournalRole::CreditName:
        return m_accountNames.value(line.credit);
    case JournalRole::Amount:
        return line.amount.toString();
    default:
        return {};
    }
}

bool Journal::matches(int index) const
{
    const Document &document = m_documents.at(index);
    if (m_query.words.isEmpty())
        return m_query.matches(document, QString(), m_foldedWords);
    // Made once, the first time a search with words looks at the document.
    QString &text = m_searchTexts[index];
    if (text.isNull())
        text = DocumentQuery::foldedSearchText(document);
    return m_query.matches(document, text, m_foldedWords);
}

void Journal::rebuild(bool amongVisible)
{
    QList<int> candidates;
    if (amongVisible)
        candidates.swap(m_visible);
    m_visible.clear();
    m_rows.clear();
    m_visible.reserve(amongVisible ? candidates.size() : m_documents.size());
    m_rows.reserve(m_visible.capacity() * (m_expanded.isEmpty() ? 1 : 4));
    int ordinal = m_ordinalBase;
    const int count = amongVisible ? int(candidates.size()) : int(m_documents.size());
    for (int k = 0; k < count; ++k) {
        const int j = amongVisible ? candidates.at(k) : k;
        if (!matches(j))
            continue;
        m_visible.append(j);
        ++ordinal;
        m_rows.append(Row{j, -1, ordinal});
        const Document &document = m_documents.at(j);
        if (m_expanded.contains(document.id)) {
            for (int line = 0; line < document.lines.size(); ++line)
                m_rows.append(Row{j, line, ordinal});
        }
    }
    m_ordinal = ordinal;
    // What the user sees is what the commands act on: a selected document
    // the search now hides is no longer selected.
    dropHiddenSelection();
}

void Journal::appendRows(int first)
{
    for (int j = first; j < m_documents.size(); ++j) {
        if (!matches(j))
            continue;
        m_visible.append(j);
        ++m_ordinal;
        m_rows.append(Row{j, -1, m_ordinal});
        const Document &document = m_documents.at(j);
        if (m_expanded.contains(document.id)) {
            for (int line = 0; line < document.lines.size(); ++line)
                m_rows.append(Row{j, line, m_ordinal});
        }
    }
}

} // namespace tolmo::views
