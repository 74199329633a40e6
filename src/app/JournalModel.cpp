#include "JournalModel.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"

#include <QTimer>

using tolmo::views::Journal;
using tolmo::views::JournalRole;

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
    const bool datesChanged = m_journal.setFilter(text);
    endResetModel();
    Q_EMIT filterChanged();
    if (datesChanged)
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

void JournalModel::loadNow()
{
    QList<tolmo::Document> documents;
    QHash<QString, QString> names;
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (db && app->rights().contains(QStringLiteral("ops.view"))) {
        const tolmo::views::JournalRange range = tolmo::views::journalRange(m_journal.query(), app->periodStart);
        tolmo::views::JournalRead read = tolmo::views::readJournal(*db, range.from, range.to);
        if (!read.error.isEmpty())
            qWarning("Cannot load journal: %s", qUtf8Printable(read.error));
        documents = std::move(read.documents);
        names = std::move(read.accountNames);
    }
    beginRebuild();
    m_journal.replace(std::move(documents), std::move(names));
    endResetModel();
    rebuilt();
    Q_EMIT selectionChanged();
}

void JournalModel::forget()
{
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
