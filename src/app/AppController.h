#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "views/Undo.h"
#include "views/forms/FormSubmit.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QThread;
class QTimer;

namespace tolmo {
class Database;
}

// The working state of the program: the open company file, the signed-in
// user with the rights, the memory of the last undoable action, the status
// figures and the timers of the idle sign-out and of the background work.
// One exists per process; the window knows it as the singleton `App`, every
// other front-end object through instance(). It lives on the GUI thread.
//
// Where the members are defined:
//   AppController.cpp  construction, companies, status figures, messages,
//                      accessibility, licence texts;
//   Session.cpp        sign-in, sign-out, idle sign-out and rights;
//   PeriodicWork.cpp   backups, watch folder, report mail and planned tasks;
//   AreaCommands.cpp   the context of the areas' work and the invokables
//                      that hand it to the areas' views (VAT, bank files);
//   WrittenFiles.cpp   the files written for the desktop's programs, and
//                      the one offered for saving when none opened it;
//   BesideWork.cpp     the work that runs beside the window while the window
//                      waits for it (a restore, a sealed archive, the
//                      reading of a file to import);
//   the undo file      rememberUndo, undoQuestion and undoLast (beside the
//                      action dispatcher); openCompany clears the memory
//                      through clearUndo().
class AppController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON

    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool isMac READ isMac CONSTANT)
    Q_PROPERTY(double pointsPerPixel READ pointsPerPixel CONSTANT)
    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY companyChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY companyChanged)
    // The name as the title bar shows it: with the file's name where another
    // company file of the folder has the same name.
    Q_PROPERTY(QString companyTitle READ companyTitle NOTIFY companyChanged)
    Q_PROPERTY(QString companyFile READ companyFile NOTIFY companyChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY companyChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY companyChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY sessionChanged)
    Q_PROPERTY(QString userLogin READ userLogin NOTIFY sessionChanged)
    Q_PROPERTY(QString userRoleName READ userRoleName NOTIFY sessionChanged)
    Q_PROPERTY(bool needsSignIn READ needsSignIn NOTIFY sessionChanged)
    Q_PROPERTY(QStringList rights READ rights NOTIFY sessionChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY sessionChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY sessionChanged)
    Q_PROPERTY(bool canAdmin READ canAdmin NOTIFY sessionChanged)
    Q_PROPERTY(bool showBgn READ showBgn NOTIFY dataChanged)
    // A sole trader: the menus name its taxable income instead of a
    // corporate tax it does not owe.
    Q_PROPERTY(bool soleTrader READ soleTrader NOTIFY dataChanged)
    Q_PROPERTY(QString turnoverBgn READ turnoverBgn NOTIFY dataChanged)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY dataChanged)
    Q_PROPERTY(bool periodLocked READ periodLocked NOTIFY dataChanged)
    Q_PROPERTY(int draftCount READ draftCount NOTIFY dataChanged)
    Q_PROPERTY(int noticeCount READ noticeCount NOTIFY dataChanged)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY undoChanged)
    Q_PROPERTY(bool highContrast READ highContrast NOTIFY accessibilityChanged)
    Q_PROPERTY(int zoom READ zoom NOTIFY accessibilityChanged)
    Q_PROPERTY(QString turnoverDebit READ turnoverDebit NOTIFY dataChanged)
    Q_PROPERTY(QString turnoverCredit READ turnoverCredit NOTIFY dataChanged)
    Q_PROPERTY(QString difference READ difference NOTIFY dataChanged)
    // What the window waits for while work runs beside it; empty when it
    // waits for nothing. The window then takes no input but the stop.
    Q_PROPERTY(QString waitText READ waitText NOTIFY waitChanged)
    Q_PROPERTY(bool waitStoppable READ waitStoppable NOTIFY waitChanged)

public:
    // No default argument on purpose: a default-constructible class would
    // make the engine build its own singleton instead of calling create().
    explicit AppController(QObject *parent);
    ~AppController() override;

    // The singleton factory of the window: the existing controller, never
    // owned by the engine.
    static AppController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
    // The first controller constructed, until it is destroyed.
    static AppController *instance();

    // The open company, or null. Borrow it for the call at hand only.
    tolmo::Database *database() const;

    // Opens a company file; without `createDemo` a missing file or a file
    // without a company is refused. The company that was open stays open
    // until the new one has opened.
    bool openCompany(const QString &path, bool createDemo);
    // The stored last company when it exists inside the companies folder.
    static QString lastCompanyFile(const QString &companiesDir);
    // The stored last company when it names a file of the companies folder
    // that is gone; empty otherwise.
    static QString storedLastCompany(const QString &companiesDir);
    // The file lies directly in the companies folder (links resolved).
    bool insideCompaniesFolder(const QString &path) const;
    // The zoom steps of the window, 115, 130 and 150 %; any other value is 100.
    static int acceptedZoom(int percent);

    // Property readers.
    QString version() const;
    bool isMac() const;
    double pointsPerPixel() const;
    bool hasCompany() const;
    QString companyName() const { return m_companyName; }
    QString companyTitle() const { return m_companyTitle; }
    QString companyFile() const;
    QString lastError() const { return m_lastError; }
    // The open company is a file the user may only read: it is shown, and
    // every right that changes something is withheld.
    bool readOnly() const;
    QString userName() const { return m_userName; }
    QString userLogin() const { return m_userLogin; }
    QString userRoleName() const;
    bool needsSignIn() const;
    QStringList rights() const { return m_rights; }
    bool canEdit() const;
    bool canClose() const;
    bool canAdmin() const;
    bool showBgn() const { return m_showBgn; }
    bool soleTrader() const { return m_soleTrader; }
    QString turnoverBgn() const { return m_turnoverBgn; }
    QString periodLabel() const { return m_periodLabel; }
    bool periodLocked() const { return m_periodLocked; }
    int draftCount() const { return m_draftCount; }
    int noticeCount() const { return m_noticeCount; }
    QString undoLabel() const { return m_undo.label; }
    bool highContrast() const;
    int zoom() const;
    QString turnoverDebit() const { return m_turnover; }
    QString turnoverCredit() const { return m_turnover; }
    QString difference() const { return m_difference; }
    QString waitText() const { return m_waitText; }
    bool waitStoppable() const { return m_waitStoppable; }
    bool signedIn() const { return m_signedIn; }
    QString roleCode() const { return m_role; }

    // Invokable by the window and the other front-end objects.
    Q_INVOKABLE bool switchCompany(const QString &path);
    Q_INVOKABLE bool openLicense(const QString &file);
    // A trade document as a PDF in the private temporary folder, opened by
    // the desktop (TradePdf.cpp).
    Q_INVOKABLE bool openTradePdf(qint64 tradeId);
    Q_INVOKABLE bool verifyBackups();
    Q_INVOKABLE bool backupNow();
    // Starts the restore beside the window, which waits for it; true when it
    // started. The end comes back as restoreDone with a toast.
    Q_INVOKABLE bool restoreBackup(const QString &backupPath);
    // While no company is open (NoCompany.cpp): the companies to pick from
    // ({name, path, error}) and the verified backups of the last company,
    // the one that did not open ({label, path}), under "companies" and
    // "backups".
    Q_INVOKABLE QVariantMap startChoices() const;
    // Puts a verified backup of the last company, with its attachments, in
    // place of its file, which is kept beside it under a ".damaged-" name,
    // and opens it; beside the window, which waits. True when the restore
    // started: its end comes as restoreDone with a toast.
    Q_INVOKABLE bool restoreLastCompany(const QString &backupPath);
    // DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT and VIES.TXT of the current
    // period into a folder; the outcome is told by a toast.
    Q_INVOKABLE bool exportNapFiles(const QString &folder);
    // The VAT of the period's ledgers against the turnovers of 4531 and
    // 4532; the answer is a toast, an error one on a mismatch.
    Q_INVOKABLE bool checkVat();
    // Files exchanged with the bank (views/bank/BankFileCommands.cpp): a statement
    // imported as draft bank documents, and the SEPA file of the ordered
    // payments.
    Q_INVOKABLE qint64 importCamt(const QUrl &file);
    Q_INVOKABLE int pendingPaymentOrders();
    Q_INVOKABLE bool exportSepa(const QUrl &file);
    Q_INVOKABLE QUrl suggestedSepaUrl() const;
    Q_INVOKABLE QUrl samplesFolder() const;
    // The question before the closing of the current period's year, with
    // what its months' checklists still show as open
    // (views/statements/ClosingViews.cpp).
    Q_INVOKABLE QString yearCloseQuestion();
    // The month the window works in, "MM.yyyy", in place of the first one
    // not yet closed; empty goes back to that one. The refusal, or empty.
    Q_INVOKABLE QString choosePeriod(const QString &month);
    // The closing document of the period's year when there is nothing left
    // to close, else 0.
    Q_INVOKABLE qint64 yearClosingDocument();
    // Where the file dialogs start: the documents folder, else home.
    Q_INVOKABLE QUrl userFilesFolderUrl() const;
    // A size in the units of the program's screens, for the file dialogs.
    Q_INVOKABLE QString fileSizeText(qint64 bytes) const;
    Q_INVOKABLE QString signIn(const QString &login, const QString &password, const QString &code);
    Q_INVOKABLE QString signIn(const QString &login, const QString &password);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE bool can(const QString &right) const;
    Q_INVOKABLE QString undoQuestion();
    Q_INVOKABLE bool undoLast();
    Q_INVOKABLE void setAccessibility(bool highContrast, int zoomPercent);
    Q_INVOKABLE bool runTask(const QString &key, const QDateTime &when);
    Q_INVOKABLE bool runTask(const QString &key);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void notify(const QString &text);
    Q_INVOKABLE void notifyError(const QString &text);
    Q_INVOKABLE QString shortcutLabel(const QString &sequence) const;
    // Asks the work the window waits for to stop; it ends at its next look
    // at the flag, keeping nothing.
    Q_INVOKABLE void stopWaiting();

    // Runs `work` on a thread of its own while the window shows `text` and
    // waits; `done` then runs here, on the window's thread. Where `stoppable`,
    // the window offers to stop it: the flag `work` is handed turns true.
    // The work touches no object of the window and opens its own connection
    // to any file it reads. False, with an error toast, while the window
    // waits for other work.
    using BesideWork = std::function<void(const std::atomic<bool> &stop)>;
    bool runBeside(const QString &text, bool stoppable, BesideWork work, std::function<void()> done);
    bool waiting() const { return m_beside != nullptr; }
    // Until the work the window waits for has ended and its `done` has run
    // (for tests and the end of the program); false after `msecs`.
    bool waitForBeside(int msecs);

    // A file written into the private temporary folder for the desktop's
    // program of its kind (a PDF to print, letters, a licence text), handed
    // over by `open` (a test's opener) or else by fileOpener. When nothing
    // takes it the user could never find it there: it becomes the file
    // offered for saving, a toast says so after `lead`, and saveOffered asks
    // the window where to keep it. True when a program took the file.
    bool openOrOffer(const QString &path, const QString &lead,
                     const std::function<bool(const QString &)> &open = {});
    // The offered file copied whole to the user's choice; the answer is a
    // toast. Only the file the program itself offered is ever copied.
    Q_INVOKABLE bool saveOfferedFile(const QUrl &target);
    // The bytes written whole to the file the user chose in a save dialog;
    // the answer is a toast that names the file or why it was not written.
    bool saveChosenFile(const QUrl &target, const QByteArray &bytes);
    QString offeredFile() const { return m_offeredFile; }
    // What opens a written file; empty: the desktop. Tests set their own.
    std::function<bool(const QString &)> fileOpener;

    // For the other front-end objects after they changed data shown in the
    // views: rights, figures, then documentsChanged.
    void documentsModified();
    // What an area's form submission or window command runs with: the open
    // company (there must be one), the user, the period, the session's mail
    // password, and this controller's toasts and refresh (AreaCommands.cpp).
    tolmo::forms::SubmitContext submitContext();
    void rememberUndo(const QString &kind, qint64 documentId, const QString &label);

    // Background work, each callable on its own (the periodic tick runs the
    // four in this order).
    void backupOnClose() const;
    bool backupIfDue(const QDateTime &now);
    int scanWatchFolder();
    // The same scan on a thread of its own with its own connection to the
    // company file, so that reading and extracting the files never holds
    // the window; its result comes back as watchScanFinished. False when no
    // scan was started (no folder, one already running, nobody signed in).
    bool startWatchScan();
    bool watchScanRunning() const { return m_watchScan != nullptr; }
    // Whether the notices of the day are being counted beside the window;
    // the count comes back as noticesCounted.
    bool noticesCounting() const { return !m_noticeCounts.isEmpty(); }
    // Until released, what the first screen does not need and whose reading
    // grows with the company is not read: the period's turnovers, which the
    // status bar shows as still to come, and the options of the forms the
    // window keeps hidden (firstFrameOut). The program holds them from its
    // start until the window has drawn itself.
    void holdUntilFirstFrame() { m_heldUntilFirstFrame = true; }
    void releaseAfterFirstFrame();
    bool heldUntilFirstFrame() const { return m_heldUntilFirstFrame; }
    // Reads the search text of files just attached (hash and file name
    // each) on a thread of its own with its own connection to the store,
    // so that a large or hostile file never holds the window; the end comes
    // back as attachmentTextsRead. False when nothing was started.
    bool readAttachmentTexts(const QList<QPair<QString, QString>> &contents);
    bool attachmentTextsReading() const { return !m_textReadings.isEmpty(); }
    int sendDueReports(const QDateTime &now);
    int runDueTasks(const QDateTime &now);

    // The session.
    void startSession();
    void updateRights();
    void idleTimeout();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The interval of the idle sign-out; tests shorten it.
    QTimer *idleTimer() const { return m_idleTimer; }
    QTimer *periodicTimer() const { return m_periodicTimer; }

    // Written once by main: the companies folder.
    QString companiesDir;
    // The outgoing-mail password while the program runs, only in memory;
    // emptied whenever a company is opened.
    QString mailPassword;
    // First day of the current period as the last refresh found it.
    QDate periodStart;

Q_SIGNALS:
    void companyChanged();
    // The company's connection is about to close: readers of its file
    // beside the window close theirs first.
    void companyClosing();
    void sessionChanged();
    void dataChanged();
    void toastRequested(const QString &text, bool error);
    void documentsChanged();
    void ratesWanted();
    void undoChanged();
    void accessibilityChanged();
    // A written file that no program opened waits to be saved; `suggested`
    // is its name in the folder the file dialogs start in.
    void saveOffered(const QUrl &suggested);
    // A background scan of the watched folder ended; `taken` files went
    // into the inbox of the company open now.
    void watchScanFinished(int taken);
    // The notices of the day were counted and the status bar has them.
    void noticesCounted(int count);
    // The window has drawn its first frame: what waited for it is read.
    void firstFrameOut();
    // The search text of attached files is stored: a search now finds them
    // by their words.
    void attachmentTextsRead();
    void waitChanged();
    // A restore started by restoreBackup or restoreLastCompany ended: the
    // company (restored, or as it was) is open again where it could be
    // opened.
    void restoreDone(bool restored);

private:
    // The open company as the last one, with the company it holds.
    void recordLastCompany() const;
    void periodicTick();
    void restoreFinished(const QString &path, const QString &user, const QString &backupPath,
                         const tolmo::IdResult &restored);
    void watchScanArrived(const QString &company, const tolmo::IdResult &result, const QStringList &left);
    // What a scan of the watched folder tells the user: the files taken in,
    // why the files left in the folder stay, or why the folder could not be
    // read. A reason is told once while it holds, not at every scan.
    void tellWatchScan(const tolmo::IdResult &result, const QStringList &left);
    // The company file is closed, replaced or restored only after the work
    // writing into it beside the window has ended: the scan of the watched
    // folder and the readings of attached files.
    void waitForBackgroundWrites();
    // The notices of the day counted on a thread of their own with a
    // connection of their own, as the journal reads its rest: on a busy
    // company the count takes longer than a frame. `extra` is added to it.
    // In memory there is no file to open beside: counted here.
    void countNotices(const QDate &today, int extra);
    // `count` is -1 when the file could not be read beside the window.
    void noticeCountArrived(quint64 generation, const QDate &today, int count, int extra);
    // Called before the company file is closed or replaced.
    void waitForNoticeCounts();
    // Before the company's connection closes or the file is replaced: the
    // writes and counts beside the window end, and the readings beside it
    // close their connections (companyClosing).
    void letGoOfCompany();
    // Empties the undo memory and emits undoChanged.
    void clearUndo();
    // Every figure of the status bar back to nothing, so that no figure of
    // the previous company or user outlives a switch, a sign-in or a sign-out.
    void clearFigures();
    // The key under which per-company memories (backup mark, mailed reports)
    // are kept: the open file's canonical path.
    QString companyKey() const;
    // The sign-in state without any user.
    void clearUser();

    QTimer *m_idleTimer = nullptr;
    QTimer *m_periodicTimer = nullptr;
    QThread *m_watchScan = nullptr;
    QString m_watchToldCompany;
    QSet<QString> m_watchTold;
    QList<QThread *> m_noticeCounts;
    // One count runs beside the window at a time; one asked for meanwhile
    // (its `extra`) starts when it comes back.
    bool m_noticeCountRunning = false;
    std::optional<int> m_noticeCountAgain;
    // Moves on whenever the figures are cleared: a count started for the
    // previous company or user is dropped when it comes back.
    quint64 m_noticeGeneration = 0;
    QList<QThread *> m_textReadings;
    // Per company file: schedule id -> the day it was last attempted.
    QHash<QString, QHash<qint64, QDate>> m_reportMemory;
    // Per company file: the highest audit-log id at the last scheduled backup.
    QHash<QString, qint64> m_backupMarks;
    std::unique_ptr<tolmo::Database> m_db;
    QString m_companyName;
    QString m_companyTitle;
    QString m_lastError;
    QString m_userName;
    QString m_userLogin;
    QString m_role;
    QStringList m_rights;
    bool m_signedIn = false;
    bool m_showBgn = false;
    bool m_soleTrader = false;
    QString m_turnoverBgn;
    QString m_periodLabel;
    // The month the user chose to work in; invalid for the first open one.
    QDate m_chosenPeriod;
    // The chosen month was open when last read.
    bool m_chosenWasOpen = false;
    bool m_periodLocked = false;
    int m_draftCount = 0;
    int m_noticeCount = 0;
    tolmo::views::UndoMemory m_undo;
    QDateTime m_lastNoticeCount;
    QString m_turnover;
    QString m_difference;
    QString m_offeredFile;
    QThread *m_beside = nullptr;
    std::shared_ptr<std::atomic<bool>> m_besideStop;
    QString m_waitText;
    bool m_waitStoppable = false;
    bool m_heldUntilFirstFrame = false;
    bool m_turnoverSkipped = false;
};
