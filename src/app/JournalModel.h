#pragma once

#include "views/documents/Journal.h"
#include "views/documents/JournalSearch.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The list model of the operations tab's journal: the documents of the
// current period (or of the dates the search names, or the drafts of every
// date for "чернови"), each with its entry lines when expanded, filtered by
// the search text, with one selected document or line. The rows and their
// values are the backend's Journal; this class reads the database through
// the controller and tells the view.
//
// Reloads on the controller's documentsChanged and companyChanged are
// coalesced into one on the next turn of the event loop, and wait while the
// journal is not shown (`active` false) until it is shown again.
//
// A year of a busy company is far more than a window shows: the model reads
// a page of documents (by one statement with the search in it) and the
// next page as the view scrolls down to the end of those read
// (canFetchMore/fetchMore), and holds only a window of pages around what
// the view shows: those far above go as the view goes down and are read
// again as it comes back up (fetchRowsAbove), so that memory and time
// follow what is shown.
//
// A search text that needs the database read again is read beside the
// window (JournalSearch) when the company is a file: the rows shown stay
// until those of the latest text arrive, `searching` meanwhile, and a text
// typed on calls off the search of the one before. A reload asked for
// meanwhile starts the search again, so that it sees the change.
class JournalModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool allExpanded READ allExpanded NOTIFY expansionChanged)
    Q_PROPERTY(int documentCount READ documentCount NOTIFY layoutRebuilt)
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(int selectedLine READ selectedLine NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionIsDraft READ selectionIsDraft NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanStorno READ selectionCanStorno NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanClone READ selectionCanClone NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionReference READ selectionReference NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDebit READ selectedDebit NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCredit READ selectedCredit NOTIFY selectionChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // True while the journal waits for the window's first frame before its
    // first reading: the view shows no "no documents" text meanwhile.
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    // True while the rows of the search text are being read beside the
    // window; the rows shown are still those of the text before.
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    explicit JournalModel(QObject *parent = nullptr);
    ~JournalModel() override;

    // The documents read at a time; tests set a small page to see the
    // pages follow one another.
    static void setFirstPage(int documents);
    static int firstPage();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString filter() const { return m_searching ? m_searchText : m_journal.filter(); }
    void setFilter(const QString &text);
    bool allExpanded() const { return m_journal.allExpanded(); }
    int documentCount() const { return m_journal.documentCount(); }
    qint64 selectedId() const { return m_journal.selectedId(); }
    int selectedLine() const { return m_journal.selectedLine(); }
    bool hasSelection() const { return m_journal.selectedDocument() != nullptr; }
    bool selectionIsDraft() const { return m_journal.selectionIsDraft(); }
    bool selectionCanStorno() const { return m_journal.selectionCanStorno(); }
    bool selectionCanClone() const { return m_journal.selectionCanClone(); }
    QString selectionReference() const { return m_journal.selectionReference(); }
    QString selectedDebit() const { return m_journal.selectedDebit(); }
    QString selectedCredit() const { return m_journal.selectedCredit(); }
    bool active() const { return m_active; }
    bool waiting() const { return m_waiting; }
    bool searching() const { return m_searching; }
    void setActive(bool active);

    Q_INVOKABLE void reload();
    // The next page, as the view nears the end of the rows read: a list
    // that reuses its rows does not always ask for it itself.
    Q_INVOKABLE void fetchRows() { fetchMore(QModelIndex()); }
    // The page above the rows held, as the view nears their top after the
    // pages far above were dropped on the way down (see Journal).
    Q_INVOKABLE void fetchRowsAbove();
    bool canFetchAbove() const { return m_journal.canFetchAbove(); }
    Q_INVOKABLE void toggle(qint64 docId);
    Q_INVOKABLE void select(qint64 docId, int line = -1);
    Q_INVOKABLE void setAllExpanded(bool expanded);
    Q_INVOKABLE qint64 firstDocumentId() const { return m_journal.firstDocumentId(); }
    Q_INVOKABLE qint64 selectedEntryId() const;
    // The row of a document (line -1) or of its entry line; -1 without one.
    // The view keeps its scroll position across a rebuild through these.
    Q_INVOKABLE int rowOf(qint64 docId, int line) const { return m_journal.rowOf(docId, line); }
    Q_INVOKABLE qint64 docIdAt(int row) const { return m_journal.keyOf(row).first; }
    Q_INVOKABLE int lineAt(int row) const { return m_journal.keyOf(row).second; }

    const tolmo::views::Journal &journal() const { return m_journal; }

Q_SIGNALS:
    void filterChanged();
    void expansionChanged();
    void selectionChanged();
    void layoutRebuilt();
    void activeChanged();
    void waitingChanged();
    void searchingChanged();
    // Just before the rows are replaced, so that the view can note which
    // row is at its top and find it again on layoutRebuilt.
    void aboutToRebuild();
    // The rows of a search read beside the window are in: the view shows
    // them from the top, as another search starts there.
    void searchArrived();

private:
    // A reload asked for by a signal of the controller: one for any number
    // of signals in a row, and none while the journal is hidden.
    void scheduleReload();
    // The next page below the rows held, or the page above them, with the
    // pages on the other side that the window no longer holds dropped.
    void fetchPage(bool above);
    void beginRebuild();
    void rebuilt();
    void loadNow();
    // Empties the journal at once, shown or not.
    void forget();
    // Reads the search text beside the window; false where the company has
    // no file a second connection could read (or it could not be read).
    bool searchBeside();
    void searchFound(tolmo::views::JournalSearchFound found);
    // Calls off the search under way: the journal keeps the text and rows
    // it had before it.
    void endSearch();
    void setSearching(bool searching);

    tolmo::views::Journal m_journal;
    bool m_active = true;
    bool m_stale = false;
    bool m_scheduled = false;
    bool m_fromTop = false;
    bool m_waiting = false;
    bool m_searching = false;
    bool m_besideFailed = false;
    // A reload came while the search read: the rows shown predate it.
    bool m_changedMeanwhile = false;
    // The search under way reads the text shown again after a change.
    bool m_inPlace = false;
    QString m_searchText;
    std::unique_ptr<tolmo::views::JournalSearch> m_search;
};
