#pragma once

#include "data/Document.h"
#include "data/Money.h"
#include "services/documents/DocumentVat.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// What an item line of an invoice or note takes from the catalogue.
struct LineItem {
    bool found = false;
    bool goods = false; // any kind but a service
    QString name;
    QString unit;
    QString stockAccount;
    QString incomeAccount;  // empty when none
    QString expenseAccount; // empty when none
    Decimal salePrice;      // without VAT; 0 when none
    Decimal purchasePrice;  // without VAT; 0 when none
    // A service of telecommunications, broadcasting or given electronically
    // (ЗДДС, чл. 21, ал. 6), supplied where the consumer is.
    bool remoteService = false;
};

// The connection and the user of one posting.
struct PostingContext {
    const Database &db;
    const QString &user;
};

// An area that takes part in the posting of documents: it may refuse a
// document, adjust a draft's lines and VAT, and write or undo its own effects
// in the posting's transaction. The area registers one in the PostingRegistry
// when the backend loads; the document service asks every registered
// participant in the order of `order()`, lowest first. Every hook has a
// default that does nothing, so a participant overrides only what it does.
class PostingParticipant {
public:
    virtual ~PostingParticipant() = default;

    // The area's name, for the registry's list and its tests.
    virtual QString name() const = 0;
    // Where the participant runs among the others, lowest first. An effect
    // that depends on another one's (stock valued after the VAT period is
    // settled) takes a higher number.
    virtual int order() const = 0;

    // The catalogue facts of an item line; none when this participant keeps
    // no catalogue.
    virtual std::optional<LineItem> lineItem(const Database &db, qint64 itemId) const;
    // Adjusts a draft the editor is about to save: its entry lines, extras
    // and VAT entries. The refusal text, or empty. Runs before the draft's
    // transaction, which is where a refusal still loses nothing.
    virtual QString adjustDraft(const PostingContext &context, const DocType &type, Document &draft,
                                QList<VatEntry> &vatEntries) const;
    // The refusal text, or empty. Runs inside the posting's transaction
    // before anything of the posting is written.
    virtual QString check(const PostingContext &context, const Document &document) const;
    // Writes the participant's effects of a document being posted, after
    // every participant's check. Throws DbError to refuse; the posting's
    // transaction then writes nothing.
    virtual void post(const PostingContext &context, const Document &document) const;
    // Undoes the effects of `reversed` in the new document `reversal` (a
    // storno or a whole credit note) dated `date`. Throws DbError.
    virtual void reverse(const PostingContext &context, qint64 reversed, qint64 reversal, const QDate &date) const;
    // Writes the effects of a credit or debit note with item lines against
    // `invoiceId`, saved and not yet numbered. Throws DbError.
    virtual void postNote(const PostingContext &context, const Document &note, qint64 invoiceId) const;
};

} // namespace tolmo
