#include "DocumentActions.h"

#include "AppController.h"
#include "DocumentPdf.h"
#include "PrivateTemp.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "services/common/FileWriteFailure.h"
#include "services/common/SafeFileName.h"
#include "services/einvoice/EInvoiceService.h"
#include "views/documents/DocumentPreview.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace {

const QString fallbackPdf = QStringLiteral("document.pdf");

tolmo::Database *openDatabase()
{
    AppController *app = AppController::instance();
    return app ? app->database() : nullptr;
}

QString currentUser()
{
    AppController *app = AppController::instance();
    return app ? app->userName() : QString();
}

QString documentsFolder()
{
    return tolmo::userFilesFolder();
}

} // namespace

DocumentActions::DocumentActions(QObject *parent)
    : QObject(parent),
      m_opener([](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      m_urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

QVariantMap DocumentActions::preview(qint64 id) const
{
    tolmo::Database *db = openDatabase();
    if (!db)
        return {};
    QString refusal;
    const QVariantMap pv = tolmo::views::documentPreview(*db, currentUser(), id, &refusal);
    if (!refusal.isEmpty())
        AppController::instance()->notifyError(refusal);
    return pv;
}

QString DocumentActions::pdfFileName(qint64 id) const
{
    tolmo::Database *db = openDatabase();
    if (!db)
        return fallbackPdf;
    try {
        const std::optional<tolmo::Document> doc = tolmo::DocumentRepository(*db).load(id);
        if (!doc)
            return fallbackPdf;
        const QString number = doc->number.isEmpty() ? QStringLiteral("чернова") : doc->number;
        return tolmo::safeFileName(QStringLiteral("%1 %2.pdf").arg(doc->typeCode, number), fallbackPdf);
    } catch (const tolmo::DbError &e) {
        qWarning("Cannot read the document: %s", e.message.toLocal8Bit().constData());
        return fallbackPdf;
    }
}

QUrl DocumentActions::suggestedPdfUrl(qint64 id) const
{
    return QUrl::fromLocalFile(QDir(documentsFolder()).filePath(pdfFileName(id)));
}

bool DocumentActions::writePdf(qint64 id, const QString &path) const
{
    tolmo::Database *db = openDatabase();
    return db && writeDocumentPdf(*db, currentUser(), id, path);
}

bool DocumentActions::exportPdf(qint64 id, const QUrl &file)
{
    const QString path = tolmo::chosenFilePath(file);
    const bool ok = writePdf(id, path);
    if (AppController *app = AppController::instance()) {
        if (ok)
            app->notify(QStringLiteral("Документът е записан като PDF: ") + QDir::toNativeSeparators(path));
        else
            app->notifyError(tolmo::fileWriteFailure(path));
    }
    return ok;
}

bool DocumentActions::print(qint64 id)
{
    // The private temporary folder: a fixed name in the shared one could be
    // prepared or linked elsewhere by another user first.
    const QString target = tolmo::safeFilePath(privateTempFolder(QStringLiteral("print")), pdfFileName(id), fallbackPdf);
    const bool written = !target.isEmpty() && writePdf(id, target);
    AppController *app = AppController::instance();
    if (!app)
        return false;
    if (!written) {
        app->notifyError(QStringLiteral("Документът не може да бъде подготвен за печат."));
        return false;
    }
    if (!app->openOrOffer(target, QStringLiteral("Документът е готов за печат."), m_opener))
        return false;
    app->notify(QStringLiteral("Документът е отворен за печат."));
    return true;
}

QUrl DocumentActions::suggestedUblUrl(qint64 id) const
{
    QString name = QStringLiteral("faktura.xml");
    if (tolmo::Database *db = openDatabase()) {
        try {
            name = tolmo::EInvoiceService(*db, currentUser()).fileName(id);
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot read the document: %s", e.message.toLocal8Bit().constData());
        }
    }
    return QUrl::fromLocalFile(QDir(documentsFolder()).filePath(name));
}

bool DocumentActions::exportUbl(qint64 id, const QUrl &file)
{
    AppController *app = AppController::instance();
    tolmo::Database *db = openDatabase();
    if (!app || !db)
        return false;
    const QString path = tolmo::chosenFilePath(file);
    const tolmo::IdResult r = tolmo::EInvoiceService(*db, currentUser()).exportTo(id, path);
    if (!r.ok()) {
        app->notifyError(r.error);
        return false;
    }
    app->notify(QStringLiteral("Електронната фактура е записана в %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

QString DocumentActions::localPath(const QUrl &file) const
{
    return QDir::toNativeSeparators(tolmo::chosenFilePath(file));
}

bool DocumentActions::chosenFileExists(const QUrl &file) const
{
    const QString path = tolmo::chosenFilePath(file);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QUrl DocumentActions::fileUrl(const QString &path) const
{
    // A name typed without its folder goes where the proposed files go, not
    // into whatever folder the program was started from; "~" is the home
    // folder, as in the desktop's own dialogs.
    QString typed = QDir::fromNativeSeparators(path.trimmed());
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    else if (!typed.isEmpty() && QDir::isRelativePath(typed))
        typed = QDir(documentsFolder()).filePath(typed);
    return QUrl::fromLocalFile(typed);
}
