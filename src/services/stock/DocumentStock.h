#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace tolmo {
struct IssueCorrection;
class Database;
struct Document;

// The stock moves that invoices and protocols with item lines write when
// they are posted, their reversal, and the goods credit notes take back.
// Stock's posting participant hands over to this class; it runs inside the
// caller's transaction and catches nothing.
class DocumentStock {
public:
    DocumentStock(const Database &db, QString user);

    // Purchases and protocols take their goods in at cost (base plus the VAT
    // that cannot be deducted); sales issue theirs at book value from the
    // sale warehouse and add a cost entry per line. Credit and debit notes
    // ("КИ", "ДИ") and documents without item lines are left alone. Throws
    // DbError when a sale lacks stock, before anything of the line is written.
    void apply(const Document &doc) const;
    // Copies the moves of the reversed document, negated and dated `date`,
    // to the reversal document (storno or red credit note).
    // Refused while goods it took in have been issued since, or while
    // another document changed their value: the refusal names those
    // documents, to be reversed first.
    void reverse(qint64 reversed, qint64 reversal, const QDate &date) const;
    // Goods a credit note takes back come in at the value they left with: a
    // share of what the invoice issued net of the returns of earlier notes.
    // The note's own moves count too, so two lines of one item cannot
    // together bring back more than was sold. Throws DbError when a line
    // returns more than the invoice issued.
    void receiveReturns(const Document &note, qint64 invoiceId) const;
    // A supplier's note against a purchase. Goods lines of a credit note
    // send goods back: they leave from the invoice's own receipt, at its
    // value per unit with its landed costs, from its lot and warehouse.
    // What else the note puts on a stock account (a rebate, a price raised)
    // changes the value of the invoice's receipts, as spread delivery
    // costs do: the part of the units held stays on them, the part of those
    // issued goes to where their cost went. Throws DbError when more goes
    // back than the receipt still holds.
    void supplierNote(const Document &note, qint64 invoiceId) const;

private:
    // The goods of a posted sale leave the sale warehouse, and each line
    // gets its cost entry.
    void issueSold(const Document &doc) const;
    // Of an issue (`ofIssue`) whose cost a change of value booked later
    // corrected (a rebate, delivery costs, the reversal of either or of a
    // write-down): its units come back net of that correction, which goes
    // back off the accounts too. Of a change of value reversed after units
    // of the issues it corrected came back: their part comes off the goods
    // held, not off the cost.
    void reverseCorrections(qint64 reversed, qint64 reversal, const QDate &date, bool ofIssue) const;
    // Moves `value` of a correction onto the goods of its receipt (or item,
    // or lot) and off the account the issue's cost went to, and off its
    // production order, for the reversal document.
    void writeCorrectionBack(const IssueCorrection &correction, qint64 value, qint64 reversal, const QDate &date,
                             qint64 &lineNo, const QString &note) const;
    // Takes back the changes of value the reversed document made to goods
    // (landed costs, a write-down): off the goods still held, and off the
    // accounts the cost of the goods issued since went to.
    void reverseValueChanges(qint64 reversed, qint64 reversal, const QDate &date) const;
    // Why the receipts of the document cannot be reversed, or empty.
    QString receiptsTaken(qint64 documentId) const;
    // Why the goods the document gave back to their deliveries (a
    // customer's note) cannot leave again, or empty: later issues took
    // them.
    QString givenBackTaken(qint64 documentId) const;

    const Database &db;
    QString user;
};

} // namespace tolmo
