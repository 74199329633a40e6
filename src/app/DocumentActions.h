#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The one object through which the window acts on documents that exist:
// post, storno, clone, delete a draft and credit note from the journal, and
// the T-account and reconciliation figures beside it. It keeps nothing:
// every call takes the open company and the signed-in user from the
// controller at that moment, checks the user's right for the document's
// module before it reads or changes anything, reports through the
// controller's toasts and returns the id for the window to select (0 when
// nothing was done). No exception leaves a call: a database error or an
// overflow becomes an error toast.
class DocumentActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DocumentActions(QObject *parent = nullptr);

    Q_INVOKABLE qint64 post(qint64 id);
    Q_INVOKABLE qint64 storno(qint64 id);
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

    // The output of documents and the files of other areas come with later
    // versions: each says so in a toast (DocumentActionsLater.cpp) and
    // gives its neutral answer, so that the window's buttons never fail.
    Q_INVOKABLE QVariantMap preview(qint64 id);
    Q_INVOKABLE QString pdfFileName(qint64 id) const;
    Q_INVOKABLE QUrl suggestedPdfUrl(qint64 id) const;
    Q_INVOKABLE bool exportPdf(qint64 id, const QUrl &file);
    Q_INVOKABLE bool print(qint64 id);
    Q_INVOKABLE bool sendByEmail(qint64 id);
    Q_INVOKABLE bool mailConfigured() const;
    Q_INVOKABLE QUrl suggestedUblUrl(qint64 id) const;
    Q_INVOKABLE bool exportUbl(qint64 id, const QUrl &file);
    Q_INVOKABLE qint64 importUbl(const QUrl &file);
    Q_INVOKABLE qint64 importCamt(const QUrl &file);
    Q_INVOKABLE bool openTradePdf(qint64 tradeId);
    Q_INVOKABLE int pendingPaymentOrders() const;
    Q_INVOKABLE bool exportSepa(const QUrl &file);
    Q_INVOKABLE bool exportDeclaration(const QString &what, const QUrl &folder);
    Q_INVOKABLE bool openManual();
    Q_INVOKABLE bool assetLabels(const QUrl &file);
    Q_INVOKABLE QUrl suggestedAssetLabelsUrl() const;
    Q_INVOKABLE QUrl suggestedSepaUrl() const;
    Q_INVOKABLE int balanceConfirmations();
    Q_INVOKABLE int paymentReminders();
    Q_INVOKABLE int payslips();
    Q_INVOKABLE bool exportSalaryFile(const QUrl &file);
    Q_INVOKABLE QUrl suggestedSalaryFileUrl() const;
    Q_INVOKABLE QUrl samplesFolder() const;
};
