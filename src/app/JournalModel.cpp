#include "JournalModel.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

using tolmo::views::Journal;
using tolmo::views::JournalRead;
using tolmo::views::JournalRole;

namespace {

// A page is far more than a window shows, and reads in a few milliseconds.
std::atomic<int> journalFirstPage{300};

// While the window has not drawn itself yet: the models whose rest waits.
bool journalRestHeld = false;
QList<QPointer<JournalModel>> &journalsHeld()
{
    static QList<QPointer<JournalModel>> models;
    return models;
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
            scheduleReload();
        });
        connect(app, &AppController::sessionChanged, this, [this] {
            const AppController *controller = AppController::instance();
            if (!controller || !controller->database()
                || !controller->rights().contains(QStringLiteral("ops.view")))
                forget();
            scheduleReload();
        });
    }
    reload();
}

JournalModel::~JournalModel()
{
    callOffReadings();
    for (const Reading &reading : m_readings) {
        reading.thread->wait();
        delete reading.thread;
    }
}

void JournalModel::setFirstPage(int documents)
{
    journalFirstPage = qMax(0, documents);
}

int JournalModel::firstPage()
{
    return journalFirstPage;
}

void JournalModel::holdRestUntilReleased()
{
    journalRestHeld = true;
}

void JournalModel::releaseRest()
{
    journalRestHeld = false;
    const QList<QPointer<JournalModel>> held = std::exchange(journalsHeld(), {});
    for (const QPointer<JournalModel> &model : held) {
        if (model && model->m_heldRest)
            std::exchange(model->m_heldRest, {})();
    }
}

int JournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_journal.rowCount();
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
    if (text == m_journal.filter())
        return;
    // The same dates filter the loaded documents again; other dates read
    // the database.
    beginRebuild();
    const bool readingChanged = m_journal.setFilter(text);
    endResetModel();
    Q_EMIT filterChanged();
    if (readingChanged)
        reload();
    else
        rebuilt();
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
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_active && m_stale)
            reload();
    });
}

void JournalModel::reload()
{
    m_stale = false;
    // Nothing here may throw into the window: a failed read becomes a warning
    // and an emptier journal, anything else a toast.
    AppController *app = AppController::instance();
    if (!app) {
        loadNow();
        return;
    }
    guardedVoid(*app, [this] { loadNow(); });
}

void JournalModel::loadNow(bool wholeRange)
{
    callOffReadings();
    JournalRead read;
    QString restPath;
    tolmo::views::JournalRange range;
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (db && app->rights().contains(QStringLiteral("ops.view"))) {
        range = tolmo::views::journalRange(m_journal.query(), app->periodStart);
        // A company in memory has no file that a second connection could read.
        const int page = wholeRange || db->path == QLatin1String(":memory:") ? -1 : firstPage();
        read = tolmo::views::readJournal(*db, range, page < 0 ? -1 : page + 1);
        if (!read.error.isEmpty())
            qWarning("Cannot load journal: %s", qUtf8Printable(read.error));
        else if (page >= 0 && read.documents.size() > page) {
            read.documents.resize(page);
            restPath = db->path;
        }
    }
    takeReading(std::move(read));
    setLoading(!restPath.isEmpty());
    if (!restPath.isEmpty())
        readRestBeside(restPath, range);
}

void JournalModel::takeReading(JournalRead read)
{
    beginRebuild();
    m_journal.replace(std::move(read));
    endResetModel();
    rebuilt();
    Q_EMIT selectionChanged();
}

void JournalModel::readRestBeside(const QString &path, const tolmo::views::JournalRange &range)
{
    if (journalRestHeld) {
        const quint64 generation = m_generation;
        m_heldRest = [this, generation, path, range] {
            if (generation == m_generation)
                startRestReading(path, range);
        };
        if (!journalsHeld().contains(this))
            journalsHeld().append(this);
        return;
    }
    startRestReading(path, range);
}

void JournalModel::startRestReading(const QString &path, const tolmo::views::JournalRange &range)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = m_generation;
    QThread *thread = QThread::create([this, cancel, generation, path, range] {
        auto read = std::make_shared<JournalRead>();
        try {
            auto db = tolmo::Database::openReadOnly(path);
            *read = tolmo::views::readJournal(*db, range, -1, cancel.get());
        } catch (const tolmo::DbError &e) {
            read->error = e.message;
        }
        if (cancel->load())
            return;
        if (read->error.isEmpty())
            tolmo::views::foldJournalSearchTexts(*read);
        // The model waits for this thread before it goes, so it is there to
        // take the reading; a reading called off meanwhile is dropped there.
        QMetaObject::invokeMethod(
            this, [this, generation, read] { restArrived(generation, std::move(*read)); }, Qt::QueuedConnection);
    });
    m_readings.push_back({thread, cancel});
    connect(thread, &QThread::finished, this, [this, thread] {
        for (auto it = m_readings.begin(); it != m_readings.end(); ++it) {
            if (it->thread == thread) {
                m_readings.erase(it);
                break;
            }
        }
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
}

void JournalModel::restArrived(quint64 generation, JournalRead read)
{
    if (generation != m_generation)
        return;
    AppController *app = AppController::instance();
    const auto take = [this, &read] {
        if (!read.error.isEmpty()) {
            // The file could not be read beside the window: the whole range
            // is read here instead, as it is for a company in memory.
            qWarning("Cannot load the rest of the journal beside the window: %s", qUtf8Printable(read.error));
            loadNow(true);
            return;
        }
        takeReading(std::move(read));
        setLoading(false);
    };
    if (app)
        guardedVoid(*app, take);
    else
        take();
}

void JournalModel::callOffReadings()
{
    ++m_generation;
    for (const Reading &reading : m_readings)
        reading.cancel->store(true);
}

void JournalModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void JournalModel::forget()
{
    callOffReadings();
    setLoading(false);
    if (m_journal.rowCount() == 0 && m_journal.documentCount() == 0)
        return;
    beginRebuild();
    m_journal.replace({}, {});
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
