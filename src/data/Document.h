#pragma once

#include "data/DocKind.h"
#include "data/Money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

namespace tolmo {

// One ledger entry line (a row of `entries`). Its line number is its 1-based
// position in Document::lines.
struct EntryLine {
    QString debit;          // debit_code
    QString credit;         // credit_code
    Money amount;           // amount_cents; never 0, negative in a red storno
    QString note;
    qint64 partnerId = 0;   // 0 = none; the document's partner is written instead
    Decimal quantity;       // 0 = none
    QString unit;           // kept only with a quantity
    QString currency;       // empty = euro only
    Money fxAmount;         // kept only with a currency
    Decimal fxRate;         // units of currency for 1 EUR; kept only with a currency
    qint64 itemId = 0;      // stock item; 0 = none
    qint64 employeeId = 0;  // 0 = none
    std::map<qint64, qint64> dims; // dimension id -> dimension value id (rows of entry_dims)
};

// One item line of an invoice, a note or a protocol (a row of `document_lines`).
struct DocLine {
    qint64 itemId = 0;                    // 0 = a free-text line
    QString description;
    Decimal quantity{Decimal::scale};     // negative in a credit note
    QString unit;
    Decimal price;                        // without VAT, in the document's currency
    Decimal discount;                     // per cent of the line
    Decimal vatRate{20 * Decimal::scale}; // 20 %
    QString dealCode;
    QString accountCode;
    Money base;                           // rounded tax base in euro
    Money vat;                            // rounded VAT in euro
    Money fxBase;                         // in the document's currency; 0 = none
    Money fxVat;                          // 0 = none
};

// The requisites of an invoice and the currency data of a document.
struct DocExtras {
    QDate taxEventDate;
    QString vatBasis;
    qint64 relatedDocId = 0; // the invoice a note is for; 0 = none
    QString noteReason;      // for a customs declaration: its number
    QString place;
    QString paymentMethod;
    QString composer;
    QString recipient;
    QString currency;        // empty or "EUR" = euro
    Decimal fxRate;          // units of the currency for 1 EUR
    Money fxBase;
    Money fxVat;
    bool cashVat = false;
    // Paid before the invoice by its own account (an e-invoice's prepaid
    // amount): the document keeps its whole amount, what it still asks is
    // the rest. In euro and, for an invoice in a currency, in the currency.
    Money prepaid;
    Money fxPrepaid;
    // The VAT in euro that a purchase invoice in a currency states; 0 =
    // the VAT converted from the currency.
    Money statedVat;
    // The warehouse a sale's goods leave; 0 = the company's sale warehouse.
    qint64 saleWarehouseId = 0;
    // A sale under OSS: the member state of consumption and "goods" or
    // "services"; empty for any other document.
    QString ossCountry;
    QString ossKind;
};

// One document as loaded: header, entry lines, item lines and requisites.
struct Document {
    qint64 id = 0;                 // 0 = not stored yet
    QString typeCode;
    DocKind kind = DocKind::order;
    QString number;                // empty for a draft without number
    QDate date;
    qint64 partnerId = 0;          // 0 = no partner
    QString partnerName;           // partner's name, else the free label
    QString basis;
    bool posted = false;
    qint64 stornoOf = 0;           // the document this one reverses; 0 = none
    bool reversed = false;         // read only: some storno reverses this one
    bool paid = false;
    QDate dueDate;
    std::optional<Money> vatBase;
    std::optional<Money> vatAmount;
    std::optional<Decimal> vatRate;
    QString createdBy;
    QString postedBy;
    qint64 revision = 0;           // the draft's saves so far
    QList<EntryLine> lines;
    QList<DocLine> docLines;
    DocExtras extras;

    // Sum of the entry lines' amounts; 0 without lines.
    Money linesTotal() const;
    // The total shown in lists: VAT base plus VAT (base alone for a protocol
    // under art. 117), else the sum of the entry lines.
    Money total() const;
    // The total in the document's currency; 0 for a document in euro.
    Money fxTotal() const;
    // 'ФА 42': type code and the number without its leading zeros; the type
    // code alone for a draft without number.
    QString reference() const;
};

// One row of `doc_types`.
struct DocType {
    QString code;
    QString name;
    QString kind;      // kind key, or "storno"
    QString journal;
    QString numbering; // "auto", "external" or "original"
    int padWidth = 0;
};

} // namespace tolmo
