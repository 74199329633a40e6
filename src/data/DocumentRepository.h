#pragma once

#include "data/Document.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class QSqlQuery;

namespace tolmo {
class Database;

// Reads and writes whole documents: the header row, the entry lines with
// their analytic values, the item lines and the requisites, plus the number
// series of the types. It knows nothing of rights, periods or VAT, opens no
// transaction and catches nothing: a refused statement throws DbError with
// the database's own text and the caller's transaction rolls back.
class DocumentRepository {
public:
    explicit DocumentRepository(const Database &db) : db(db) {}

    std::optional<Document> load(qint64 id) const;
    QList<EntryLine> loadLines(qint64 documentId) const;
    QList<DocLine> loadDocLines(qint64 documentId) const;
    DocExtras loadExtras(qint64 documentId) const;
    // Every document dated in the range (an invalid date leaves that side
    // open) with its entry lines, in date and id order; no item lines and
    // default extras.
    QList<Document> list(const QDate &from, const QDate &to) const;

    // `createdBy` is the user who entered the draft; a null text leaves it unnamed.
    qint64 insertDraft(const Document &doc, std::optional<qint64> seq = std::nullopt,
                       const QString &createdBy = QString()) const;
    void insertLines(qint64 documentId, const Document &doc) const;
    // Throws DbError when `readRevision` is 0 or more and the stored draft
    // has been saved since it was read at that revision.
    void updateDraft(const Document &doc, qint64 readRevision = -1) const;
    void deleteDraft(qint64 id) const;
    void markPosted(qint64 id, const QString &number, std::optional<qint64> seq, const QString &user) const;
    void setPaid(qint64 id, bool paid) const;

    std::optional<DocType> docType(const QString &code) const;
    QList<DocType> docTypes() const;
    bool isDuplicate(const QString &typeCode, qint64 partnerId, const QString &number, qint64 ownId) const;
    int draftCount(const QDate &from, const QDate &to) const;
    void replaceDocLines(qint64 documentId, const QList<DocLine> &lines) const;
    void saveExtras(qint64 documentId, const DocExtras &extras) const;

    // Numbering. The series code of a type is its `series` column, else its
    // own code, so credit and debit notes continue the invoices' numbers.
    // Taking a number and posting happen in one transaction: a posting that
    // fails gives its number back.
    qint64 takeNextNumber(const QString &typeCode, qint64 rangeId) const;
    qint64 peekNextNumber(const QString &typeCode) const;
    qint64 rangeOf(qint64 documentId) const;
    void setRange(qint64 documentId, qint64 rangeId) const;
    void setNextNumber(const QString &typeCode, qint64 next) const;
    QString seriesOf(const QString &typeCode) const;

    // The printed number: n with leading zeros up to the pad width, never cut.
    static QString formatNumber(qint64 n, int padWidth);

private:
    static Document readDocument(const QSqlQuery &query);
    static EntryLine readEntryLine(const QSqlQuery &query, int entryIdColumn);

    const Database &db;
};

} // namespace tolmo
