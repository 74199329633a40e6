#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppController;
namespace tolmo {
class Database;
struct Document;
}

// The one object through which the window acts on documents that exist:
// post, storno, clone, delete a draft and credit note from the journal, the
// T-account and reconciliation figures beside it, the preview, the PDF saved
// or opened for printing, and the UBL e-invoice. It keeps nothing: every
// call takes the open company and the signed-in user from the controller at
// that moment, checks the user's right for the document's module before it
// reads or changes anything, and reports through the controller's toasts.
// No exception leaves a call: a database error or an overflow becomes an
// error toast.
class DocumentActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DocumentActions(QObject *parent = nullptr);

    // The journal's actions (JournalDocumentActions.cpp); each returns the
    // id for the window to select, 0 when nothing was done.
    Q_INVOKABLE qint64 post(qint64 id);
    Q_INVOKABLE qint64 storno(qint64 id);
    // The question before the storno: the day it is dated and why.
    Q_INVOKABLE QString stornoQuestion(qint64 id) const;
    Q_INVOKABLE qint64 clone(qint64 id);
    Q_INVOKABLE qint64 deleteDraft(qint64 id);
    Q_INVOKABLE qint64 creditNote(qint64 invoiceId);
    // The T-account of one account from the first day of the current period
    // to 31 December of its year; an empty map when there is nothing to
    // show or the user may not see the journal.
    Q_INVOKABLE QVariantMap tAccount(const QString &code) const;
    // One sentence on whether the ledger balances; empty without a company.
    Q_INVOKABLE QString reconciliation() const;

    // The VAT files of the current period and the check of the VAT ledgers,
    // through the controller.
    Q_INVOKABLE bool exportNapFiles(const QUrl &folder);
    Q_INVOKABLE void checkVat();

    // The files of other areas: the bank's files and the trade PDF are the
    // controller's work.
    Q_INVOKABLE qint64 importUbl(const QUrl &file);
    Q_INVOKABLE qint64 importCamt(const QUrl &file);
    Q_INVOKABLE bool openTradePdf(qint64 tradeId);
    Q_INVOKABLE int pendingPaymentOrders() const;
    Q_INVOKABLE bool exportSepa(const QUrl &file);
    Q_INVOKABLE bool exportDeclaration(const QString &what, const QUrl &folder);
    Q_INVOKABLE bool assetLabels(const QUrl &file);
    Q_INVOKABLE QUrl suggestedAssetLabelsUrl() const;
    Q_INVOKABLE QUrl suggestedSepaUrl() const;
    Q_INVOKABLE int balanceConfirmations();
    Q_INVOKABLE int paymentReminders();
    Q_INVOKABLE int payslips();
    Q_INVOKABLE bool exportSalaryFile(const QUrl &file);
    Q_INVOKABLE QUrl suggestedSalaryFileUrl() const;
    Q_INVOKABLE QUrl samplesFolder() const;

    // Attached files (AttachmentActions.cpp). `target` is "inbox" or an
    // entity key, a colon and an id; each chosen file is read whole and
    // attached; the count of files attached. A new version of an
    // attachment from one file.
    Q_INVOKABLE int attachFiles(const QList<QUrl> &files, const QString &target);
    Q_INVOKABLE bool attachVersion(const QUrl &file, qint64 id);
    // A document or an image goes to the desktop's program from the
    // private temporary folder: the empty text. Any other kind is never
    // opened: the answer is its name, for the window to offer "Запиши
    // като…". A refusal also gives the empty text, with its toast.
    Q_INVOKABLE QString openAttachment(qint64 id);
    Q_INVOKABLE bool saveAttachment(qint64 id, const QUrl &file);

    // The printed face of the document (see views::documentPreview); empty
    // when there is none or the user may not see it.
    Q_INVOKABLE QVariantMap preview(qint64 id) const;

    // "ФА 0000000012.pdf", "ФА чернова.pdf"; "document.pdf" without a
    // document. Safe as a file name whatever the number holds.
    Q_INVOKABLE QString pdfFileName(qint64 id) const;
    Q_INVOKABLE QUrl suggestedPdfUrl(qint64 id) const;
    // Renders the document to `path`, written aside and put in place whole;
    // true only when the file is there and not empty.
    bool writePdf(qint64 id, const QString &path) const;
    Q_INVOKABLE bool exportPdf(qint64 id, const QUrl &file);
    // Writes the PDF into the private temporary folder and hands it to the
    // desktop's PDF viewer, whose print command the user then uses.
    Q_INVOKABLE bool print(qint64 id);

    Q_INVOKABLE QUrl suggestedUblUrl(qint64 id) const;
    Q_INVOKABLE bool exportUbl(qint64 id, const QUrl &file);

    // A file's URL as the path field shows it, and a typed path as a URL.
    Q_INVOKABLE QString localPath(const QUrl &file) const;
    Q_INVOKABLE QUrl fileUrl(const QString &path) const;
    // Whether a file the user chose for saving is there already.
    Q_INVOKABLE bool chosenFileExists(const QUrl &file) const;

    // For tests: what opens a written file instead of the desktop.
    void setOpener(std::function<bool(const QString &)> opener) { m_opener = std::move(opener); }

    // A document sent to its partner (DocumentMailActions.cpp): the standard
    // subject and text of the letter, whether the company's outgoing mail
    // is set up, the PDF as bytes, and the document handed to the desktop's
    // mail program with its PDF saved under the user's documents.
    static QString mailSubject(const tolmo::Document &document, const QString &companyName);
    static QString mailBody(const tolmo::Document &document, const QString &companyName);
    Q_INVOKABLE bool mailConfigured() const;
    QByteArray pdfBytes(qint64 id) const;
    // One employee's payslip of a month as PDF bytes and the name of its
    // file; empty unless exactly that one payslip could be written.
    static QByteArray payslipPdf(const tolmo::Database &db, int year, int month, qint64 employeeId, QString *fileName);
    Q_INVOKABLE bool sendByEmail(qint64 id);

    // The user manual as a standalone HTML page, and that page written to
    // the application-data folder and opened in the desktop's browser; when
    // nothing opens it, a toast names the page's file.
    Q_INVOKABLE QString manualHtml() const;
    Q_INVOKABLE bool openManual();

    // For tests: what the desktop is asked to open (a folder, a "mailto:"
    // address, the manual's page) instead of the desktop itself.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }

private:
    // Letters of one kind as one PDF in the private temporary folder, handed
    // to the desktop or offered for saving (LetterActions.cpp): the user
    // needs `right`; the answer is the number of letters written, which
    // the toast names through `prepared` ("Подготвени са 3 писма" without it).
    using LetterHtml = std::function<QString(const tolmo::Database &, int *)>;
    int prepareLetters(const QString &right, const QString &fileName, const QString &title, const QString &nothing,
                       const LetterHtml &letters, const std::function<QString(int)> &prepared = {});
    // The monthly SAF-T file of "year-month" into the folder (SaftExport.cpp).
    bool exportSaftFile(const QString &argument, const QUrl &folder);
    // The income certificates of the year in the argument for everyone,
    // into the folder (IncomeCertificatePdf.cpp).
    bool exportIncomeCertificates(const QString &argument, const QUrl &folder);
    // The accounts of sums paid for the civil contracts of the month in the
    // argument ("2026-6"), into the folder (IncomeCertificatePdf.cpp).
    bool exportCivilPaymentAccounts(const QString &argument, const QUrl &folder);
    bool sendLoaded(AppController &app, tolmo::Database &db, qint64 id);

    std::function<bool(const QString &)> m_opener;
    std::function<bool(const QUrl &)> m_urlOpener;
};
