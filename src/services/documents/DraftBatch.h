#pragma once

#include "data/BoundRows.h"
#include "services/common/IdResult.h"
#include "services/documents/DocumentService.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolmo {

// New drafts of entry lines saved inside the caller's transaction, each
// checked as DocumentService::saveLines checks one: the type is numbered
// automatically and the user may enter it, the month is open, every line
// has two different accounts that take postings and an amount above zero
// (or below it under the service's redLines), and the lines can be summed.
// What is the same for every draft of a long series, a year read from
// another company, is read once: the types with their rights, the closed
// months and the accounts. The drafts are written a few thousand at a time
// by one statement per table, so the batch lives only within one
// transaction in which nothing else writes documents.
//
// A draft refused by a check is not kept. A failed statement throws DbError
// and the caller's transaction is to be abandoned, which is what an import
// that keeps nothing of a failed file does anyway.
class DraftBatch {
public:
    explicit DraftBatch(const DocumentService &service);

    // The id the new draft has once written, or the refusal. Settlements
    // and document-level analytics are not taken: the lines carry their own.
    IdResult add(const DocumentInput &input, const QList<EntryLine> &lines);
    // Writes the drafts added since the last call; throws DbError. Nothing
    // added is in the company file before it.
    void flush();

private:
    QString typeProblem(const QString &code, std::optional<DocType> *type);
    QString dateProblem(const QDate &date);

    const DocumentService &service;
    QHash<QString, std::optional<DocType>> types;
    QHash<QString, QString> typeRefusals;
    QHash<int, QString> monthProblems; // year * 100 + month
    QSet<QString> usable;              // active accounts that are not groups
    QHash<QString, QString> auditActions; // by type: a draft has no number yet
    qint64 nextDocument = 1;
    qint64 nextEntry = 1;
    qint64 firstWaiting = 1; // the first id not yet written
    BoundRows documents;
    BoundRows entries;     // lines of accounts, amount, note and partner only
    BoundRows fullEntries; // lines with a quantity, a currency, an item or an employee
    BoundRows dimensions;
    BoundRows audit;
};

} // namespace tolmo
