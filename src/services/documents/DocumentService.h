#pragma once

#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/common/IdResult.h"
#include "services/documents/PostingEngine.h"
#include "services/ledger/SettlementService.h"
#include "services/documents/DocumentVat.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace tolmo {
class Database;

// What every caller hands to the document service.
struct DocumentInput {
    qint64 id = 0; // the draft to update; 0 or less = new
    QString typeCode;
    QDate date;
    QString number;       // only for types not numbered automatically
    qint64 partnerId = 0; // 0 = none
    QString partnerLabel; // partner text without a partner record
    QString basis;
    qint64 rangeId = 0; // extra number series; 0 = the main one
    QString dealCode;   // chosen VAT deal; empty = the default
    QDate dueDate;
    EntryLine analytics;     // document-level analytic values
    QList<DocLine> docLines; // item lines of invoices, notes, protocols
    DocExtras extras;
    PostingInput posting; // quick entry, used without item lines
    QList<SettlementInput> settlements;
    // The revision of the draft `id` when the form read it: a save is refused
    // when the draft has been saved since. Below 0 = not compared.
    qint64 readRevision = -1;
};

// Entry lines, VAT entries and totals built from item lines. The first
// fields are those of PostingResult, so the preview shows it as one.
struct BuiltLines : PostingResult {
    QList<DocLine> docLines;    // completed, with their amounts
    QList<VatEntry> vatEntries; // one per VAT group
    Money fxBase;               // in the document's currency
    Money fxVat;
};

// A sale reported in VIES (an intra-Community supply, a triangular one, a
// service of чл. 21, ал. 2 ЗДДС) needs the buyer's VAT number of another
// member state, which DocumentVatRules::viesBuyer checks;
// viesBuyerMissing is the sentence that asks for it.
QString viesBuyerMissing();
// Whether a sale's deal charges the tax of the member state of consumption at
// that state's rate, not a Bulgarian rate of its own: an OSS sale and every
// note to one (ЗДДС, чл. 156 and чл. 115).
bool chargesRateOfMemberState(const QString &dealCode);
// The partner as the deal of a sale reads it; Bulgaria without one.
DealPartner dealPartnerOf(const Database &db, qint64 partnerId);
// Whether the deal 20 or 09 proposed for a sale to the partner on the date
// takes the mark К of the cash-accounting regime: the company is under it
// and the buyer is registered here.
bool cashMarkedBuyer(const DocumentVatRules &vat, const Database &db, const QDate &date, const DealPartner &partner);

// The road by which the documents of every area reach the ledger: rights,
// dates, duplicates, VAT deals, entry lines from item lines, drafts and
// posting in one transaction. The areas that take part in posting (VAT,
// stock, cash and credit controls) are asked through the PostingRegistry.
// Built on the stack for one call.
class DocumentService {
public:
    DocumentService(const Database &database, QString user, PostingAccounts accounts);

    const Database &database;
    QString user;
    // Set by a calling service whose internal documents belong to its own
    // module ("hr", "fa", "inv", ...) or count as posting ("post").
    QString rightsModule;
    QString rightsOperation;
    // Set by a caller whose negative entry lines are red storno (a partial
    // credit note read from another company's file): saveLines and
    // DraftBatch keep them negative. Otherwise every line is above zero.
    bool redLines = false;
    // Set by the document form: the lines saveLines takes are the user's own
    // entry, held to the separation of entering and posting as save is. The
    // documents the program makes itself (payroll, depreciation, the
    // closing) leave it off and post as they are made.
    bool userEntry = false;
    DocumentRepository repository;
    PostingEngine engine;

    // ---- shared checks ----
    // Why entry lines cannot make a draft: none at all, a line without two
    // different accounts or with an amount not above zero (below zero is
    // taken under redLines), or amounts that cannot be summed; empty when
    // they can.
    QString entryLinesProblem(const QList<EntryLine> &lines) const;
    // The refusal text, or empty when the user holds the right.
    QString deny(const QString &typeCode, const QString &kindKey, const char *operation) const;
    QString checkDate(const QDate &date) const;
    // The stored draft a save overwrites, read into `document`; the refusal
    // text when it is gone, posted, in a closed month, an invoice that only
    // its own form may change (when `invoicesElsewhere`), or of a module the
    // user may not enter.
    QString storedDraft(qint64 id, const QString &typeCode, bool invoicesElsewhere, Document &document) const;
    bool duplicatesChecked() const;
    void stampCreator(qint64 id) const;
    // Within the caller's transaction: the entry lines take the analytic
    // features of the input and the partners of the items they settle, then
    // the draft is written (over the stored one when the input names it) and
    // stamped with its creator; `document.id` is set.
    void writeDraft(Document &document, const DocumentInput &input) const;
    QString fourEyesError(qint64 id) const;
    // Gives the partner lines (411 of a sale, 401 otherwise) of a document in
    // a foreign currency their share of its total in that currency.
    void markCurrency(Document &document) const;
    // The partner of each settling line becomes that of its open item.
    // Throws DbError for a line number that does not exist.
    void assignSettlementPartners(QList<EntryLine> &lines, const QList<SettlementInput> &settlements) const;

    // ---- item lines ----
    // Completes the item lines from the catalogue and the VAT deals and turns
    // them into entry lines, VAT entries and totals. Only reads; a failed
    // statement throws DbError.
    // `memberStateRate`: the lines correct a sale of the OSS scheme and keep
    // the member state's rate the note took from it.
    BuiltLines buildLines(const DocumentInput &input, DocKind kind, bool negate, bool memberStateRate = false) const;

    // ---- the editor ----
    // Chooses the VAT deal of a document without item lines and sets the
    // posting's rate, credit flag and coefficient. The error text or empty.
    QString applyVatDeal(const DocumentInput &input, const QString &kindKey, PostingInput &posting,
                         QString *dealCode) const;
    PostingResult preview(const DocumentInput &input) const;
    IdResult save(const DocumentInput &input, bool post);

    // ---- posting ----
    // Posts a stored draft inside the caller's transaction; throws DbError.
    void postInTransaction(const Document &document, const DocType &type);
    IdResult post(qint64 id);
    // Saves (and with `post` posts) a document whose entry lines the caller
    // built: the road of the internal documents of other areas.
    IdResult saveLines(const DocumentInput &input, const QList<EntryLine> &lines, bool post);

    // ---- storno, credit note, clone, delete (DocumentReverse) ----
    // A posted document is never changed: it is cancelled by a new posted
    // document that points to it.
    IdResult storno(qint64 id, const QDate &date);
    // The day a storno asked for on `today` is dated: a document of a month
    // still open is reversed in its own month (on the later of its date and
    // today, at most the month's last day), so that the month's books,
    // registers and declarations show it and its reversal together; a
    // month closed, of a year whose closing stands, or whose VAT holding
    // the document is filed leaves today. A closing is reversed on its own
    // day. Invalid for a document that does not exist.
    QDate stornoDay(qint64 id, const QDate &today) const;
    IdResult creditNote(qint64 invoiceId, const QDate &date);
    IdResult clone(qint64 id, const QDate &date);
    IdResult deleteDraft(qint64 id);
    IdResult setPaid(qint64 id, bool paid);
    // Inside the caller's transaction; throws DbError.
    void copyVatEntries(qint64 fromId, qint64 toId, const QDate &date, bool negate) const;
    // Has every area that takes part in posting undo its effects of
    // `reversed` in `reversal`. Inside the caller's transaction; throws
    // DbError.
    void reverseEffects(qint64 reversed, qint64 reversal, const QDate &date) const;

    // ---- credit and debit notes with item lines (DocumentNotes) ----
    IdResult creditNoteLines(qint64 invoiceId, const QDate &date, const QList<DocLine> &lines, const QString &reason);
    IdResult debitNoteLines(qint64 invoiceId, const QDate &date, const QList<DocLine> &lines, const QString &reason);
    // A supplier's credit or debit note against a posted purchase invoice,
    // entered under the supplier's number and date and posted at once as the
    // correction of the invoice in the note's month.
    IdResult supplierNoteLines(bool credit, qint64 invoiceId, const QString &number, const QDate &date,
                               const QList<DocLine> &lines, const QString &reason);
    // "КИ" or "КИП" makes a credit note; any other code a debit note. Against
    // a purchase invoice it is the supplier's, under `supplierNumber`.
    IdResult noteLines(const QString &typeCode, qint64 invoiceId, const QDate &date, const QList<DocLine> &lines,
                       const QString &reason, const QString &supplierNumber = QString());
    // Base plus VAT of a posted invoice after its posted notes.
    Money invoiceBalance(qint64 invoiceId) const;
    // The VAT rates the invoice was taxed at, by its VAT entries, in
    // ascending order; a note to it takes one of them.
    QList<Decimal> invoiceRates(qint64 invoiceId) const;
    // Why a credit note's VAT entries take more base off an invoice of
    // several rates than it has left at one of them; empty when they fit.
    QString rateRemainderRefusal(qint64 invoiceId, const QList<VatEntry> &noteEntries) const;

private:
    QString inactiveAccountError(const QList<EntryLine> &lines) const;
    // Empty when a storno of `source` leaves its invoice's notes standing on
    // a whole invoice with a remainder of zero or more; else why not.
    QString stornoLeavesInvoiceWhole(const Document &source) const;
};

} // namespace tolmo
