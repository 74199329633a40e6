#pragma once

#include "data/DocKind.h"
#include "data/Document.h"
#include "data/Money.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolmo {

// The four standard accounts of invoices; every caller passes 411, 401,
// 4531 and 4532. The engine uses what it is given and looks nothing up.
struct PostingAccounts {
    QString receivable; // receivables from customers
    QString payable;    // payables to suppliers
    QString inputVat;   // VAT on purchases
    QString outputVat;  // VAT on sales

    // 411, 401, 4531 and 4532.
    static PostingAccounts standard();
};

// The quick-entry data of a document without item lines.
struct PostingInput {
    DocKind kind = DocKind::order;
    // Invoice kinds (sell, buy, vop):
    QString account;                       // counter-account of the tax base
    Money base;                            // tax base in euro cents
    Decimal vatRate{20 * Decimal::scale};  // 20 %
    bool noCredit = false;                 // the VAT gives no right to tax credit
    Decimal coefficient{Decimal::scale};   // purchases: deductible share of the VAT
    QString baseNote;                      // the base line's text; empty = the kind's own
    // Other kinds:
    QString debit;
    QString credit;
    Money amount;
    QString note;
};

// Entry lines and totals built from the quick entry; also the live preview of
// the document editor.
struct PostingResult {
    QList<EntryLine> lines;
    std::optional<Money> base;   // invoice kinds only
    std::optional<Money> vat;    // invoice kinds only
    std::optional<Decimal> rate; // invoice kinds only
    Money deductible;            // deductible VAT of a purchase
    Money total;                 // in euro cents
    Money fxTotal;               // filled by the save and the preview, never here
    QString error;               // empty when the input is valid
};

class PostingEngine {
public:
    explicit PostingEngine(PostingAccounts accounts);

    // Always returns the lines it could build, with an error when the input
    // is not valid; the caller decides by the error.
    PostingResult build(const PostingInput &input) const;

private:
    PostingAccounts accounts;
};

// One entry line: debit, credit, amount and note, nothing else set.
EntryLine makeEntry(const QString &debit, const QString &credit, Money amount, const QString &note);
// The note of a VAT entry line, e.g. "ДДС 20 %".
QString vatNote(Decimal rate);

// The red storno: amounts, quantities and currency amounts negated.
QList<EntryLine> stornoLines(const QList<EntryLine> &lines);
// The reverse entry: debit and credit exchanged, signs kept.
QList<EntryLine> reverseLines(const QList<EntryLine> &lines);

} // namespace tolmo
