#pragma once

#include "data/Document.h"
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
    // them as it takes the documents.
    QList<QString> searchTexts;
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
    // previous one (other dates, or the drafts alone where it did not), so
    // that the caller must read the database again; otherwise the rows are
    // already filtered anew in memory.
    bool setFilter(const QString &text);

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
    bool matches(int index) const;

    QList<Document> m_documents;
    QList<QString> m_searchTexts; // case-folded, one per document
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
};

} // namespace views
} // namespace tolmo
