#pragma once

#include "data/Document.h"
#include "data/JournalReader.h"
#include "services/documents/DocumentQuery.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <atomic>
#include <optional>

namespace tolmo {
class Database;

namespace views {

// The values of a journal row, in the order of the list model's roles.
enum class JournalRole : int {
    IsDocument,
    DocId,
    Line,
    NumberLabel,
    Date,
    Title,
    DocNumber,
    Partner,
    Basis,
    Status,
    StatusKey,
    Total,
    Expanded,
    Selected,
    Note,
    Debit,
    DebitName,
    Credit,
    CreditName,
    Amount,
    Count // not a role: the number of roles
};

// The role's name as the window's delegates know it ("isDocument").
const char *journalRoleName(JournalRole role);

// What one reading of the journal brought: the documents of the range with
// their entry lines, the chart's names, and the database's complaint when a
// statement failed (then what was read before the failure is kept).
struct JournalRead {
    QList<Document> documents;
    QHash<QString, QString> accountNames;
    QString error;
    // The search texts of the documents, one each, when made beside the
    // reading (foldJournalSearchTexts); else empty, and the journal makes
    // them as it takes the documents. A reading without words to find
    // leaves each null, and the journal makes it when a search asks.
    QList<QString> searchTexts;
    // Of a paged reading: where it stands after these documents, and
    // whether documents are left past them.
    JournalCursor cursor;
    bool more = false;
    // Of a reading from a start past the top (Journal::readWindow): how
    // many documents above it the search shows, where they were counted;
    // else -1.
    int above = -1;
};

// What the journal reads: the documents dated from `from` to `to` (an
// invalid date leaves the range open at that side), or only the drafts
// among them.
struct JournalRange {
    QDate from;
    QDate to;
    bool drafts = false;

    friend bool operator==(const JournalRange &, const JournalRange &) = default;
};

// The range the journal reads for a search text: the dates the text names,
// else from the first day of the current period on; the drafts of a text
// that asks for them, of every date unless it names some.
JournalRange journalRange(const DocumentQuery &query, const QDate &periodStart);

// The documents of the range in date and id order, three grouped statements
// for the whole range, and the chart's names. Catches DbError into `error`.
// With `limit`, the first documents of the range only; `cancel` calls off a
// reading on another thread (see readJournalDocuments).
JournalRead readJournal(const Database &db, const JournalRange &range, int limit = -1,
                        const std::atomic<bool> *cancel = nullptr);

// The search as one SQL condition over the document `d` and its partner
// `p` (see readJournalDocuments): the words, users and amounts of the
// query; its dates and drafts are the range's. With `functions` false (the
// connection lacks the search functions) the words and users are left to
// the caller, which then tests each document read in memory.
JournalCondition journalCondition(const DocumentQuery &query, bool functions);

// Makes the search texts of a reading, so that a reading done away from the
// window's thread arrives with them and the window only swaps it in.
void foldJournalSearchTexts(JournalRead &read);

// The journal of documents as the operations tab shows it, without Qt
// Quick: the loaded documents, which are expanded into their entry lines,
// the search text that filters them, and the selected document or line. The
// list model of the window is a thin shell around it, and the figures of
// the benchmark drive it directly.
class Journal {
public:
    // ---- reading a page at a time ----
    // The journal of a busy year reads what it shows: the first `documents`
    // documents of the range that the search finds, by one statement that
    // stops there, and more as the user scrolls down to them. Errors of the
    // database come back as its message; the rows read before stay.
    QString load(const Database &db, const JournalRange &range, int documents);
    // The same from `start` on (windowStart()), as a reload after a change
    // reads the window the view stands in again; the places of the
    // documents above it are counted again.
    QString load(const Database &db, const JournalRange &range, int documents, const JournalCursor &start);
    // The two halves of a load, so that the reading may run on another
    // thread with a connection of its own while the window goes on: the
    // reading of the search `query` (which touches no journal), and the
    // journal taking it, its search text set already (setFilter). `cancel`
    // calls the reading off (see readJournalDocuments); the error of a
    // failed statement comes back in `error`, with what was read before.
    static JournalRead readWindow(const Database &db, const JournalRange &range, const DocumentQuery &query,
                                  int documents, const JournalCursor &start, const std::atomic<bool> *cancel,
                                  QString *error);
    void takeWindow(const JournalRange &range, const JournalCursor &start, JournalRead read);
    // Whether documents of the reading are left to read.
    bool canFetchMore() const { return m_more; }
    // Reads the next documents of the reading (at least `documents` among
    // those read, unless the range ends first) without yet showing them.
    JournalRead readMore(const Database &db, int documents, QString *error) const;
    // The rows that appending the reading would add, so that a list model
    // can announce them before append() adds them below the others.
    int rowsAdded(const JournalRead &more) const;
    void append(JournalRead more);
    // ---- the window of pages ----
    // The pages held: the one in view and those the view reaches for as it
    // nears either end.
    static constexpr int windowPages = 3;
    // The journal holds a window of the reading around what the view shows:
    // pages far above are dropped as the view goes down, and read again,
    // from the first document held backward, as it comes back up; pages
    // far below are dropped as it goes up. Every page costs the same
    // wherever it lies in the year, and memory follows what is shown.
    // Whether documents of the reading lie above those held.
    bool canFetchAbove() const { return m_less; }
    // Reads the documents just above those held (at least `documents`
    // among those read, unless the range begins first), without yet
    // showing them; prepend() puts them on top.
    JournalRead readAbove(const Database &db, int documents, QString *error) const;
    void prepend(JournalRead above);
    // The rows of the first (or the last) `documents` documents held, so
    // that a list model can announce their removal before dropAbove() (or
    // dropBelow()) drops them.
    int rowsAbove(int documents) const;
    int rowsBelow(int documents) const;
    void dropAbove(int documents);
    void dropBelow(int documents);
    // Where a reading of the documents held starts, for a reload that
    // reads them again in place: past the document before the first held
    // (a cursor with an invalid date when the window starts at the top).
    JournalCursor windowStart() const;
    // Keeps the selected document at hand when it is not among the rows
    // read, as when a new document lies further down than the user has
    // scrolled: the commands of the selection still reach it. A selection
    // of a document gone from the range is cleared.
    void findSelection(const Database &db);

    // ---- loading ----
    // Takes a new reading: documents seen for the first time are expanded
    // while `expandNew` holds; a selection whose document is gone is
    // cleared. Rebuilds the rows.
    void replace(QList<Document> documents, QHash<QString, QString> accountNames);
    // The same with a reading, taking its search texts when it has them.
    void replace(JournalRead read);

    // ---- the search text ----
    const QString &filter() const { return m_filter; }
    const DocumentQuery &query() const { return m_query; }
    // Stores the text. True when it asks for another reading than the
    // previous one (other dates, or the drafts alone where it did not, or a
    // search over a range not read whole), so that the caller must read the
    // database again; otherwise the rows are already filtered anew in
    // memory.
    bool setFilter(const QString &text);
    // Whether setFilter(text) would ask for another reading, without
    // storing the text.
    bool readsAgain(const QString &text) const;
    // Whether the reading's search tests the documents one by one (words,
    // amounts, users), and may so read the whole range to find a page.
    bool readsFar() const
    {
        return !m_query.words.isEmpty() || !m_query.amounts.isEmpty() || !m_query.users.isEmpty();
    }

    // ---- expansion ----
    void toggle(qint64 docId);
    void setAllExpanded(bool expanded);
    bool allExpanded() const;

    // ---- selection ----
    void select(qint64 docId, int line = -1);
    qint64 selectedId() const { return m_selectedId; }
    int selectedLine() const { return m_selectedLine; }
    // The loaded document of the selection, or null.
    const Document *selectedDocument() const;
    // The selected entry line, else the first line of the selected
    // document; null for a document without lines or none loaded.
    const EntryLine *selectedEntry() const;
    bool selectionIsDraft() const;
    bool selectionCanStorno() const;
    bool selectionCanClone() const;
    QString selectionReference() const;
    QString selectedDebit() const;
    QString selectedCredit() const;

    // ---- rows ----
    int rowCount() const { return int(m_rows.size()); }
    int documentCount() const { return int(m_visible.size()); }
    qint64 firstDocumentId() const;
    // The row of a document (line -1) or of one of its entry lines; -1
    // when it has no row.
    int rowOf(qint64 docId, int line) const;
    // The document id and line of a row; {0, -1} beyond the rows.
    std::pair<qint64, int> keyOf(int row) const;
    QVariant value(int row, JournalRole role) const;

    const QList<Document> &documents() const { return m_documents; }

    // The status of a document row: {text, key}.
    static std::pair<QString, QString> statusOf(const Document &document);

private:
    struct Row {
        int document; // index into m_documents
        int line;     // -1 for the document row
        int ordinal;  // the document's place among the visible ones, from 1
    };

    // Every document, or only those visible now when the search has only
    // grown narrower.
    void rebuild(bool amongVisible = false);
    // Appends the rows of the documents from `first` on.
    void appendRows(int first);
    bool matches(int index) const;
    void dropHiddenSelection();
    // Takes documents in (new ones expanded while expandNew holds).
    void note(const Document &document);
    void take(JournalRead read);
    // The index of each document held, by id, anew.
    void reindex();
    bool readsAgain(const DocumentQuery &next, const QStringList &nextWords) const;

    QList<Document> m_documents;
    // Case-folded, one per document; null until a search with words first
    // asks for it.
    mutable QList<QString> m_searchTexts;
    QHash<qint64, int> m_indexOf; // document id -> index
    QHash<QString, QString> m_accountNames;
    QList<int> m_visible;
    QList<Row> m_rows;
    QSet<qint64> m_expanded;
    QSet<qint64> m_seen;
    bool m_expandNew = true;
    QString m_filter;
    DocumentQuery m_query;
    QStringList m_foldedWords;
    qint64 m_selectedId = 0;
    int m_selectedLine = -1;
    // The selected document when it is not among those read.
    std::optional<Document> m_outside;

    // The paged reading: its range, the search its statement ran with (the
    // loaded documents are those it found), where it stands, and whether
    // documents are left. A reading of documents handed over whole has none.
    JournalRange m_range;
    DocumentQuery m_readQuery;
    bool m_readByQuery = false;
    JournalCursor m_cursor;
    bool m_more = false;
    int m_ordinal = 0; // the visible documents so far
    // Of the window: whether documents of the reading lie above the first
    // held, and how many of them the search shows (the rows' places
    // count on from there).
    bool m_less = false;
    int m_ordinalBase = 0;
};

} // namespace views
} // namespace tolmo
