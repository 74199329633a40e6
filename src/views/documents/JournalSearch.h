#pragma once

#include "data/JournalReader.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace tolmo::views {

// What a search of the journal asks for: the company file, the text typed
// with its query and range, and how many documents to read.
struct JournalSearchAsked {
    QString path;
    bool asItStands = false; // read the way the window's connection reads it
    QString text;
    DocumentQuery query;
    JournalRange range;
    int documents = 0;
    // Where the reading starts: past the top for the window a reload
    // reads again.
    JournalCursor start;
};

// What a search brought: the reading for Journal::takeWindow (from the top
// of the range), or `unread` when the file could not be opened beside the
// window; then the window reads it itself.
struct JournalSearchFound {
    quint64 generation = 0;
    QString text;
    JournalRange range;
    JournalCursor start;
    JournalRead read;
    QString error;
    bool unread = false;
};

// The journal's search away from the window's thread: the searches read on
// a thread and a read-only connection of their own, so that typing never
// waits for a search that reads the whole year to find nothing. A new
// search calls off the one under way, whose statement is interrupted at
// once; only the latest search is handed on. `found` runs on the search's
// thread: it must pass the reading on to the window's thread, which drops
// it unless its generation is still the latest (generation()).
//
// One thread reads every search of a company, on one connection that stays
// open and keeps its pages from one search to the next (opening one reads
// the whole schema, more than a page of the journal costs, and its cache
// starts cold), until the company is let go: release() closes it once no
// search runs, close() at once.
class JournalSearch {
public:
    using Found = std::function<void(JournalSearchFound)>;
    // The page cache of the search's connection, in KiB.
    static constexpr int cacheKiB = 32768;

    explicit JournalSearch(Found found);
    ~JournalSearch(); // calls off the search and waits for the thread
    JournalSearch(const JournalSearch &) = delete;
    JournalSearch &operator=(const JournalSearch &) = delete;

    // Starts a search, calling off the one under way; returns its generation.
    quint64 start(JournalSearchAsked asked);
    // Calls off the search under way or waiting: none of them is handed on.
    void callOff();
    quint64 generation() const { return m_generation; }
    // Closes the connection once no search runs.
    void release();
    // Calls off any search and returns once the connection is closed: the
    // company's file is about to close, and a reader left last would keep
    // the log and its index beside it.
    void close();
    // Waits until no search runs or waits to run.
    void wait();

private:
    void run();

    Found m_found;
    QThread *m_thread = nullptr;
    quint64 m_generation = 0;

    // Shared with the thread, under the mutex.
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::optional<JournalSearchAsked> m_asked;
    quint64 m_askedGeneration = 0;
    std::shared_ptr<ReadingStop> m_stop; // of the search asked or running
    bool m_running = false;
    bool m_open = false; // the thread holds a connection
    bool m_release = false;
    bool m_quit = false;
};

} // namespace tolmo::views
