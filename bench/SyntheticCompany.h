#pragma once

#include <QDate>
#include <QtGlobal>

namespace tolmo {
class Database;

namespace bench {

// What a synthetic company holds. The defaults are one busy year: 100 000
// posted documents with 1 000 000 entry lines over 300 accounts.
struct SyntheticCompany {
    int year = 2025;
    int documents = 100000;
    qint64 entryLines = 1000000; // at least two per document
    int accounts = 300;          // postable accounts, the usual ones among them
    int partners = 1000;
    quint32 seed = 20250101;     // the same seed builds the same company
};

struct SyntheticStats {
    int documents = 0;
    qint64 entryLines = 0;
    int accounts = 0;
    int partners = 0;
    QDate from;
    QDate to;
};

// Fills an empty company file (freshly created, whole schema) with a valid
// company: a chart of group and postable accounts, partners, the twelve open
// months of the year, documents of the usual types numbered gaplessly from
// their series and posted with their entry lines, invoices with VAT base and
// VAT. Everything runs in one transaction with prepared statements; throws
// DbError when a statement fails, and then nothing is kept.
SyntheticStats buildSyntheticCompany(const Database &db, const SyntheticCompany &plan = {});

} // namespace bench
} // namespace tolmo
