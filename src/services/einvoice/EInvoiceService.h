#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"
#include "services/einvoice/UblInvoice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tolmo {

class Database;

struct EInvoiceBuildResult {
    UblInvoice invoice;
    QStringList problems; // empty: the invoice may be written
};

struct EInvoiceImportResult {
    qint64 id = 0; // the new purchase draft, or the supplier's note posted; 0 on failure
    QString error; // empty on success; else nothing was kept
    QString note;  // what the user should check, one sentence after another
    bool posted = false; // a supplier's note, posted against its invoice
    // The files attached, as (hash, name), whose text for search waits for
    // a reading beside the window; empty when they were read at once.
    QList<QPair<QString, QString>> textsToRead;
};

// Posted sales invoices, debit and credit notes as UBL 2.1 e-invoices under
// EN 16931 and PEPPOL BIS Billing 3.0. Built on the stack for one call.
class EInvoiceService {
public:
    EInvoiceService(const Database &db, QString user);

    // The VAT category (UNCL 5305) of a line from its VAT deal, the deal's
    // VIES kind, its rate and the buyer's country.
    static QString vatCategory(const QString &deal, const QString &kind, const Decimal &rate, const QString &country);

    EInvoiceBuildResult build(qint64 documentId) const;
    // The XML, or empty bytes with the problems joined in `error`.
    QByteArray xml(qint64 documentId, QString *error = nullptr) const;
    // The document number (made safe for a file name) and ".xml";
    // "faktura.xml" without one.
    QString fileName(qint64 documentId) const;
    // Writes the e-invoice whole to `path` and records it in the audit log.
    IdResult exportTo(qint64 documentId, const QString &path) const;

    // A received UBL invoice as a purchase draft of its supplier, found or
    // added, with the file attached; all or nothing. A credit or debit note
    // (an invoice below zero is a credit note) is posted at once against the
    // posted purchase invoice its billing reference names. `fileName`
    // without a folder names the attachment. With `textsBeside` the texts
    // of the attached files are left for a reading beside the window: an
    // invoice may carry dozens of PDFs whose reading would hold the import.
    // At most maxEmbeddedFiles of its files are attached one by one; the
    // rest are named in the note and stay in the XML.
    EInvoiceImportResult import(const QByteArray &bytes, const QString &fileName, bool textsBeside = false) const;
    static constexpr qsizetype maxEmbeddedFiles = 50;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
