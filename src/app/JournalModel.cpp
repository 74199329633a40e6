#include "JournalModel.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"

#include <QTimer>

#include <utility>

using tolmo::views::Journal;
using tolmo::views::JournalRead;
using tolmo::views::JournalRole;

namespace {

// A page is far more than a window shows, and reads in a few milliseconds.
std::atomic<int> journalPage{300};
constexpr int windowPages = tolmo::views::Journal::windowPages;

const tolmo::Database *journalDatabase()
{
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    return db && app->rights().contains(QStringLiteral("ops.view")) ? db : nullptr;
}

} // namespace

JournalModel::JournalModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (AppController *app = AppController::instance()) {
        connect(app, &AppController::documentsChanged, this, &JournalModel::scheduleReload);
        // Another company's documents, or a user's who has left, never stay
        // in memory until the journal is next shown.
        connect(app, &AppController::companyChanged, this, [this] {
            forget();
            // Another file may well take a reading beside the window.
            m_besideFailed = false;
            scheduleReload();
        });
        // The search's connection closes before the company's, which then
        // is the file's last and takes its log and index away with it.
        connect(app, &AppController::companyClosing, this, [this] {
            if (m_search)
                m_search->close();
        });
        connect(app, &AppController::sessionChanged, this, [this] {
            if (!journalDatabase())
                forget();
            scheduleReload();
        });
        if (app->heldUntilFirstFrame()) {
            scheduleReload();
            return;
        }
    }
    reload();
}

JournalModel::~JournalModel()
{
    // Its readings post to this model: they end before it goes.
    m_search.reset();
}

void JournalModel::setFirstPage(int documents)
{
    journalPage = qMax(1, documents);
}

int JournalModel::firstPage()
{
    return journalPage;
}

int JournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_journal.rowCount();
}

bool JournalModel::canFetchMore(const QModelIndex &parent) const
{
    // The rows shown are those of the text before: no more of them while
    // the new text is read, or while a reading waits to start (a text typed
    // for another tab's list): a page read now would be of the new text and
    // leave the rows shown filtered by it.
    return !parent.isValid() && !m_searching && !m_stale && m_journal.canFetchMore();
}

void JournalModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        fetchPage(false);
}

void JournalModel::fetchRowsAbove()
{
    if (!m_searching && !m_stale && m_journal.canFetchAbove())
        fetchPage(true);
}

void JournalModel::fetchPage(bool above)
{
    const auto fetch = [this, above] {
        const tolmo::Database *db = journalDatabase();
        if (!db)
            return;
        QString error;
        tolmo::views::JournalRead page =
            above ? m_journal.readAbove(*db, firstPage(), &error) : m_journal.readMore(*db, firstPage(), &error);
        if (!error.isEmpty())
            qWarning("Cannot load journal: %s", qUtf8Printable(error));
        const int added = m_journal.rowsAdded(page);
        const int first = above ? 0 : m_journal.rowCount();
        if (added > 0)
            beginInsertRows(QModelIndex(), first, first + added - 1);
        if (above)
            m_journal.prepend(std::move(page));
        else
            m_journal.append(std::move(page));
        if (added > 0)
            endInsertRows();
        // The pages far from what the view shows, on the other side, go;
        // they are read again as the view comes back to them.
        const int over = int(m_journal.documents().size()) - windowPages * firstPage();
        const int dropped = over <= 0 ? 0 : above ? m_journal.rowsBelow(over) : m_journal.rowsAbove(over);
        const int from = above ? m_journal.rowCount() - dropped : 0;
        if (dropped > 0)
            beginRemoveRows(QModelIndex(), from, from + dropped - 1);
        if (over > 0 && above)
            m_journal.dropBelow(over);
        else if (over > 0)
            m_journal.dropAbove(over);
        if (dropped > 0)
            endRemoveRows();
        if (over > 0)
            m_journal.findSelection(*db);
        if (added > 0 || dropped > 0)
            Q_EMIT layoutRebuilt();
    };
    if (AppController *app = AppController::instance())
        guardedVoid(*app, fetch);
    else
        fetch();
}

QVariant JournalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    const int which = role - (Qt::UserRole + 1);
    if (which < 0 || which >= int(JournalRole::Count))
        return {};
    return m_journal.value(index.row(), JournalRole(which));
}

QHash<int, QByteArray> JournalModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < int(JournalRole::Count); ++i)
        names.insert(Qt::UserRole + 1 + i, QByteArray(tolmo::views::journalRoleName(JournalRole(i))));
    return names;
}

void JournalModel::setFilter(const QString &text)
{
    if (text == filter())
        return;
    // A text that asks for another reading is read beside the window: the
    // rows shown stay until its own arrive.
    if (!m_besideFailed && m_active && m_journal.readsAgain(text)) {
        const QString before = std::exchange(m_searchText, text);
        const bool wasSearching = m_searching;
        const bool wasInPlace = std::exchange(m_inPlace, false);
        m_searching = true;
        if (searchBeside()) {
            if (!wasSearching)
                Q_EMIT searchingChanged();
            Q_EMIT filterChanged();
            return;
        }
        m_searchText = before;
        m_searching = wasSearching;
        m_inPlace = wasInPlace;
    }
    endSearch();
    if (text == m_journal.filter()) {
        Q_EMIT filterChanged();
        return;
    }
    // The same dates filter the loaded documents again; other dates read
    // the database.
    beginRebuild();
    const bool readingChanged = m_journal.setFilter(text);
    // The rows shown wait for the new text's reading: the view, reset,
    // reads no page of its own meanwhile.
    if (readingChanged)
        m_stale = true;
    endResetModel();
    Q_EMIT filterChanged();
    if (readingChanged) {
        // Another search starts at the top of what it finds. A journal not
        // shown (the text was typed for another tab's list) reads it once
        // it is shown.
        m_fromTop = true;
        if (m_active)
            reload();
        else
            scheduleReload();
    } else {
        rebuilt();
    }
    Q_EMIT selectionChanged();
}

void JournalModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (m_active && m_stale)
        scheduleReload();
}

void JournalModel::scheduleReload()
{
    m_stale = true;
    if (!m_active || m_scheduled)
        return;
    m_scheduled = true;
    // The first frame of the window does not wait for the journal's first
    // page: the reading starts once the window has drawn itself.
    AppController *app = AppController::instance();
    if (app && app->heldUntilFirstFrame()) {
        if (!m_waiting) {
            m_waiting = true;
            Q_EMIT waitingChanged();
        }
        connect(
            app, &AppController::firstFrameOut, this,
            [this] {
                m_scheduled = false;
                scheduleReload();
            },
            Qt::SingleShotConnection);
        return;
    }
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_active && m_stale)
            reload();
    });
}

bool JournalModel::searchBeside()
{
    const AppController *app = AppController::instance();
    const tolmo::Database *db = journalDatabase();
    if (!app || !db || db->path.isEmpty() || db->path == QLatin1String(":memory:"))
        return false;
    if (!m_search) {
        m_search = std::make_unique<tolmo::views::JournalSearch>([this](tolmo::views::JournalSearchFound found) {
            QMetaObject::invokeMethod(
                this, [this, found = std::move(found)]() mutable { searchFound(std::move(found)); },
                Qt::QueuedConnection);
        });
    }
    tolmo::views::JournalSearchAsked asked;
    asked.path = db->path;
    asked.asItStands = db->asItStands;
    asked.text = m_searchText;
    asked.query = tolmo::DocumentQuery::parse(m_searchText);
    asked.range = tolmo::views::journalRange(asked.query, app->periodStart);
    asked.documents = firstPage();
    if (m_inPlace) {
        // The window the view stands in, as a reload on this thread reads it.
        asked.start = m_journal.windowStart();
        asked.documents = qMax(firstPage(), int(m_journal.documents().size()));
    }
    m_search->start(std::move(asked));
    return true;
}

void JournalModel::searchFound(tolmo::views::JournalSearchFound found)
{
    // A search called off, or one for a text typed over since: dropped.
    if (!m_searching || !m_search || found.generation != m_search->generation() || found.text != m_searchText)
        return;
    const auto take = [this, &found] {
        const tolmo::Database *db = journalDatabase();
        if (found.unread || !db) {
            // The file could not be read beside the window (a folder that
            // takes no side files, say): read here, as for a company in
            // memory, from now on.
            if (found.unread) {
                qWarning("Cannot search the journal beside the window: %s", qUtf8Printable(found.error));
                m_besideFailed = true;
            }
            endSearch();
            setFilter(found.text);
            return;
        }
        m_searching = false;
        m_changedMeanwhile = false;
        const bool inPlace = std::exchange(m_inPlace, false);
        // Another search starts at the top of what it finds: the view
        // keeps no row in place across it. The same search read again
        // after a change keeps the rows the view shows in place.
        if (inPlace)
            beginRebuild();
        else
            beginResetModel();
        m_journal.setFilter(found.text);
        m_journal.takeWindow(found.range, found.start, std::move(found.read));
        m_journal.findSelection(*db);
        endResetModel();
        if (!found.error.isEmpty())
            qWarning("Cannot load journal: %s", qUtf8Printable(found.error));
        rebuilt();
        if (!inPlace)
            Q_EMIT searchArrived();
        Q_EMIT searchingChanged();
        Q_EMIT selectionChanged();
    };
    if (AppController *app = AppController::instance())
        guardedVoid(*app, take);
    else
        take();
}

void JournalModel::endSearch()
{
    if (!m_searching)
        return;
    if (m_search)
        m_search->callOff();
    m_searching = false;
    m_inPlace = false;
    Q_EMIT searchingChanged();
    // The rows shown were read before a change that the search called off
    // was to bring: they are read again.
    if (std::exchange(m_changedMeanwhile, false))
        scheduleReload();
}

void JournalModel::reload()
{
    m_stale = false;
    // A change while the search text is read: the search starts again, and
    // its rows come with the change.
    if (m_searching && m_active && journalDatabase() && searchBeside()) {
        m_changedMeanwhile = true;
        if (std::exchange(m_waiting, false))
            Q_EMIT waitingChanged();
        return;
    }
    // A search shown is read again beside the window too, as is one typed
    // while the journal was not shown: finding its rows may take the whole
    // year. The rows shown stay until the new ones arrive, in place unless
    // the search starts at the top.
    if (!m_searching && !m_besideFailed && m_active && m_journal.readsFar()) {
        m_searchText = m_journal.filter();
        m_inPlace = !m_fromTop;
        m_searching = true;
        if (searchBeside()) {
            m_fromTop = false;
            m_changedMeanwhile = true;
            if (std::exchange(m_waiting, false))
                Q_EMIT waitingChanged();
            Q_EMIT searchingChanged();
            return;
        }
        m_searching = false;
        m_inPlace = false;
    }
    if (std::exchange(m_waiting, false))
        Q_EMIT waitingChanged();
    // Nothing here may throw into the window: a failed read becomes a warning
    // and an emptier journal, anything else a toast.
    AppController *app = AppController::instance();
    if (!app) {
        loadNow();
        return;
    }
    guardedVoid(*app, [this] { loadNow(); });
}

void JournalModel::loadNow()
{
    if (!journalDatabase())
        m_fromTop = false;
    const AppController *app = AppController::instance();
    const tolmo::Database *db = journalDatabase();
    if (!db) {
        forget();
        return;
    }
    // A reload after a change reads the window the user had scrolled to
    // again, so that the rows in view are there again and stay in view.
    const bool fromTop = std::exchange(m_fromTop, false);
    const int depth = fromTop ? firstPage() : qMax(firstPage(), int(m_journal.documents().size()));
    const tolmo::views::JournalRange range = tolmo::views::journalRange(m_journal.query(), app->periodStart);
    const tolmo::JournalCursor start = fromTop ? tolmo::JournalCursor{} : m_journal.windowStart();
    beginRebuild();
    const QString error = m_journal.load(*db, range, depth, start);
    endResetModel();
    if (!error.isEmpty())
        qWarning("Cannot load journal: %s", qUtf8Printable(error));
    rebuilt();
    Q_EMIT selectionChanged();
}

void JournalModel::forget()
{
    // Another company's search never arrives here; its text is the
    // journal's for the next reading.
    const bool searched = m_searching;
    endSearch();
    if (m_search)
        m_search->release();
    if (!searched && m_journal.rowCount() == 0 && m_journal.documentCount() == 0)
        return;
    beginRebuild();
    m_journal.replace({}, {});
    if (searched)
        m_journal.setFilter(m_searchText);
    endResetModel();
    rebuilt();
    Q_EMIT selectionChanged();
}

void JournalModel::beginRebuild()
{
    Q_EMIT aboutToRebuild();
    beginResetModel();
}

void JournalModel::rebuilt()
{
    Q_EMIT layoutRebuilt();
    Q_EMIT expansionChanged();
}

void JournalModel::toggle(qint64 docId)
{
    beginRebuild();
    m_journal.toggle(docId);
    endResetModel();
    rebuilt();
    Q_EMIT selectionChanged();
}

void JournalModel::select(qint64 docId, int line)
{
    m_journal.select(docId, line);
    // A document further down than the rows read stays at hand for the
    // commands of the selection.
    if (const tolmo::Database *db = journalDatabase())
        m_journal.findSelection(*db);
    if (m_journal.rowCount() > 0) {
        const int selectedRole = Qt::UserRole + 1 + int(JournalRole::Selected);
        Q_EMIT dataChanged(index(0), index(m_journal.rowCount() - 1), {selectedRole});
    }
    Q_EMIT selectionChanged();
}

void JournalModel::setAllExpanded(bool expanded)
{
    beginRebuild();
    m_journal.setAllExpanded(expanded);
    endResetModel();
    rebuilt();
}

qint64 JournalModel::selectedEntryId() const
{
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db || m_journal.selectedId() <= 0 || m_journal.selectedLine() < 0)
        return 0;
    try {
        return db->scalar(QStringLiteral("SELECT id FROM entries WHERE document_id = ? AND line_no = ?"),
                          {m_journal.selectedId(), m_journal.selectedLine() + 1})
            .toLongLong();
    } catch (const tolmo::DbError &) {
        return 0;
    }
}
