// The document sent by mail and the user manual: the DocumentActions
// operations that reach beyond the company file to the desktop.
#include "AppController.h"
#include "DocumentActions.h"
#include "Manual.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DocKind.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyService.h"
#include "services/ledger/SettlementService.h"
#include "services/mail/DocumentMail.h"
#include "services/mail/MailService.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tolmo;

namespace {

// Percent-encoding of the UTF-8 bytes; letters, digits and "-._~" stay as
// they are, every other byte becomes "%" and two upper-case hex digits.
QString percentEncoded(const QString &text, const QByteArray &keep = QByteArray())
{
    // "a b&c" becomes "a%20b%26c", so a "&" or "?" in a text cannot start a new field of the
    // address. The result is plain ASCII, which makes fromLatin1 lossless. Characters in keep are
    // left unencoded.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

} // namespace

QString DocumentActions::mailSubject(const Document &document, const QString &companyName)
{
    return documentMailSubject(document, companyName);
}

// Gives the body without the settled amount; sendLoaded() calls documentMailBody itself to pass
// that in.
QString DocumentActions::mailBody(const Document &document, const QString &companyName)
{
    return documentMailBody(document, companyName);
}

// True once both a host and a sender are filled in; no connection is tried. A database error
// counts as not configured and goes only to the log, so the user sees no message.
bool DocumentActions::mailConfigured() const
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    try {
        const MailSettings settings = MailService(*db, QString()).settings();
        return !settings.host.isEmpty() && !settings.from.isEmpty();
    } catch (const DbError &e) {
        qWarning("Cannot read the mail settings: %s", e.message.toLocal8Bit().constData());
        return false;
    }
}

// The PDF is made by writing a file and reading it back whole. Every failure gives the same empty
// array, so a caller cannot tell a refused document from a disk error.
QByteArray DocumentActions::pdfBytes(qint64 id) const
{
    // Removed with its file when this returns.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString path = folder.filePath(QStringLiteral("document.pdf"));
    if (!writePdf(id, path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Catches a DbError from any step of sendLoaded(), including those after the PDF is written, so
// the file may remain although this returns false. With no company open it returns false without a
// message.
bool DocumentActions::sendByEmail(qint64 id)
{
    AppController *app = AppController::instance();
    Database *db = app ? app->database() : nullptr;
    if (!db)
        return false;
    try {
        return sendLoaded(*app, *db, id);
    } catch (const DbError &e) {
        app->notifyError(QStringLiteral("Документът не може да бъде изпратен: %1").arg(e.message));
        return false;
    }
}

// The order matters: the posted state and the user's rights are checked before anything is
// written, and the audit entry comes only after the mail program has opened. True means the letter
// was opened for the user to finish, not that it was sent.
bool DocumentActions::sendLoaded(AppController &appRef, Database &dbRef, qint64 id)
{
    AppController *app = &appRef;
    Database *db = &dbRef;
    const QString user = app->userName();
    const std::optional<Document> document = DocumentRepository(*db).load(id);
    if (!document || !document->posted) {
        app->notifyError(QStringLiteral("Изпраща се само осчетоводен документ."));
        return false;
    }
    // Whoever may not see the document may not send it either.
    const QString denied = access::denied(
        *db, user, access::moduleOf(document->typeCode, docKindKey(document->kind)) + QStringLiteral(".view"));
    // An empty text means the right is granted; otherwise it is the sentence shown to the user.
    if (!denied.isEmpty()) {
        app->notifyError(denied);
        return false;
    }

    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Tolmo"));
    const QString fileName = pdfFileName(id);
    const QString pdfPath = QDir(folder).filePath(fileName);
    // mkpath also succeeds when the folder already exists, so one message covers a folder that
    // cannot be made and a PDF that cannot be written.
    if (!QDir().mkpath(folder) || !writePdf(id, pdfPath)) {
        app->notifyError(fileWriteFailure(pdfPath));
        return false;
    }

    QString recipient;
    // A document without a partner skips the query. The letter is still opened with an empty
    // recipient, and the closing message asks the user to fill it in.
    if (document->partnerId != 0)
        recipient = db->scalar(QStringLiteral("SELECT COALESCE(email, '') FROM partners WHERE id = ?"),
                               {document->partnerId})
                        .toString();
    // Only a real address goes into the mail: anything else would add
    // recipients or headers of its own to the "mailto:" address.
    if (!recipient.isEmpty() && !isMailAddress(recipient))
        recipient.clear();
    const QString company = CompanyService(*db).info().name;
    // Only the "@" of the recipient stays readable; subject and body are encoded in full, since a
    // company name may contain "&".
    const QString address = QStringLiteral("mailto:") + percentEncoded(recipient, QByteArrayLiteral("@"))
        + QStringLiteral("?subject=") + percentEncoded(mailSubject(*document, company))
        + QStringLiteral("&body=")
        + percentEncoded(documentMailBody(*document, company, SettlementService(*db).settled(id)));

    // The address carries no attachment, so the folder is opened for the user to attach the PDF by
    // hand. Its result is ignored: only a missing mail program counts as failure.
    m_urlOpener(QUrl::fromLocalFile(folder));
    if (!m_urlOpener(QUrl(address, QUrl::TolerantMode))) {
        app->notifyError(QStringLiteral("Няма програма за електронна поща. PDF файлът е в %1.")
                             .arg(QDir::toNativeSeparators(pdfPath)));
        return false;
    }
    writeAudit(*db, user,
               QStringLiteral("Подготвено изпращане на %1 по имейл%2")
                   .arg(document->reference(), recipient.isEmpty() ? QString() : QStringLiteral(" до ") + recipient),
               QStringLiteral("document"), document->id);
    if (recipient.isEmpty())
        app->notify(QStringLiteral("Контрагентът няма имейл: попълнете получателя и прикачете „%1“ от отворената папка.")
                        .arg(fileName));
    else
        app->notify(QStringLiteral("Писмото до %1 е отворено. Прикачете „%2“ от отворената папка.").arg(recipient, fileName));
    return true;
}

QString DocumentActions::manualHtml() const
{
    return manual::html();
}

// The page is written anew on each call, before it is opened. False may therefore also mean that
// the page is on disk but no program opened it, and the message then gives its path.
bool DocumentActions::openManual()
{
    const QString path = manual::pagePath();
    if (!manual::write(path)) {
        if (AppController *app = AppController::instance())
            app->notifyError(fileWriteFailure(path));
        return false;
    }
    // Without a browser the page is still useful: the user opens it by hand.
    if (m_urlOpener(QUrl::fromLocalFile(path)))
        return true;
    if (AppController *app = AppController::instance())
        app->notifyError(QStringLiteral("Няма програма, която да отвори ръководството. То е записано в „%1“.")
                             .arg(QDir::toNativeSeparators(path)));
    return false;
}
