#pragma once

#include "data/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolmo {

// One party of an e-invoice, the seller or the buyer.
struct UblParty {
    QString name;           // registration name
    QString vatId;          // with its country prefix: "BG123456789"
    QString companyId;      // legal registration number (the EIK)
    QString street;
    QString city;
    QString postalZone;
    QString country = QStringLiteral("BG");
    QString endpointId;     // the electronic address
    QString endpointScheme; // its EAS code, as "9926"
    QString email;
    // A number under another tax scheme than VAT (a German Steuernummer
    // under "FC"), as "12/345/67890 (FC)"; never a VAT number.
    QStringList otherTaxIds;
};

// One invoice or credit note line.
struct UblLine {
    QString id;
    QString name;
    QString description;
    QString sellersItemId;
    Decimal quantity;
    QString unitCode = QStringLiteral("C62");
    Decimal price;           // net price of one unit, not rounded to cents
    Money allowance;         // line discount: positive = allowance, negative = charge
    Decimal discountPercent; // the percentage behind `allowance`; 0 = none
    Money lineExtensionAmount;
    // The amount as the file writes it, to six places: one with more than
    // two (EN 16931 BR-DEC-23 allows two) is rounded in lineExtensionAmount.
    Decimal lineExtensionExact;
    QString vatCategory = QStringLiteral("S");
    Decimal vatPercent;
    int subLines = 0; // SubInvoiceLine children, read past: the line's own figures hold
};

// A document-level allowance or charge.
struct UblAllowance {
    bool charge = false;
    QString reason;
    Money amount;
    QString vatCategory;
    Decimal vatPercent;
};

// One row of the VAT breakdown.
struct UblTaxSubtotal {
    QString vatCategory;
    Decimal vatPercent;
    Money taxableAmount;
    Money taxAmount;
    QString exemptionReason;
};

// A file embedded in the invoice (AdditionalDocumentReference): a scan, a
// time sheet, a delivery note.
struct UblEmbeddedFile {
    QString id;       // the reference's ID
    QString name;     // the file name the file gives, may be empty
    QString mimeCode;
    QByteArray data;  // decoded; empty when the content is no base64
};

// A UBL 2.1 Invoice or CreditNote under EN 16931 and PEPPOL BIS Billing 3.0,
// in memory. A credit note carries positive quantities and amounts.
struct UblInvoice {
    bool creditNote = false;
    QString typeCode = QStringLiteral("380"); // 380 invoice, 381 credit note, 383 debit note
    QString number;
    QDate issueDate;
    QDate dueDate;
    QDate taxPointDate;
    QDate deliveryDate;
    QString deliveryCountry;
    QString note;
    QString currency = QStringLiteral("EUR");
    QString taxCurrency; // empty: VAT is accounted in the document currency
    Money taxAmountInTaxCurrency;
    QString buyerReference;
    QString orderReference;
    QString billingReference; // the invoice a note corrects
    QDate billingReferenceDate;
    UblParty seller;
    UblParty buyer;
    QString paymentMeansCode; // UNTDID 4461; empty = no payment means
    QString paymentId;
    QString payeeIban;
    QString payeeBic;
    QString paymentTerms;
    QList<UblAllowance> allowances;
    QList<UblTaxSubtotal> taxSubtotals;
    QList<UblLine> lines;
    QList<UblEmbeddedFile> embeddedFiles;
    Money lineExtensionAmount;
    Money allowanceTotalAmount;
    Money chargeTotalAmount;
    Money taxExclusiveAmount;
    Money taxAmount;
    Money taxInclusiveAmount;
    Money prepaidAmount;
    Money payableRoundingAmount; // added to what is due, to round the payable
    Money payableAmount;
    // The document totals the file gave, by their elements' names
    // ("LineExtensionAmount", "TaxExclusiveAmount", "TaxInclusiveAmount"):
    // those its lines and VAT must add up to.
    QStringList totalsGiven;
};

struct UblReadResult {
    UblInvoice invoice;
    QString error; // empty: read
};

// The identifiers PEPPOL BIS Billing 3.0 prescribes for every document.
inline const QString ublCustomizationId =
    QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0");
inline const QString ublProfileId = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// The whole XML document, UTF-8. Checks nothing: the rules are ublProblems'.
QByteArray writeUbl(const UblInvoice &invoice);

// A received Invoice or CreditNote, read leniently by local element names.
// On failure `error` says why and the invoice holds what was read before.
UblReadResult readUbl(const QByteArray &bytes);

// The UN/ECE Recommendation 20 code of a unit of the program; "C62" for a
// unit outside the list.
QString ublUnitCode(const QString &unit);
// The unit of the program for a unit code; empty for a code outside the list.
QString unitFromUblCode(const QString &code);
// The electronic-address scheme (EAS) of VAT numbers of a country; empty
// for a country without one.
QString ublVatScheme(const QString &country);
// Every business rule the invoice breaks, in rule order, each message once.
QStringList ublProblems(const UblInvoice &invoice);
// Where a document's own sums disagree, each named with its rule of EN 16931:
// the lines against their total (BR-CO-10), that total with the document's
// allowances and charges against the total without VAT (BR-CO-13), and that
// with the VAT against the total with it (BR-CO-15). Empty when they agree
// or the document does not give the totals compared.
QStringList ublSumDisagreements(const UblInvoice &invoice);

} // namespace tolmo
