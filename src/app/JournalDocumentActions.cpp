// The journal's side of the document actions: post, storno, clone, delete a
// draft, credit note, and the T-account and reconciliation figures.
#include "DocumentActions.h"

#include "AppController.h"
#include "Guard.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "views/documents/JournalActions.h"
#include "views/documents/TAccounts.h"

#include <functional>

using tolmo::views::JournalOutcome;

namespace {

// The frame of every journal action: the company and the user of this
// moment, the action, then the report. A refusal is an error toast; a
// success reloads the window, shows its message and gives the id.
qint64 runAction(const std::function<JournalOutcome(const tolmo::Database &, const QString &)> &action)
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return 0;
    return guarded(*app, qint64(0), [&]() -> qint64 {
        const JournalOutcome outcome = action(*db, app->userName());
        if (!outcome.error.isEmpty()) {
            app->notifyError(outcome.error);
            return 0;
        }
        if (!outcome.undoKind.isEmpty())
            app->rememberUndo(outcome.undoKind, outcome.undoId, outcome.undoReference);
        if (outcome.changed)
            app->documentsModified();
        app->notify(outcome.message);
        return outcome.id;
    });
}

// The journal's figures are for those who may see the journal.
QString journalRefusal(const tolmo::Database &db, const QString &user)
{
    return tolmo::access::denied(db, user, QStringLiteral("ops.view"));
}

} // namespace

qint64 DocumentActions::post(qint64 id)
{
    return runAction([id](const tolmo::Database &db, const QString &user) {
        return tolmo::views::postDocument(db, user, id);
    });
}

qint64 DocumentActions::storno(qint64 id)
{
    return runAction([id](const tolmo::Database &db, const QString &user) {
        return tolmo::views::stornoDocument(db, user, id, QDate::currentDate());
    });
}

QString DocumentActions::stornoQuestion(qint64 id) const
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return QString();
    return guarded(*app, QString(), [&] {
        return tolmo::views::stornoQuestion(*db, app->userName(), id, QDate::currentDate());
    });
}

qint64 DocumentActions::clone(qint64 id)
{
    return runAction([id](const tolmo::Database &db, const QString &user) {
        return tolmo::views::cloneDocument(db, user, id, QDate::currentDate());
    });
}

qint64 DocumentActions::deleteDraft(qint64 id)
{
    return runAction([id](const tolmo::Database &db, const QString &user) {
        return tolmo::views::deleteDraftDocument(db, user, id);
    });
}

qint64 DocumentActions::creditNote(qint64 invoiceId)
{
    return runAction([invoiceId](const tolmo::Database &db, const QString &user) {
        return tolmo::views::creditNoteDocument(db, user, invoiceId, QDate::currentDate());
    });
}

QVariantMap DocumentActions::tAccount(const QString &code) const
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db || code.isEmpty())
        return {};
    try {
        const QString refusal = journalRefusal(*db, app->userName());
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return {};
        }
        const QDate start = app->periodStart.isValid() ? app->periodStart
                                                       : QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        return tolmo::views::tAccountData(*db, code, start, QDate(start.year(), 12, 31));
    } catch (const tolmo::DbError &e) {
        qWarning("T-account failed: %s", qUtf8Printable(e.message));
    } catch (...) {
        reportCurrentException(*app);
    }
    return {};
}

QString DocumentActions::reconciliation() const
{
    AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return QString();
    return guarded(*app, QString(), [&]() -> QString {
        const QString refusal = journalRefusal(*db, app->userName());
        if (!refusal.isEmpty()) {
            app->notifyError(refusal);
            return QString();
        }
        return tolmo::views::reconciliationText(*db);
    });
}

bool DocumentActions::exportNapFiles(const QUrl &folder)
{
    AppController *app = AppController::instance();
    if (!app || !app->database())
        return false;
    return app->exportNapFiles(folder.isLocalFile() ? folder.toLocalFile() : folder.toString());
}

void DocumentActions::checkVat()
{
    if (AppController *app = AppController::instance(); app && app->database())
        app->checkVat();
}
