#pragma once

#include "services/common/IdResult.h"
#include "services/vat/NapFiles.h"

#include <QString>
#include <QStringList>

namespace tolmo {
class Database;

// Writes the revenue agency's files of a VAT month into a folder: the
// company's and the submitter's data, the return, both ledgers and VIES.
class NapExport {
public:
    NapExport(const Database &db, QString user);

    // The header of the month from the company and its submitter.
    NapHeader header(int year, int month) const;
    // DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT and, with supplies to other
    // member states, VIES.TXT. Needs the right to view VAT: the files carry
    // the submitter's personal number. Answers the number of files written,
    // puts their names into `written` and notes them in the audit log.
    // A VIES.TXT left in the folder by an earlier set of the same month is
    // removed when the month no longer has supplies for VIES, and named in
    // *removed: the folder then holds one set that agrees with itself.
    IdResult write(int year, int month, const QString &folder, QStringList *written = nullptr,
                   QStringList *removed = nullptr) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
