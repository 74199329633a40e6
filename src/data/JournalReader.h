#pragma once

#include "data/Document.h"

#include <QDate>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>

#include <atomic>

struct sqlite3;

namespace tolmo {
class Database;

// The documents dated in a range (an invalid date leaves that side open),
// in date and id order, each with its entry lines in line order: what the
// journal of the operations tab lists and searches. A line carries its
// accounts, amount and note only (no partner, quantity, currency or
// analytic values); documents have no item lines or requisites. A year of a busy
// company holds hundreds of thousands of lines, so they are read by two
// statements in the same order straight from SQLite and merged in one
// pass (SqlRows), with the repeated texts (codes, names, notes) shared
// rather than copied. A failed statement throws DbError.
//
// With `which` drafts, the drafts of the range alone, read through their
// own small index: a company keeps a few among a hundred thousand posted
// documents, so even those of every date are read at once.
//
// With `limit` zero or more, only the first that many documents of the
// range, with their lines: what the top of the journal shows at once. A
// reading on another thread can be called off through `cancel`; it then
// throws DbError at its next few thousand rows.
//
// The journal shows a busy year a page at a time: `after` starts the
// reading past a document already shown (by date, then id), and `condition`
// narrows the documents further, an SQL condition over the document `d` and
// its partner `p` with its own bound values (the journal's search).
enum class JournalDocuments { all, drafts };

// Where a paged reading stands: the date and id of the last document read;
// an invalid date before the first. A cursor `backward` stands at the first
// document of those read, and the reading gives the documents just before
// it: the last `limit` of them, still in date and id order.
struct JournalCursor {
    QDate date;
    qint64 id = 0;
    bool backward = false;
};

struct JournalCondition {
    QString sql; // empty: every document
    QVariantList values;
};

QList<Document> readJournalDocuments(const Database &db, const QDate &from, const QDate &to,
                                     JournalDocuments which = JournalDocuments::all, int limit = -1,
                                     const std::atomic<bool> *cancel = nullptr, const JournalCursor &after = {},
                                     const JournalCondition &condition = {});

// How many documents of the range the condition lets through, of those
// before the cursor `before` (backward) when its date is valid.
qint64 countJournalDocuments(const Database &db, const QDate &from, const QDate &to, JournalDocuments which,
                             const JournalCursor &before, const JournalCondition &condition = {});

// Gives the connection the search's SQL functions, so that a search over a
// year is one statement that stops at its first page:
//   folded_contains(text, word)  whether the case-folded text holds the
//                                word, itself already case-folded;
//   document_title(type_code)    the type's title as the journal shows it.
// False where the connection is not the SQLite this program links; a
// condition must then leave them out.
bool addJournalSearchFunctions(const Database &db);

// Calls off a reading on a connection of its own from another thread: the
// flag is raised for the readers that ask it, and the statement running on
// the connection is interrupted (its step then fails, and the reading
// throws DbError), as is any statement it starts later while attached.
// The reading's thread attaches its connection once open and detaches it
// before closing it; stop() may come at any moment, before, during or
// after.
class ReadingStop {
public:
    void attach(const Database &db);
    void detach();
    void stop();
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    const std::atomic<bool> *flag() const { return &m_stopped; }

private:
    QMutex m_mutex;
    sqlite3 *m_connection = nullptr;
    std::atomic<bool> m_stopped{false};
};

} // namespace tolmo
