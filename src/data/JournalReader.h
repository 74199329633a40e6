#pragma once

#include "data/Document.h"

#include <QDate>
#include <QList>

#include <atomic>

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
enum class JournalDocuments { all, drafts };
QList<Document> readJournalDocuments(const Database &db, const QDate &from, const QDate &to,
                                     JournalDocuments which = JournalDocuments::all, int limit = -1,
                                     const std::atomic<bool> *cancel = nullptr);

} // namespace tolmo
