#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// What an import of entries did: on any failure the counts are 0, the list
// is empty and `error` holds the sentence shown to the user.
struct EntryImportResult {
    int documents = 0;
    int entries = 0;
    QList<qint64> documentIds; // the drafts, in the order of the file
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Brings journal entries kept elsewhere into the company as drafts: one
// entry line per row, consecutive rows of the same date, type, number and
// basis make one document, and either every document is saved or none.
// Built on the stack for one call.
class EntryImport {
public:
    EntryImport(const Database &db, QString user);

    // `text` is the whole table as text; with `amountsInLeva` every amount
    // is in leva and is turned into euro at the fixed rate.
    EntryImportResult importCsv(const QString &text, bool amountsInLeva) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
