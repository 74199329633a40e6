#include "views/documents/JournalSearch.h"

#include "data/Database.h"

#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include <utility>

namespace tolmo::views {

JournalSearch::JournalSearch(Found found)
    : m_found(std::move(found))
{
}

JournalSearch::~JournalSearch()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_quit = true;
        m_asked.reset();
        if (m_stop)
            m_stop->stop();
        m_changed.wakeAll();
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

quint64 JournalSearch::start(JournalSearchAsked asked)
{
    const quint64 generation = ++m_generation;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_stop)
            m_stop->stop();
        m_stop = std::make_shared<ReadingStop>();
        m_asked = std::move(asked);
        m_askedGeneration = generation;
        m_release = false;
        m_changed.wakeAll();
    }
    if (!m_thread) {
        m_thread = QThread::create([this] { run(); });
        m_thread->start();
    }
    return generation;
}

void JournalSearch::callOff()
{
    ++m_generation;
    const QMutexLocker lock(&m_mutex);
    m_asked.reset();
    if (m_stop)
        m_stop->stop();
}

void JournalSearch::release()
{
    const QMutexLocker lock(&m_mutex);
    m_release = true;
    m_changed.wakeAll();
}

void JournalSearch::close()
{
    callOff();
    QMutexLocker lock(&m_mutex);
    m_release = true;
    m_changed.wakeAll();
    while (m_running || m_open)
        m_changed.wait(&m_mutex);
}

void JournalSearch::wait()
{
    QMutexLocker lock(&m_mutex);
    while (m_asked || m_running)
        m_changed.wait(&m_mutex);
}

void JournalSearch::run()
{
    std::unique_ptr<Database> db;
    QString path;
    QMutexLocker lock(&m_mutex);
    while (!m_quit) {
        if (!m_asked) {
            // Idle: the thread and its connection wait for the next search,
            // warm, until the company is let go (release() or close()).
            if (!m_release)
                m_changed.wait(&m_mutex);
            if (m_quit)
                break;
            if (!m_asked && m_release) {
                m_release = false;
                lock.unlock();
                db.reset();
                lock.relock();
                m_open = false;
                m_changed.wakeAll();
            }
            continue;
        }
        JournalSearchAsked asked = std::move(*m_asked);
        m_asked.reset();
        const quint64 generation = m_askedGeneration;
        const std::shared_ptr<ReadingStop> stop = m_stop;
        m_running = true;
        lock.unlock();

        JournalSearchFound result;
        result.generation = generation;
        result.text = asked.text;
        result.range = asked.range;
        result.start = asked.start;
        try {
            if (db && (path != asked.path || db->asItStands != asked.asItStands))
                db.reset();
            if (!db) {
                // Read-only, as the notices are counted beside the window:
                // the log lets it read while the window's connection
                // writes, and every statement sees what was committed
                // before it began.
                db = Database::openReaderLike(asked.path, asked.asItStands);
                // A search that finds little reads much of the year: the
                // pages it reads stay with this connection for the next
                // keystroke rather than being read from the file again.
                db->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
                path = asked.path;
                const QMutexLocker opened(&m_mutex);
                m_open = true;
            }
            stop->attach(*db);
            // Let go before the connection closes, however this ends.
            const auto detach = qScopeGuard([&stop] { stop->detach(); });
            result.read =
                Journal::readWindow(*db, asked.range, asked.query, asked.documents, asked.start, stop->flag(),
                                              &result.error);
        } catch (const DbError &e) {
            db.reset();
            result.unread = true;
            result.error = e.message;
        } catch (const std::exception &e) {
            db.reset();
            result.unread = true;
            result.error = QString::fromLocal8Bit(e.what());
        }
        // A search called off leaves nothing of its own behind. The
        // connection it interrupted is used again only if it reads: a
        // statement left open on it would keep the interruption on.
        if (!stop->stopped()) {
            m_found(std::move(result));
        } else if (db) {
            try {
                db->scalar(QStringLiteral("SELECT 1"));
            } catch (const DbError &) {
                db.reset();
            }
        }

        lock.relock();
        m_running = false;
        m_changed.wakeAll();
    }
    lock.unlock();
    db.reset();
}

} // namespace tolmo::views
